#pragma once
// How many characters each text column of a table holds, as the database itself declares it:
// an edit bound to a column takes no more than that, so a value is never refused on saving
// for its length.

#include <QHash>
#include <QString>

namespace fb {
class Connection;
class Transaction;
}  // namespace fb

namespace columnwidths {

// The CHAR and VARCHAR columns of table (upper-case names) with their declared length in
// characters. A failure of the reading escapes as fb::Error.
QHash<QString, int> read(fb::Connection &conn, fb::Transaction &tr, const QString &table);

}  // namespace columnwidths
