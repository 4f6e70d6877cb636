// The raw insert rate: the best a client of this Firebird layer can do on the roll's own table,
// the yardstick for the imports and the copy of a year. It writes into RUOLO of a fresh copy of
// the delivered database, so the table has RUOLO's columns, key and indexes because it is RUOLO.
// Every value is made before the timed loop; the loop only hands them to one prepared INSERT,
// reused in one transaction, with keys given by the client (no generator round trip).
//   insert_rate DATABASE [ROWS]     (user and password from ISC_USER / ISC_PASSWORD)
#include "benchinfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <vector>

namespace {

struct Column {
    QString name;
    int type = 0;      // RDB$FIELD_TYPE: 7 smallint, 8 integer, 12 date, 14 char, 16 bigint, 37 varchar
    int length = 0;    // characters, for text
};

QList<Column> columnsOf(fb::Connection &conn, fb::Transaction &tr, const QString &table)
{
    fb::Statement q(conn, tr);
    q.prepare(QStringLiteral("select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, coalesce(f.RDB$CHARACTER_LENGTH, 0) "
                             "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                             "where rf.RDB$RELATION_NAME = :T order by rf.RDB$FIELD_POSITION"));
    q.setParam(QStringLiteral("T"), table);
    q.execute();
    QList<Column> cols;
    while (q.fetch())
        cols.append({q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()});
    return cols;
}

int scalar(fb::Connection &conn, fb::Transaction &tr, const QString &sql)
{
    fb::Statement q(conn, tr);
    q.prepare(sql);
    q.execute();
    const int v = q.fetch() ? q.value(0).toInt() : 0;
    q.close();
    return v;
}

// A text of about the length the roll's columns hold in practice, upper case with the odd
// accented letter, different from row to row.
QString text(int width, int row, int column)
{
    static const QString letters = QStringLiteral("ABCDEFGHILMNOPQRSTUVZ ÀÈÌÒÙ");
    const int len = width <= 6 ? width : qMin(width, 6 + (row * 7 + column * 3) % 19);
    QString s(len, Qt::Uninitialized);
    unsigned x = unsigned(row) * 2654435761u + unsigned(column) * 40503u + 1u;
    for (int i = 0; i < len; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = letters.at(int((x >> 16) % unsigned(letters.size())));
    }
    return s;
}

}  // namespace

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
    if (rows <= 0) {
        err << "insert_rate: ROWS must be a positive number" << Qt::endl;
        return 2;
    }
    fb::ConnectParams p;
    p.database = database;
    p.user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    p.password = qEnvironmentVariable("ISC_PASSWORD");

    try {
        fb::Connection conn;
        conn.attach(p);
        const QString conditions = bench::conditions(conn, database);
        fb::Transaction tr(conn);
        tr.start();
        if (scalar(conn, tr, QStringLiteral("select count(*) from RUOLO")) != 0) {
            err << "insert_rate: RUOLO is not empty; give a fresh copy of the delivered database" << Qt::endl;
            return 1;
        }
        const QList<Column> cols = columnsOf(conn, tr, QStringLiteral("RUOLO"));
        if (cols.isEmpty() || cols.first().name != QLatin1String("RUOLO_ID")) {
            err << "insert_rate: no RUOLO table in " << database << Qt::endl;
            return 1;
        }
        const int indexes = scalar(conn, tr, QStringLiteral("select count(*) from RDB$INDICES where RDB$RELATION_NAME = 'RUOLO'"));
        out << conditions << ", " << rows << " rows into RUOLO (" << cols.size() << " columns, " << indexes
            << " indexes)" << Qt::endl;

        // Values, made before the clock starts: a pool of distinct rows used in turn, and for
        // each row its own key and fiscal code (the indexed column, as distinct as a roll's).
        int keyColumn = -1, codeColumn = -1, yearColumn = -1;
        QStringList names, markers;
        for (int c = 0; c < cols.size(); ++c) {
            names << cols[c].name;
            markers << QStringLiteral("?");
            if (cols[c].name == QLatin1String("RUOLO_ID"))
                keyColumn = c;
            if (cols[c].name == QLatin1String("OCC_CODICE_FISCALE"))
                codeColumn = c;
            if (cols[c].name == QLatin1String("ANNUALITA_ID"))
                yearColumn = c;
        }
        constexpr int PoolSize = 1024;
        std::vector<fb::Row> pool(PoolSize, fb::Row(cols.size()));
        const QDate base(2009, 1, 1);
        for (int r = 0; r < PoolSize; ++r) {
            for (int c = 0; c < cols.size(); ++c) {
                const Column &col = cols[c];
                QVariant &v = pool[size_t(r)][c];
                if (c == yearColumn)
                    v = 1;
                else if (col.name == QLatin1String("STATO"))
                    v = r % 3 == 0 ? QVariant() : QVariant(QString(r % 3 == 1 ? QStringLiteral("C") : QStringLiteral("B")));
                else if (col.name == QLatin1String("OCC_PERSONA"))
                    v = 1 + r % 2;
                else if (col.type == 7 || col.type == 8 || col.type == 16)
                    v = (r * 31 + c) % 1000;
                else if (col.type == 12)
                    v = base.addDays((r * 13 + c) % 3650);
                else if (col.type == 14 || col.type == 37)
                    v = text(col.length, r, c);
            }
        }
        std::vector<QVariant> keys(static_cast<size_t>(rows)), codes(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            keys[size_t(r)] = r + 1;
            codes[size_t(r)] = QStringLiteral("RSSMRA70A01H%1").arg(r, 6, 10, QLatin1Char('0'));
        }

        fb::Statement ins(conn, tr);
        ins.prepare(QStringLiteral("insert into RUOLO (%1) values (%2)")
                        .arg(names.join(QLatin1String(", ")), markers.join(QLatin1String(", "))));
        QElapsedTimer t;
        t.start();
        for (int r = 0; r < rows; ++r) {
            const fb::Row &row = pool[size_t(r % PoolSize)];
            for (int c = 0; c < row.size(); ++c)
                ins.setParam(c, c == keyColumn ? keys[size_t(r)] : c == codeColumn ? codes[size_t(r)] : row[c]);
            ins.execute();
        }
        tr.commitRetaining();
        const double secs = t.nsecsElapsed() / 1e9;
        bench::figure(out, bench::isRemote(database) ? QStringLiteral("TCP insert") : QStringLiteral("embedded insert"),
                      rows / secs, 0, QStringLiteral("rows/s"));
        tr.commit();
        conn.detach();
    } catch (const fb::Error &e) {
        err << "insert_rate: " << e.message() << Qt::endl;
        return 1;
    }
    fb::shutdown();
    return 0;
}
