#pragma once

// Event types the host sends (QCoreApplication::sendEvent with a plain QEvent of this type)
// to its own objects for the module to see; only the type is read.
namespace TarnHostEvents {
// Sent to an IMOSSCustomControl widget when a user interaction with it begins (the press).
constexpr int CustomControlBegin = 5539;
// Sent to the same widget when that interaction is done (the release that sets the value).
constexpr int CustomControlEnd = 5540;
// Sent to an ITarnUserActionCurWid window that stops being the current one, for example
// when it closes for good while it is still active.
constexpr int CurrentWidgetLeave = 9000;
} // namespace TarnHostEvents
