#pragma once
// The workspace's search over the rows of the current tab.

#include <QList>
#include <QPair>
#include <QString>

class Dataset;

namespace rollsearch {

// The first row, from the top, whose named columns all begin with their values, letter case
// ignored; -1 when none. Fetches the rest of the tab first.
int findRow(Dataset *roll, const QList<QPair<QString, QString>> &criteria);

}  // namespace rollsearch
