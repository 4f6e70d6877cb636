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

// Search criteria from the panel's boxes: (column, trimmed value) for each box that is not blank.
QList<QPair<QString, QString>> searchCriteria(const QString &surnameOrCompany, const QString &name,
                                            const QString &fiscalCode, bool company);

// The years a year's roll may be copied from: 2008 up to the year before it.
QStringList yearsBefore(int year);

}  // namespace rolltabs
