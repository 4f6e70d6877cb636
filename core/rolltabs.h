#pragma once
// The roll as the workspace lists it: the statements of its ten tabs, the search panel's
// criteria, and the years a roll may be copied from.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace rolltabs {

// The roll of one year: select * from RUOLO where (ANNUALITA_ID = :ANNUALITA_ID)
extern const char *const BaseStatement;

// The ten tabs of the workspace: caption, and the statement that lists their records.
QStringList tabCaptions();
QString tabStatement(int tab);

// The keys (RUOLO_ID) of a tab's records, in the tab's order. Where an index holds that order
// the statement names it in a PLAN: Firebird 3 would otherwise sort the whole year before
// giving the first key of a cursor.
QString tabKeyStatement(int tab);
// The keys of a tab's records ordered by one of the list's columns (an unknown column: the
// tab's own order).
QString sortedKeyStatement(int tab, const QString &column, bool descending);
// The keys of the year's records (:ANNUALITA_ID) whose criteria columns each begin with their
// value (:V0, :V1, ... in the order of the criteria), letter case ignored; empty without criteria.
QString searchKeyStatement(const QList<QPair<QString, QString>> &criteria);

// Search criteria from the panel's boxes: (column, trimmed value) for each box that is not blank.
QList<QPair<QString, QString>> searchCriteria(const QString &surnameOrCompany, const QString &name,
                                            const QString &fiscalCode, bool company);

// The years a year's roll may be copied from: 2008 up to the year before it.
QStringList yearsBefore(int year);

}  // namespace rolltabs
