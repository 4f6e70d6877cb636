// Raw rate of one prepared 40-column INSERT reused in one transaction: the yardstick for the
// imports. Usage: insert_rate DATABASE [ROWS]   (user and password from ISC_USER / ISC_PASSWORD)
#include "data/firebird/fbapi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout), err(stderr);
    if (args.size() < 2) {
        err << "usage: insert_rate DATABASE [ROWS]" << Qt::endl;
        return 2;
    }
    const QString database = args[1];
    const int rows = args.value(2, QStringLiteral("100000")).toInt();
    fb::ConnectParams p;
    p.database = database;
    p.user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    p.password = qEnvironmentVariable("ISC_PASSWORD");

    // 40 columns: a key, 20 texts, 8 integers, 5 dates, 6 decimals
    QStringList cols{QStringLiteral("ID")}, defs{QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY")};
    for (int i = 1; i <= 20; ++i) { cols << QStringLiteral("S%1").arg(i); defs << cols.last() + QStringLiteral(" VARCHAR(40)"); }
    for (int i = 1; i <= 8; ++i) { cols << QStringLiteral("I%1").arg(i); defs << cols.last() + QStringLiteral(" INTEGER"); }
    for (int i = 1; i <= 5; ++i) { cols << QStringLiteral("D%1").arg(i); defs << cols.last() + QStringLiteral(" DATE"); }
    for (int i = 1; i <= 6; ++i) { cols << QStringLiteral("N%1").arg(i); defs << cols.last() + QStringLiteral(" NUMERIC(15,2)"); }
    QStringList params;
    for (const QString &c : cols)
        params << QLatin1Char(':') + c;

    try {
        fb::Connection conn;
        conn.attach(p);
        fb::Transaction tr(conn);
        tr.start();
        conn.executeImmediate(tr, QStringLiteral("RECREATE TABLE BENCH_INSERT (%1)").arg(defs.join(QLatin1String(", "))));
        tr.commitRetaining();

        fb::Statement ins(conn, tr);
        ins.prepare(QStringLiteral("insert into BENCH_INSERT (%1) values (%2)")
                        .arg(cols.join(QLatin1String(", ")), params.join(QLatin1String(", "))));
        QElapsedTimer t;
        t.start();
        const QDate base(2009, 1, 1);
        for (int r = 0; r < rows; ++r) {
            int c = 0;
            ins.setParam(c++, r + 1);
            for (int i = 0; i < 20; ++i)
                ins.setParam(c++, QStringLiteral("Valore %1 di riga %2 àè").arg(i).arg(r));
            for (int i = 0; i < 8; ++i)
                ins.setParam(c++, r * 8 + i);
            for (int i = 0; i < 5; ++i)
                ins.setParam(c++, base.addDays((r + i) % 3650));
            for (int i = 0; i < 6; ++i)
                ins.setParam(c++, (r % 100000) / 100.0 + i);
            ins.execute();
        }
        tr.commitRetaining();
        const double secs = t.nsecsElapsed() / 1e9;
        out << QStringLiteral("%1: %2 rows in %3 s = %4 rows/s")
                   .arg(database)
                   .arg(rows)
                   .arg(secs, 0, 'f', 2)
                   .arg(qRound(rows / secs))
            << Qt::endl;
        tr.commit();
        conn.detach();
    } catch (const fb::Error &e) {
        err << "insert_rate: " << e.message() << Qt::endl;
        return 1;
    }
    fb::shutdown();
    return 0;
}
