// The copy of a year, to be set against the raw insert rate (insert_rate) of the same rows: the
// workspace's own copy ("Importa": yearcopy::copyYear through the data module, with its count,
// its reading of the earlier year, the bulk writer and the reopening of the list at the end),
// and the bulk writer alone with a chosen number of rows per statement, which shows what an
// EXECUTE BLOCK of several rows saves embedded and through a server.
//   copy_rate populate DATABASE ROWS          years 2009 and 2010; 2009 filled with ROWS records
//   copy_rate copy DATABASE                   copies 2009 into 2010 as the workspace does
//   copy_rate writer DATABASE ROWS_PER_STATEMENT
//                                             the same rows, read and written through the writer alone;
//                                             "server" for as many as the data module puts through a server
// DATABASE is a bare path (embedded) or "host/port:path"; user and password from ISC_USER /
// ISC_PASSWORD. Each of copy and writer wants a fresh copy of a populated database.
#include "benchinfo.h"

#include "core/progress.h"
#include "data/bulkinsert.h"
#include "data/tdm.h"
#include "roll/yearcopy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QString user() { return qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")); }
QString password() { return qEnvironmentVariable("ISC_PASSWORD"); }

QString kind(const QString &database) { return bench::isRemote(database) ? QStringLiteral("TCP") : QStringLiteral("embedded"); }

// Every column of the roll filled as a municipality's records fill them, different from row to
// row; made on the server: the benchmark measures the copy, not the filling.
int populate(const QString &database, int rows)
{
    return bench::populate(database, user(), password(), rows, {
        QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)"),
        QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)"),
        QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
        "WHILE (I < %1) DO BEGIN "
        "INSERT INTO RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
        "OCC_RAGSOC, OCC_COMUNE_SEDE, OCC_PROV_SEDE, TITOLO_OCCUPAZIONE, NATURA_OCCUPAZIONE, OCC_DATA_INIZIO, "
        "OCC_DATA_FINE, IMM_DEST_USO, CAT_COD_COMUNE, CAT_TIPO_UNITA, CAT_SEZIONE, CAT_FOGLIO, CAT_PARTICELLA, "
        "CAT_EST_PARTICELLA, CAT_TIPO_PARTICELLA, CAT_SUBALTERNO, INDIRIZZO, NUM_CIVICO, INTERNO, SCALA, COD_PARTITA, "
        "OCC_COMUNE_SEDE_COD) VALUES ("
        ":I + 1, 1, DECODE(MOD(:I, 3), 0, 'B', 1, 'C', NULL), 1 + MOD(:I, 4) / 3, "
        "'RSSMRA70A01D' || LPAD(MOD(:I, 1000), 3, '0') || 'K', "
        "DECODE(MOD(:I, 8), 0, 'ROSSI', 1, 'BIANCHI', 2, 'ESPOSITO', 3, 'VERDI', 4, 'ZANELLA', 5, 'MARINI', "
        "6, 'GALLI', 'COSTA') || ' ' || :I, "
        "DECODE(MOD(:I, 4), 0, 'MARIO', 1, 'ANNA MARIA', 2, 'NICCOLÒ', 'LUCA'), "
        "IIF(MOD(:I, 4) = 3, 'IMPRESA EDILE ' || :I || ' S.R.L.', NULL), IIF(MOD(:I, 4) = 3, 'FORLÌ', NULL), "
        "IIF(MOD(:I, 4) = 3, 'FC', NULL), '1', '2', DATEADD(MOD(:I, 3000) DAY TO DATE '2000-01-01'), "
        "IIF(MOD(:I, 5) = 0, DATEADD(MOD(:I, 300) DAY TO DATE '2009-01-01'), NULL), '1', 'D704', 'F', NULL, "
        "MOD(:I, 200) + 1, MOD(:I, 5000) + 1, NULL, 'F', MOD(:I, 30), "
        "DECODE(MOD(:I, 3), 0, 'VIA DEI MILLE', 1, 'CORSO GIUSEPPE GARIBALDI', 'PIAZZA DELLA LIBERTÀ'), "
        "MOD(:I, 300) + 1, IIF(MOD(:I, 4) = 0, MOD(:I, 12) + 1, NULL), IIF(MOD(:I, 6) = 0, 'B', NULL), "
        "LPAD(:I, 10, '0'), IIF(MOD(:I, 4) = 3, 'D704', NULL)); "
        "I = I + 1; END END").arg(rows)});
}

// The bar of a job that nobody stops.
struct Unattended : Progress {
    void setMaximum(int) override {}
    void setValue(int) override {}
    void reset() override {}
    bool stopRequested() override { return false; }
};

