#pragma once
// The workspace's search over the rows of the current tab.

#include <QList>
#include <QPair>
#include <QString>

class Dataset;

namespace rollsearch {

// The first row, from the top, whose named columns all begin with their values, letter case
// ignored; -1 when none. A list of the year's keys asks the server (rolltabs::searchKeyStatement);
// any other list is read whole and compared here.
int findRow(Dataset *roll, const QList<QPair<QString, QString>> &criteria);

}  // namespace rollsearch
