// The check of a whole year ("Controlla annualità", korvalen-cli check) against a bare fetch of
// what it reads: the same columns of the same rows in the same order, walked through the Firebird
// layer without making anything of them, the best a client could do to see every record once.
// Embedded, as a workstation runs the check on its own database file.
//   yearcheck_rate populate DATABASE ROWS   year 2010 with ROWS records: varied, some with wrong
//                                           check letters, missing fields, repeated occupations
//   yearcheck_rate time DATABASE [ROUNDS]   the two alternate ROUNDS times in one process, after one
//                                           run of each to warm the caches
//   yearcheck_rate memory DATABASE fetch|check   one of them in a process of its own, then that
//                                           process's peak resident size (VmHWM)
#include "benchinfo.h"
#include "yearsetup.h"

#include "data/tdm.h"
#include "roll/yearcheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace {

// A roll as an office's imports leave it: most records complete, a fiscal code whose check letter
// is right one time in 26, every 40th record without a start, every 50th company without its
// seat, and a property shared now and then by the same code with an overlapping period. Made on
// the server: the benchmark measures the check.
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
        "OCC_DATA_FINE, IMM_DEST_USO, CAT_TIPO_UNITA, CAT_SEZIONE, CAT_FOGLIO, CAT_PARTICELLA, CAT_SUBALTERNO, "
        "INDIRIZZO, NUM_CIVICO) VALUES ("
        ":I + 1, 1, IIF(MOD(:I, 3) = 0, NULL, 'C'), IIF(MOD(:I, 12) = 11, 2, 1), "
        "IIF(MOD(:I, 12) = 11, LPAD(MOD(:I, 9999999), 11, '0'), "
        "'RSSMRA70A01D' || LPAD(MOD(:I, 1000), 3, '0') || ASCII_CHAR(65 + MOD(:I, 26))), "
        "IIF(MOD(:I, 12) = 11, NULL, DECODE(MOD(:I, 8), 0, 'ROSSI', 1, 'BIANCHI', 2, 'ESPOSITO', 3, 'VERDI', "
        "4, 'ZANELLA', 5, 'MARINI', 6, 'GALLI', 'COSTA') || ' ' || :I), "
        "IIF(MOD(:I, 12) = 11, NULL, 'MARIO'), IIF(MOD(:I, 12) = 11, 'IMPRESA ' || :I || ' SRL', NULL), "
        "IIF(MOD(:I, 12) = 11 AND MOD(:I, 50) <> 47, 'FORLÌ', NULL), IIF(MOD(:I, 12) = 11 AND MOD(:I, 50) <> 47, 'FC', NULL), "
        "'1', '2', IIF(MOD(:I, 40) = 0, NULL, DATEADD(MOD(:I, 3000) DAY TO DATE '2000-01-01')), "
        "IIF(MOD(:I, 5) = 0, DATEADD(MOD(:I, 300) DAY TO DATE '2009-01-01'), NULL), '1', 'F', NULL, "
        "MOD(:I, 200) + 1, MOD(:I, 5000) + 1, MOD(:I, 30), 'VIA DEI MILLE', MOD(:I, 300) + 1); "
        "I = I + 1; END END").arg(rows)});
}

// The columns the check reads, its WHERE and its order; the rows walked, nothing made of them.
int bareFetch(bench::YearSetup &s)
{
    std::unique_ptr<fb::Transaction> tr = s.dm.newSnapshot();
    fb::Statement q(tr->connection(), *tr);
    q.prepare(QStringLiteral(
        "select RUOLO_ID, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, OCC_RAGSOC, OCC_COMUNE_SEDE, "
        "OCC_PROV_SEDE, TITOLO_OCCUPAZIONE, NATURA_OCCUPAZIONE, OCC_DATA_INIZIO, OCC_DATA_FINE, IMM_DEST_USO, "
        "TIPO_ASSENZA, CAT_TIPO_UNITA, CAT_SEZIONE, CAT_FOGLIO, CAT_PARTICELLA, CAT_SUBALTERNO, CAT_TIPO_PARTICELLA, "
        "CAT_EST_PARTICELLA from RUOLO where ANNUALITA_ID = :aid order by RUOLO_ID"));
    q.setParam(QStringLiteral("aid"), s.year.id);
    q.execute();
    int n = 0;
    while (q.fetch())
        ++n;
    q.close();
    tr->commit();
    return n;
}

yearcheck::Outcome check(bench::YearSetup &s) { return yearcheck::checkYear(s.dm, s.year, nullptr); }

double seconds(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

void timeRounds(bench::YearSetup &s, int rounds, QTextStream &out)
{
    bareFetch(s);
    const yearcheck::Outcome first = check(s);
    out << first.records << " records; the check finds " << first.findings.size() << " problems, "
        << first.blockingRecords() << " records with a blocking one" << Qt::endl;
    for (int r = 0; r < rounds; ++r) {
        const double bare = seconds([&] { bareFetch(s); });
        const double checked = seconds([&] { check(s); });
        bench::figure(out, QStringLiteral("bare fetch"), bare, 3, QStringLiteral("s"));
        bench::figure(out, QStringLiteral("year check"), checked, 3, QStringLiteral("s"));
        bench::figure(out, QStringLiteral("year check / bare fetch"), checked / bare, 2, QStringLiteral("x"));
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    const bench::YearBench b{"yearcheck_rate", "fetch", "check", populate, timeRounds,
                             [](bench::YearSetup &s, bool checking) {
                                 if (checking)
                                     check(s);
                                 else
                                     bareFetch(s);
                             },
                             "year check"};
    return b.main(argc, argv);
}
