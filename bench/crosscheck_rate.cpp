// The roll of a year against the cadastral archive, on a large archive: the comparison as the
// program runs it (crosscheck::crossCheck: both anti-joins on the server over the identifier
// keys' indexes, every row fetched with the unit's addresses and holders, the lists sorted)
// against two yardsticks on the same work: the bare count of the same two anti-joins (what the
// server must do at least, nothing sent), and the best a client could do without those
// indexes: both sets of identifiers fetched, keyed as the office compares them
// (yearcheck::identifierKey) and compared in hash tables (the unit's ids and the records'
// ids, no addresses nor holders).
//   crosscheck_rate populate DATABASE RECORDS UNITS
//       UNITS units with one identifier, one address and two holders each (one identifier in three
//       written with leading zeros); years 2009 and 2010 of RECORDS records each, one record in
//       twenty with identifiers the archive lacks, the others on units spread over the archive
//       (written without the zeros), one in fifty with no identifier.
//   crosscheck_rate statements
//       prints the two statements, each ended by ";", for a look at their plans with isql.
//   crosscheck_rate time DATABASE ROUNDS
//       the three in turn, ROUNDS times, after one round that warms the caches; a figure per
//       round and side.
// DATABASE is a fresh copy of the delivered database, a bare path (embedded) or host/port:path;
// user and password from ISC_USER / ISC_PASSWORD.
#include "benchinfo.h"

#include "data/prompter.h"
#include "data/desktop.h"
#include "data/tdm.h"
#include "roll/crosscheck.h"
#include "roll/yearcheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QString user() { return qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")); }
QString password() { return qEnvironmentVariable("ISC_PASSWORD"); }

int populate(const QString &database, int records, int units)
{
    QElapsedTimer t;
    t.start();
    fb::Connection c;
    c.attach({database, user(), password(), QString()});
    const QStringList statements = {
        QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)"),
        QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)"),
        // unit i: sheet i / 1000 + 1, parcel i mod 1000 + 1, subalterno i mod 7; every third
        // with leading zeros
        QStringLiteral(
            "execute block as declare i integer = 1; declare z varchar(3); begin while (i <= %1) do begin "
            "z = iif(mod(i, 3) = 0, '00', ''); "
            "insert into UIU (ID_UIU, CATEGORIA, SUPERFICIE) values (:i, 'A02', mod(:i, 200) + 20); "
            "insert into IDENTIF (ID_IDENTIF, ID_UIU, SEZIONE, FOGLIO, PARTICELLA, SUBALTERNO) values "
            "(:i, :i, null, :z || (:i / 1000 + 1), :z || (mod(:i, 1000) + 1), iif(mod(:i, 7) = 0, null, mod(:i, 7))); "
            "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1, CIVICO2) values "
            "(:i, :i, 'VIA', 'STRADA ' || mod(:i, 3000), mod(:i / 3000, 200) + 1, iif(mod(:i, 5) = 0, 'A', null)); "
            "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME, COD_FISCALE) values "
            "(2 * :i - 1, :i, 'COGNOME' || mod(:i, 50000), 'NOME' || mod(:i, 300), 'CF' || lpad(:i, 14, '0')); "
            "insert into INTESTATI (ID_INTESTATI, ID_UIU, DENOMINAZIONE, COD_FISCALE) values "
            "(2 * :i, :i, 'DITTA ' || :i, lpad(:i, 11, '0')); "
            "i = i + 1; end end")
            .arg(units),
        // record r of year y: one in fifty without identifiers, one in twenty on sheet 9000+ (no
        // unit), the others on unit (r * 7 + y) mod UNITS + 1
        QStringLiteral(
            "execute block as declare r integer; declare y integer = 1; declare u integer; begin "
            "while (y <= 2) do begin r = 1; while (r <= %1) do begin "
            "u = mod(r * 7 + y, %2) + 1; "
            "if (mod(r, 50) = 0) then "
            "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, INDIRIZZO, "
            "NUM_CIVICO) values ((:y - 1) * %1 + :r, :y, 1, 'CF' || lpad(:r, 14, '0'), 'COGNOME' || :r, 'NOME', "
            "'VIA ROMA', mod(:r, 300)); "
            "else if (mod(r, 20) = 0) then "
            "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, CAT_FOGLIO, "
            "CAT_PARTICELLA, CAT_SUBALTERNO, INDIRIZZO, NUM_CIVICO) values ((:y - 1) * %1 + :r, :y, 1, "
            "'CF' || lpad(:r, 14, '0'), 'COGNOME' || :r, 'NOME', 9000 + mod(:r, 100), :r, null, 'VIA ROMA', mod(:r, 300)); "
            "else "
            "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, CAT_FOGLIO, "
            "CAT_PARTICELLA, CAT_SUBALTERNO, INDIRIZZO, NUM_CIVICO) values ((:y - 1) * %1 + :r, :y, 1, "
            "'CF' || lpad(:r, 14, '0'), 'COGNOME' || :r, 'NOME', :u / 1000 + 1, mod(:u, 1000) + 1, "
            "iif(mod(:u, 7) = 0, '0', mod(:u, 7)), 'VIA ROMA', mod(:r, 300)); "
            "r = r + 1; end y = y + 1; end end")
            .arg(records)
            .arg(units),
        QStringLiteral("SET GENERATOR GEN_UIU_ID TO %1").arg(units),
        QStringLiteral("SET GENERATOR GEN_IDENTIF_ID TO %1").arg(units),
        QStringLiteral("SET GENERATOR GEN_INDIRIZZI_ID TO %1").arg(units),
        QStringLiteral("SET GENERATOR GEN_INTESTATI_ID TO %1").arg(2 * units),
        QStringLiteral("SET GENERATOR GEN_RUOLO_ID TO %1").arg(2 * records),
    };
    for (const QString &s : statements) {
        fb::Transaction tr(c);
        tr.start();
        c.executeImmediate(tr, s);
        tr.commit();
    }
    // the indexes' selectivity as a database in use would have it
    for (const char *index : {"IDX_IDENTIF_CHIAVE", "IDX_RUOLO_CHIAVE", "IDX_RUOLO_ANNUALITA", "IDX_IDENTIF_UIU",
                              "IDX_INDIRIZZI_UIU", "IDX_INTESTATI_UIU"}) {
        fb::Transaction tr(c);
        tr.start();
        c.executeImmediate(tr, QStringLiteral("SET STATISTICS INDEX %1").arg(QLatin1String(index)));
        tr.commit();
    }
    c.detach();
    QTextStream(stdout) << "populated " << units << " units and 2 years of " << records << " records in "
                        << QString::number(t.elapsed() / 1000.0, 'f', 1) << " s" << Qt::endl;
    return 0;
}

