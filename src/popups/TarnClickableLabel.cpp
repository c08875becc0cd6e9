/*
 * Emits clicked() whatever the button or position, bypassing QLabel's own handling.
 */
#include "popups/TarnClickableLabel.h"

#include <QMouseEvent>

TarnClickableLabel::TarnClickableLabel(QWidget* parent) : QLabel(parent) { }

void TarnClickableLabel::mouseReleaseEvent(QMouseEvent*) { emit clicked(); }
