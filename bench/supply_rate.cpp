// The supply files of a year against a bare fetch of what they read: the same columns (those
// supply::detailColumns() lists, the only ones the writer selects), the same WHERE, walked
// through the Firebird layer without turning a single value into a Qt value. Between them the
// same fetch turning every value of every row into a Qt value, one row at a time, shows what
// that conversion costs. Embedded, as the command line and a workstation on the server run it.
//   supply_rate populate DATABASE ROWS      year 2010 with ROWS complete records, the municipality
//   supply_rate time DATABASE [ROUNDS]      the three alternate ROUNDS times in one process, after
//                                           one run of each to warm the caches; the count of the
//                                           records, the writer's first step, is timed on its own too
//   supply_rate memory DATABASE fetch|write one bare fetch, or one run of the writer, in a process
//                                           of its own, then that process's peak resident size
//                                           (VmHWM of /proc/self/status, read at the end)
#include "benchinfo.h"
#include "yearsetup.h"

#include "data/tdm.h"
#include "roll/supplyfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace {

// Records as a municipality's roll holds them: every column the file reads filled and varied
// from record to record, accents, both municipality codes, some records without cadastral
// identifiers; all complete. Made on the server: the benchmark measures the writing.
int populate(const QString &database, int rows)
{
    return bench::populate(database, QStringLiteral("SYSDBA"), QString(), rows, {
        QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)"),
        bench::completeMunicipality(),
        QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
        "WHILE (I < %1) DO BEGIN "
        "INSERT INTO RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
        "OCC_RAGSOC, OCC_COMUNE_SEDE, OCC_PROV_SEDE, TITOLO_OCCUPAZIONE, NATURA_OCCUPAZIONE, OCC_DATA_INIZIO, "
        "OCC_DATA_FINE, IMM_DEST_USO, CAT_COD_AMM, CAT_COD_COMUNE, TIPO_ASSENZA, CAT_TIPO_UNITA, CAT_SEZIONE, "
        "CAT_FOGLIO, CAT_PARTICELLA, CAT_EST_PARTICELLA, CAT_TIPO_PARTICELLA, CAT_SUBALTERNO, INDIRIZZO, NUM_CIVICO, "
        "INTERNO, SCALA) VALUES ("
        ":I + 1, 1, 'C', 1 + MOD(:I, 4) / 3, "
        "'RSSMRA70A01D' || LPAD(MOD(:I, 1000), 3, '0') || 'K', "
        "DECODE(MOD(:I, 8), 0, 'ROSSI', 1, 'BIANCHI', 2, 'ESPOSITO', 3, 'VERDI', 4, 'ZANELLA', 5, 'MARINI', "
        "6, 'GALLI', 'COSTA') || ' ' || :I, "
        "DECODE(MOD(:I, 4), 0, 'Mario', 1, 'ANNA MARIA', 2, 'NICCOLÒ', 'LUCA'), "
        "IIF(MOD(:I, 4) = 3, 'Impresa edile ' || :I || ' S.R.L.', NULL), IIF(MOD(:I, 4) = 3, 'FORLÌ', NULL), "
        "IIF(MOD(:I, 4) = 3, 'FC', NULL), '1', '2', DATEADD(MOD(:I, 3000) DAY TO DATE '2000-01-01'), "
        "IIF(MOD(:I, 5) = 0, DATEADD(MOD(:I, 300) DAY TO DATE '2009-01-01'), NULL), '1', "
        "IIF(MOD(:I, 7) = 0, 'C573', 'D704'), IIF(MOD(:I, 2) = 0, 'D704', 'C573'), IIF(MOD(:I, 50) = 0, '2', NULL), "
        "'F', IIF(MOD(:I, 9) = 0, 'A', NULL), MOD(:I, 200) + 1, MOD(:I, 5000) + 1, "
        "IIF(MOD(:I, 11) = 0, '0001', NULL), 'F', MOD(:I, 30), "
        "DECODE(MOD(:I, 3), 0, 'Via dei Mille', 1, 'CORSO GIUSEPPE GARIBALDI', 'PIAZZA DELLA LIBERTÀ'), "
        "MOD(:I, 300) + 1, IIF(MOD(:I, 4) = 0, MOD(:I, 12) + 1, NULL), IIF(MOD(:I, 6) = 0, 'B', NULL)); "
        "I = I + 1; END END").arg(rows)});
}

