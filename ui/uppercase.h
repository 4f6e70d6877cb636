#pragma once
// Edits whose typed letters become capitals.

class QLineEdit;

namespace uppercase {
void attach(QLineEdit *edit);
}
