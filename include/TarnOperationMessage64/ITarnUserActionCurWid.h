#pragma once

#include <QString>

// Implemented by host windows that are QObjects. While such a window is the
// current widget, its identifier is the first field of every control url.
// The module calls widId() through the second slot of this table.
class ITarnUserActionCurWid
{
public:
    virtual ~ITarnUserActionCurWid() = default;
    virtual QString widId() = 0;
};
