#pragma once
// Drawing the switchable look: the palette and style sheet of a style set.

#include "core/styleset.h"

#include <QColor>
#include <QString>

namespace styles {

// The style sheet that draws a set. Panels carry the property korvalenPanel=true.
QString styleSheet(const StyleSet &set);
// The colour of a disabled control's text: halfway between its text and its background.
QColor disabledText(const QString &text, const QString &background);
// Sets the application's palette and style sheet (only where a widget application runs).
void apply(const StyleSet &set);

}  // namespace styles
