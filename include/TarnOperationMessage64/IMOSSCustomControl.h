#pragma once

#include <QString>

// Implemented by host custom widgets. The host sends them event 5539 when a
// user interaction begins and 5540 when it ends; customText() becomes the last
// field of the control url. The module calls it through the second slot.
class IMOSSCustomControl
{
public:
    virtual ~IMOSSCustomControl() = default;
    virtual QString customText() = 0;
};