struct Counts {
    int units = 0, records = 0;
};

// The two anti-joins counted on the server: the statements' own FROM and WHERE (the units' without
// their addresses and holders), nothing fetched but a number (the records without identifier are
// counted with the others).
Counts bareCounts(fb::Connection &c)
{
    Counts n;
    fb::Transaction tr(c);
    tr.start(QStringList{QStringLiteral("concurrency"), QStringLiteral("read")});
    auto count = [&](const QString &statement, const QString &from, const QString &to = QString()) {
        const int start = statement.indexOf(from);
        const int end = to.isEmpty() ? -1 : statement.indexOf(to, start) + to.size();
        fb::Statement q(c, tr);
        q.prepare(QStringLiteral("select count(*) ") + statement.mid(start, end < 0 ? -1 : end - start));
        q.setParam(QStringLiteral("ANNUALITA_ID"), 2);
        q.execute();
        const int v = q.fetch() ? q.value(0).toInt() : -1;
        q.close();
        return v;
    };
    n.units = count(crosscheck::unitsStatement(), QStringLiteral("from (select"), QStringLiteral(") u"));
    n.records = count(crosscheck::recordsStatement(), QStringLiteral("from RUOLO r"));
    tr.commit();
    return n;
}

QString key(const fb::Statement &q, int from)
{
    QString k;
    for (int i = from; i < from + 4; ++i) {
        const QVariant v = q.value(i);
        k += yearcheck::identifierKey(v.isNull() ? QString() : v.toString()).toUpper() + QLatin1Char('|');
    }
    return k;
}