// What the writer selects: the columns of a record, the year's rows.
QString writerSelect()
{
    QStringList columns;
    for (const char *c : supply::detailColumns())
        columns << QString::fromLatin1(c);
    return QStringLiteral("select %1 from RUOLO where (ANNUALITA_ID = :aid)").arg(columns.join(QStringLiteral(", ")));
}

// A statement in a snapshot of its own, as the writer reads.
struct Snapshot {
    std::unique_ptr<fb::Transaction> tr;
    fb::Statement q;
    Snapshot(bench::YearSetup &s, const QString &sql) : tr(s.dm.newSnapshot()), q(tr->connection(), *tr)
    {
        q.prepare(sql);
        q.setParam(QStringLiteral("aid"), s.year.id);
        q.execute();
    }
};

// The writer's first step: how many records, for the progress bar.
int countRecords(bench::YearSetup &s)
{
    Snapshot r(s, QStringLiteral("select count(*) from RUOLO where (ANNUALITA_ID = :aid)"));
    return r.q.fetch() ? r.q.value(0).toInt() : 0;
}

// The rows walked, nothing made of them.
int bareFetch(bench::YearSetup &s)
{
    Snapshot r(s, writerSelect());
    fb::Statement &q = r.q;
    int n = 0;
    while (q.fetch())
        ++n;
    return n;
}

// Every value of every row made a Qt value, one row at a time, as the writer reads them.
int qtFetch(bench::YearSetup &s)
{
    Snapshot r(s, writerSelect());
    fb::Statement &q = r.q;
    const int columns = q.columnCount();
    int n = 0, nulls = 0;
    while (q.fetch()) {
        for (int i = 0; i < columns; ++i)
            nulls += q.value(i).isNull();
        ++n;
    }
    return n + (nulls < 0);   // uses what was made
}

// The year's supply files into a folder of their own, then removed; answers how many files.
int writeFiles(bench::YearSetup &s, int run)
{
    const QString dir = s.folder.filePath(QStringLiteral("out%1").arg(run));
    QDir().mkpath(dir);
    const supply::Outcome o = supply::writeYear(s.dm, s.year, dir, nullptr);
    if (o.kind != supply::Outcome::Kind::Written)
        throw fb::Error::client(o.error);
    QDir(dir).removeRecursively();
    return int(o.files.size());
}

double seconds(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

void timeRounds(bench::YearSetup &s, int rounds, QTextStream &out)
{
    int rows = 0, files = 0, run = 0;
    // one of each first: the caches warmed for all three
    countRecords(s);
    rows = bareFetch(s);
    qtFetch(s);
    files = writeFiles(s, run++);
    out << rows << " records, " << supply::detailColumns().size() << " columns each, written into " << files
        << (files == 1 ? " file" : " files") << Qt::endl;
    for (int r = 0; r < rounds; ++r) {
        const double count = seconds([&] { countRecords(s); });
        const double bare = seconds([&] { bareFetch(s); });
        const double qt = seconds([&] { qtFetch(s); });
        const double write = seconds([&] { writeFiles(s, run++); });
        bench::figure(out, QStringLiteral("count of the records"), count, 3, QStringLiteral("s"));
        bench::figure(out, QStringLiteral("bare fetch"), bare, 3, QStringLiteral("s"));
        bench::figure(out, QStringLiteral("fetch into Qt values"), qt, 3, QStringLiteral("s"));
        bench::figure(out, QStringLiteral("supply files"), write, 3, QStringLiteral("s"));
        bench::figure(out, QStringLiteral("supply files / bare fetch"), write / bare, 2, QStringLiteral("x"));
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    const bench::YearBench b{"supply_rate", "fetch", "write", populate, timeRounds,
                             [](bench::YearSetup &s, bool write) {
                                 if (write)
                                     writeFiles(s, 0);
                                 else
                                     bareFetch(s);
                             },
                             "supply files"};
    return b.main(argc, argv);
}
