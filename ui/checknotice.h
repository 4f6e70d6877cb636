#pragma once
// A fiscal code's or company number's check character, shown beside the field as it is typed:
// a notice in red when it is wrong, nothing otherwise. Only a notice: it refuses nothing and
// changes none of the record's checks.

class QLabel;
class QLineEdit;
class QWidget;

// The notice of the edit, in the parent; hidden while there is nothing to say. It shows what the
// check character should be ("⚠ atteso S"), small enough for the editor's narrow field; the
// whole notice is its tooltip.
QLabel *attachCheckNotice(QLineEdit *edit, QWidget *parent);
