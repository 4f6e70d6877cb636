#pragma once
// A fetched row as a test compares it: "COL1|COL2", "~" for null, dates as yyyy-MM-dd.

#include "data/firebird/fbapi.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

inline QString rowText(const fb::Statement &q)
{
    QStringList cells;
    for (int i = 0; i < q.columnCount(); ++i) {
        const QVariant v = q.value(i);
        cells << (v.isNull()                       ? QStringLiteral("~")
                  : v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
                                                   : v.toString());
    }
    return cells.join(QLatin1Char('|'));
}
