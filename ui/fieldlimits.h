#pragma once
// Edits that take no more than their column holds.

#include <QMap>
#include <QString>

class QLineEdit;
class Tdm;

// Every edit, by column, takes at most what its column of table holds, as the database declares
// it. Without a connection, or when the database cannot say, the edits stay as they are: a value
// too long is then refused on saving, and the window keeps what was typed.
void limitToColumns(Tdm *dm, const QString &table, const QMap<QString, QLineEdit *> &edits);