// Both sets of identifiers fetched and compared in the client.
Counts clientHash(fb::Connection &c)
{
    Counts n;
    fb::Transaction tr(c);
    tr.start(QStringList{QStringLiteral("concurrency"), QStringLiteral("read")});
    const QString empty = QStringLiteral("||||");
    QHash<QString, QVector<qint64>> unitsByKey;   // a key's units
    {
        fb::Statement q(c, tr);
        q.prepare(QStringLiteral("select ID_UIU, SEZIONE, FOGLIO, PARTICELLA, SUBALTERNO from IDENTIF"));
        q.execute();
        while (q.fetch()) {
            const QString k = key(q, 1);
            if (k != empty)
                unitsByKey[k].push_back(q.value(0).toLongLong());
        }
    }
    QSet<qint64> named;
    {
        fb::Statement q(c, tr);
        q.prepare(QStringLiteral("select RUOLO_ID, CAT_SEZIONE, CAT_FOGLIO, CAT_PARTICELLA, CAT_SUBALTERNO from RUOLO "
                                 "where ANNUALITA_ID = 2"));
        q.execute();
        while (q.fetch()) {
            const QString k = key(q, 1);
            if (k == empty)
                continue;
            auto found = unitsByKey.constFind(k);
            if (found == unitsByKey.constEnd()) {
                ++n.records;
                continue;
            }
            for (qint64 u : *found)
                named.insert(u);
        }
    }
    QSet<qint64> all;
    for (const QVector<qint64> &units : unitsByKey)
        for (qint64 u : units)
            all.insert(u);
    n.units = int(all.size() - all.intersect(named).size());
    tr.commit();
    return n;
}

int time(const QString &database, int rounds)
{
    QTextStream out(stdout);
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    const ConnectionSettings where =
        bench::isRemote(database)
            ? ConnectionSettings::remote(database.section(QLatin1Char(':'), 0, 0), database.section(QLatin1Char(':'), 1))
            : ConnectionSettings::embedded(database);
    dm.connectDatabase(where, {user(), password()});
    fb::Connection c;
    c.attach({database, user(), password(), QString()});
    out << "conditions: " << bench::conditions(c, database) << Qt::endl;

    const Annuality year{2, 2010};
    for (int r = 0; r <= rounds; ++r) {   // the first warms the caches
        QElapsedTimer clock;
        clock.start();
        const crosscheck::Outcome o = crosscheck::crossCheck(dm, year, nullptr);
        const double program = clock.nsecsElapsed() / 1e9;
        clock.restart();
        const Counts bare = bareCounts(c);
        const double counted = clock.nsecsElapsed() / 1e9;
        clock.restart();
        const Counts hashed = clientHash(c);
        const double client = clock.nsecsElapsed() / 1e9;
        if (r == 0) {
            out << "lists: " << o.undeclaredUnits.size() << " units nobody declares, " << o.unknownRecords.size()
                << " records with no unit, " << o.recordsWithoutIdentifiers << " records without identifiers; "
                << "bare count " << bare.units << " / " << bare.records << ", client hash " << hashed.units << " / "
                << hashed.records << Qt::endl;
            continue;
        }
        auto figure = [&out](const char *label, double s) {
            out << label << ": " << QString::number(s, 'f', 2) << " s" << Qt::endl;
        };
        figure("cross-check, lists with addresses and holders", program);
        figure("bare count of the same anti-joins", counted);
        figure("client hash of both key sets", client);
        out << "cross-check / bare count: " << QString::number(program / counted, 'f', 2) << " x" << Qt::endl;
        out << "cross-check / client hash: " << QString::number(program / client, 'f', 2) << " x" << Qt::endl;
    }
    c.detach();
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    try {
        if (a.size() == 5 && a[1] == QLatin1String("populate"))
            return populate(a[2], a[3].toInt(), a[4].toInt());
        if (a.size() == 2 && a[1] == QLatin1String("statements")) {
            QTextStream(stdout) << crosscheck::unitsStatement() << ";\n" << crosscheck::recordsStatement() << ";" << Qt::endl;
            return 0;
        }
        if (a.size() == 4 && a[1] == QLatin1String("time"))
            return time(a[2], qMax(1, a[3].toInt()));
    } catch (const fb::Error &e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    QTextStream(stderr) << "usage: crosscheck_rate populate DATABASE RECORDS UNITS | statements | time DATABASE ROUNDS"
                        << Qt::endl;
    return 2;
}
