#pragma once

class QKeyEvent;
class QWidget;

// What every window of the module gets, and how a keyboard user reaches it.
namespace TarnPopupKeyboard {

// The key that moves the keyboard from the host to the newest open module
// window, and on through the older ones back to the host window it came from.
// Only a press that reaches a widget counts: a host shortcut on the same key
// takes the press first and wins.
constexpr int SwitchKey = 0x01000035; // Qt::Key_F6

// Prepares a module window before it is shown: it never keeps the host
// running once the host's own windows are closed, the control manager skips
// it, it appears without taking the keyboard from the window the user types
// in, and it joins the windows that SwitchKey visits.
void preparePopup(QWidget* window);

// Return, Enter or Space pressed (not repeated): what activates a focused picture or text.
bool isActivationKey(const QKeyEvent* event);

// True once the user has moved the keyboard to this window with SwitchKey.
bool reachedByKeyboard(const QWidget* window);

} // namespace TarnPopupKeyboard
