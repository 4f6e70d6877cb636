#pragma once
// What every benchmark says about the conditions it measured in, and how it prints a figure.
// A figure is one line "LABEL: NUMBER UNIT [(NOTE)]"; bench/medians.awk gathers the lines of
// several rounds into medians. Any other line describes the conditions and is printed once.

#include "data/firebird/fbapi.h"

#include <QFile>
#include <QString>
#include <QStringList>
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

// Fills a database for a benchmark on the server itself (the benchmarks measure the work, not
// the filling): the statements as given, then the roll's generator past the rows, committed.
inline int populate(const QString &database, const QString &user, const QString &password, int rows,
                    const QStringList &statements)
{
    fb::Connection c;
    c.attach({database, user, password, QString()});
    fb::Transaction tr(c);
    tr.start();
    for (const QString &s : statements)
        c.executeImmediate(tr, s);
    c.executeImmediate(tr, QStringLiteral("SET GENERATOR GEN_RUOLO_ID TO %1").arg(rows));
    tr.commit();
    c.detach();
    QTextStream(stdout) << "populated " << rows << " records" << Qt::endl;
    return 0;
}

// The peak resident size of this process so far, in MB: VmHWM of /proc/self/status.
inline double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// The municipality's data complete, as the supply files want them.
inline QString completeMunicipality()
{
    return QStringLiteral(
        "insert into ENTI (ENTE_ID, ENTE_DENOMINAZIONE_1, ENTE_CODICE_FISCALE, ENTE_CITTA, ENTE_PROV, ENTE_CODICE) "
        "values (1, 'COMUNE DI FORLÌ', '00606620409', 'FORLÌ', 'FC', 'D704')");
}

}  // namespace bench
