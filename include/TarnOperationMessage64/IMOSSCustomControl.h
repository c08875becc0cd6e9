#pragma once

#include <QString>

// Implemented by host custom widgets that count as controls. The widget marks each user
// interaction itself: it sends itself event 5539 (TarnHostEvents::CustomControlBegin) when
// the user starts one, typically on the mouse press, and event 5540
// (TarnHostEvents::CustomControlEnd) when it is done, typically on the release that sets
// the new value; the pair is one user action, whose last url field is customText() as it
// reads at the end. An end that does not follow its own begin counts for nothing. Keep the
// declarations exactly as they are: the module calls customText() through this class's virtual
// functions.
class IMOSSCustomControl
{
public:
    virtual ~IMOSSCustomControl() = default;
    virtual QString customText() = 0;
};
