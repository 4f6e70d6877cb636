/*
 * Reads the table's declared column widths once and caps each mapped line edit at its width. Keys
 * are matched exactly; unknown columns, zero widths and null edits are skipped.
 */
#include "fieldlimits.h"

#include "data/tdm.h"

#include <QLineEdit>

void limitToColumns(Tdm *dm, const QString &table, const QMap<QString, QLineEdit *> &edits)
{
    if (!dm || !dm->isConnected())
        return;
    QHash<QString, int> widths;
    try {
        widths = dm->columnWidths(table);
    } catch (const fb::Error &) {
        return;
    }
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        if (const int width = widths.value(it.key()); width > 0 && it.value())
            it.value()->setMaxLength(width);
}
