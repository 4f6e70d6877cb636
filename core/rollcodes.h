#pragma once
// The code lists of the roll's coded columns (title, nature, use, unit type, parcel type,
// missing identifier): what the editor offers in its drop-downs and what a printed record
// sheet writes beside a code.

#include <QList>
#include <QString>

namespace rollcodes {

struct Code {
    const char *code;          // as stored; "" is the list's first entry, no choice made
    const char *description;   // UTF-8
};

// The list of a coded column, its no-choice entry first; empty for any other column.
const QList<Code> &codeList(const QString &column);

// The coded columns, in the order of the record.
QList<QString> codedColumns();

// The description of a stored code: empty for an empty code, the code itself when its list
// does not hold it.
QString description(const QString &column, const QString &code);

}  // namespace rollcodes
