#pragma once
// What every benchmark says about the conditions it measured in, and how it prints a figure.
// A figure is one line "LABEL: NUMBER UNIT [(NOTE)]"; bench/medians.awk gathers the lines of
// several rounds into medians. Any other line describes the conditions and is printed once.

#include "data/firebird/fbapi.h"

#include <QString>
#include <QTextStream>

#ifndef KORVALEN_BUILD_TYPE
#define KORVALEN_BUILD_TYPE "unknown"
#endif

namespace bench {

// Firebird reads a name with a ':' before the path ("host[/port]:path") through a server.
inline bool isRemote(const QString &database) { return database.contains(QLatin1Char(':')); }

inline bool forcedWrites(fb::Connection &conn)
{
    fb::Transaction tr(conn);
    tr.start(QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("read")});
    fb::Statement q(conn, tr);
    q.prepare(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"));
    q.execute();
    const bool on = q.fetch() && q.value(0).toInt() != 0;
    q.close();
    tr.commit();
    return on;
}

// "embedded, forced writes on, Release build"
inline QString conditions(fb::Connection &conn, const QString &database)
{
    QString kind = QStringLiteral("embedded");
    if (isRemote(database))
        kind = QStringLiteral("TCP to %1").arg(database.section(QLatin1Char(':'), 0, 0));
    return QStringLiteral("%1, forced writes %2, %3 build")
        .arg(kind, forcedWrites(conn) ? QStringLiteral("on") : QStringLiteral("off"),
             QStringLiteral(KORVALEN_BUILD_TYPE));
}

// The same for a database this process reaches through another connection.
inline QString conditions(const QString &database, const QString &user, const QString &password)
{
    fb::Connection c;
    c.attach({database, user, password, QString()});
    const QString text = conditions(c, database);
    c.detach();
    return text;
}

inline void figure(QTextStream &out, const QString &label, double value, int decimals, const QString &unit,
                   const QString &note = QString())
{
    out << label << ": " << QString::number(value, 'f', decimals) << ' ' << unit;
    if (!note.isEmpty())
        out << " (" << note << ')';
    out << Qt::endl;
}

}  // namespace bench
