#include "rollsearch.h"

#include "data/dataset.h"

namespace rollsearch {

int findRow(Dataset *roll, const QList<QPair<QString, QString>> &criteria)
{
    if (criteria.isEmpty() || !roll->isOpen())
        return -1;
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
