#include "columnwidths.h"

#include "data/firebird/fbapi.h"

namespace columnwidths {

QHash<QString, int> read(fb::Connection &conn, fb::Transaction &tr, const QString &table)
{
    // Field types 14 and 37 are CHAR and VARCHAR. The length in characters is what an edit
    // counts; the length in bytes stands in where a database carries no character length.
    fb::Statement q(conn, tr);
    q.prepare(QStringLiteral("select trim(RF.RDB$FIELD_NAME), coalesce(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH)\n"
                             "from RDB$RELATION_FIELDS RF\n"
                             "join RDB$FIELDS F on (F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE)\n"
                             "where (RF.RDB$RELATION_NAME = :TABLE_NAME) and (F.RDB$FIELD_TYPE in (14, 37))"));
    q.setParam(QStringLiteral("TABLE_NAME"), table.toUpper());
    q.execute();
    QHash<QString, int> widths;
    while (q.fetch()) {
        const int width = q.value(1).toInt();
        if (width > 0)
            widths.insert(q.value(0).toString().toUpper(), width);
    }
    return widths;
}

}  // namespace columnwidths
