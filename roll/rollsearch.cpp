#include "rollsearch.h"

#include "core/rolltabs.h"
#include "data/dataset.h"

#include <QSet>

namespace rollsearch {

int findRow(Dataset *roll, const QList<QPair<QString, QString>> &criteria)
{
    if (criteria.isEmpty() || !roll->isOpen())
        return -1;
    if (roll->isKeyset()) {
        // The server finds the year's matching keys through the surname's or company's index;
        // the first of them in the tab's order is found among the list's keys, read further
        // as needed, never its rows.
        const QString sql = rolltabs::searchKeyStatement(criteria);
        if (sql.isEmpty() || !roll->connection() || !roll->transaction())
            return -1;
        fb::Statement q(*roll->connection(), *roll->transaction());
        q.prepare(sql);
        q.setParam(QStringLiteral("ANNUALITA_ID"), roll->paramValue(QStringLiteral("ANNUALITA_ID")));
        for (int i = 0; i < criteria.size(); ++i)
            q.setParam(QStringLiteral("V%1").arg(i), criteria[i].second);
        q.execute();
        QSet<qint64> hits;
        while (q.fetch())
            hits.insert(q.value(0).toLongLong());
        if (hits.isEmpty())
            return -1;
        for (int row = 0;; ++row) {
            if (row >= roll->recordCount() && !(roll->canFetchMore() && roll->fetchMore(65536) > 0))
                return -1;
            if (hits.contains(roll->keyAt(row).toLongLong()))
                return row;
        }
    }
    roll->fetchAll();
    QList<int> columns;
    for (const auto &c : criteria)
        columns << roll->fieldIndex(c.first);
    for (int row = 0; row < roll->recordCount(); ++row) {
        bool all = true;
        for (int i = 0; i < criteria.size() && all; ++i)
            all = columns[i] >= 0 &&
                  roll->value(row, columns[i]).toString().startsWith(criteria[i].second, Qt::CaseInsensitive);
        if (all)
            return row;
    }
    return -1;
}

}  // namespace rollsearch
