/*
 * Turns the text a user types into a line edit into capitals. Reacting to textEdited rather than
 * textChanged keeps its own setText from firing it again.
 */
#include "uppercase.h"

#include <QLineEdit>

void uppercase::attach(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(pos);
        }
    });
}
