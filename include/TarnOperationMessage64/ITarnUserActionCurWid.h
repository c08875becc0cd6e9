#pragma once

#include <QString>

// Implemented by host windows (QObjects) that name themselves in the module's control
// urls: while such a window is the current one, its widId() is the first field of every
// user action. Activating it makes it current; it stays current until another such window
// is activated, it is destroyed, or the host sends it event 9000
// (TarnHostEvents::CurrentWidgetLeave). Keep the declarations exactly as they are: the
// module calls widId() through this class's virtual functions.
class ITarnUserActionCurWid
{
public:
    virtual ~ITarnUserActionCurWid() = default;
    virtual QString widId() = 0;
};
