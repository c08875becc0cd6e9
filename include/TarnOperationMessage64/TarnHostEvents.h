#pragma once

// Event types the host sends to the module's watched objects (QEvent::Type values).
namespace TarnHostEvents {
// Sent to an IMOSSCustomControl widget when a user interaction with it begins.
constexpr int CustomControlBegin = 5539;
// Sent to an IMOSSCustomControl widget when that interaction ends.
constexpr int CustomControlEnd = 5540;
// Sent to an ITarnUserActionCurWid window that stops being the current widget.
constexpr int CurrentWidgetLeave = 9000;
} // namespace TarnHostEvents