int copy(const QString &database, QTextStream &out)
{
    const QString conditions = bench::conditions(database, user(), password());
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    const ConnectionSettings where = bench::isRemote(database)
                                         ? ConnectionSettings::remote(database.section(QLatin1Char(':'), 0, 0),
                                                                      database.section(QLatin1Char(':'), 1))
                                         : ConnectionSettings::embedded(database);
    dm.connectDatabase(where, {user(), password()});
    dm.OpenWorkingData();
    if (!dm.IBttANNUALITA->locate(QStringLiteral("ANNO"), 2010))
        throw fb::Error::client(QStringLiteral("no year 2010: populate the database first"));
    const int rows = dm.readValue(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = 1")).toInt();
    const int perStatement = dm.bulkInsert(QStringLiteral("RUOLO"), {QStringLiteral("STATO")})->rowsPerStatement();
    out << conditions << ", " << rows << " records of 2009 copied into 2010 as the workspace copies them, "
        << perStatement << (perStatement == 1 ? " row" : " rows") << " per statement" << Qt::endl;
    Unattended progress;
    QString error;
    QElapsedTimer t;
    t.start();
    const yearcopy::CopyResult result = yearcopy::copyYear(dm, 2009, &progress, &error);
    const double secs = t.nsecsElapsed() / 1e9;
    if (result != yearcopy::CopyResult::Copied)
        throw fb::Error::client(QStringLiteral("the copy failed: %1").arg(error));
    bench::figure(out, kind(database) + QStringLiteral(" copy of a year"), rows / secs, 0, QStringLiteral("rows/s"));
    dm.disconnectDatabase();
    return 0;
}

int writer(const QString &database, int perStatement, QTextStream &out)
{
    fb::Connection conn;
    conn.attach({database, user(), password(), QString()});
    out << bench::conditions(conn, database) << ", the records of 2009 read and written into 2010 by the bulk writer "
        << "alone" << Qt::endl;
    fb::Transaction tr(conn);
    tr.start();
    QElapsedTimer t;
    t.start();
    fb::Statement q(conn, tr);
    q.prepare(QStringLiteral("select * from RUOLO where ANNUALITA_ID = 1"));
    q.execute();
    QStringList columns;
    QVector<int> from;
    int yearColumn = -1;
    for (int i = 0; i < q.columnCount(); ++i) {
        const QString name = q.columnName(i).toUpper();
        if (name == QLatin1String("RUOLO_ID"))
            continue;
        if (name == QLatin1String("ANNUALITA_ID"))
            yearColumn = int(columns.size());
        columns << name;
        from << i;
    }
    BulkInsert w(conn, tr, {QStringLiteral("RUOLO"), QStringLiteral("RUOLO_ID"), QStringLiteral("GEN_RUOLO_ID"), columns, perStatement});
    fb::Row values(columns.size());
    while (q.fetch()) {
        for (int j = 0; j < columns.size(); ++j)
            values[j] = j == yearColumn ? QVariant(2) : q.value(from[j]);
        w.add(values);
    }
    w.flush();
    tr.commitRetaining();
    const double secs = t.nsecsElapsed() / 1e9;
    bench::figure(out,
                  QStringLiteral("%1 writer, %2 %3 per statement")
                      .arg(kind(database))
                      .arg(perStatement)
                      .arg(perStatement == 1 ? QStringLiteral("row") : QStringLiteral("rows")),
                  w.written() / secs, 0, QStringLiteral("rows/s"));
    tr.commit();
    conn.detach();
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    QTextStream out(stdout), err(stderr);
    const QString mode = a.value(1);
    const bool ok = (mode == QLatin1String("populate") && a.size() == 4 && a[3].toInt() > 0) ||
                    (mode == QLatin1String("copy") && a.size() == 3) ||
                    (mode == QLatin1String("writer") && a.size() == 4 &&
                     (a[3].toInt() > 0 || a[3] == QLatin1String("server")));
    if (!ok) {
        err << "usage: copy_rate populate DATABASE ROWS | copy_rate copy DATABASE | "
               "copy_rate writer DATABASE ROWS_PER_STATEMENT"
            << Qt::endl;
        return 2;
    }
    int rc = 0;
    try {
        if (mode == QLatin1String("populate"))
            rc = populate(a[2], a[3].toInt());
        else if (mode == QLatin1String("copy"))
            rc = copy(a[2], out);
        else
            rc = writer(a[2], a[3] == QLatin1String("server") ? Tdm::ServerRowsPerBulkStatement : a[3].toInt(), out);
    } catch (const fb::Error &e) {
        err << "copy_rate: " << e.message() << Qt::endl;
        rc = 1;
    }
    fb::shutdown();
    return rc;
}
