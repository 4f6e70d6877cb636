// The four searches of the record editor's cadastral lookup over a large archive: the time from
// "Cerca" until the first rows of the result are in QCerca for the grid (the probe for any unit,
// then the result statement opened and its first batch fetched), and the time to fetch every
// row, each the median of several runs after one to warm the caches.
//   cadastre_search DATABASE [HOLDERS [ADDRESSES [RUNS]]]
// DATABASE is a fresh copy of the delivered database, reached embedded (a bare path). It is
// filled first, on the engine itself by one statement per table, with ADDRESSES units
// (1,000,000 holders and 600,000 addresses by default), one address each, and HOLDERS holders
// spread over them: 50,000 surnames of 20 holders each (none with ROSSI, the first word: those
// slots fall to companies), one holder in ten a company, every
// fiscal code different.
#include "benchinfo.h"

#include "data/tdm.h"
#include "roll/cadastrelookup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace cadastresearch;

namespace {

QStringList fill(int holders, int units)
{
    // surnames: one of 50 words and a number of 4 digits, 1,000 numbers per word
    const QString words = QStringLiteral(
        "'ROSSI,BIANCHI,RUSSO,FERRARI,ESPOSITO,ROMANO,COLOMBO,RICCI,MARINO,GRECO,BRUNO,GALLO,CONTI,"
        "DE LUCA,MANCINI,COSTA,GIORDANO,RIZZO,LOMBARDI,MORETTI,BARBIERI,FONTANA,SANTORO,MARIANI,RINALDI,"
        "CARUSO,FERRARA,GALLI,MARTINI,LEONE,LONGO,GENTILE,MARTINELLI,VITALE,LOMBARDO,SERRA,COPPOLA,"
        "DE SANTIS,D''ANGELO,MARCHETTI,PARISI,VILLA,CONTE,FERRO,FABBRI,BIANCO,MARINI,GRASSO,VALENTINI,MESSINA'");
    return {
        QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                       "insert into UIU (ID_UIU, CATEGORIA, SUPERFICIE) values (:i, 'A02', mod(:i, 200) + 20); "
                       "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1) values "
                       "(:i, :i, 'VIA', 'STRADA ' || mod(:i, 3000), mod(:i / 3000, 200) + 1); "
                       "insert into IDENTIF (ID_IDENTIF, ID_UIU, FOGLIO, PARTICELLA, SUBALTERNO) values "
                       "(:i, :i, mod(:i, 90) + 1, mod(:i, 5000) + 1, mod(:i, 30)); "
                       "i = i + 1; end end")
            .arg(units),
        QStringLiteral("execute block as declare i integer = 1; declare s integer; declare w varchar(600) = %1; "
                       "declare word varchar(600); declare p integer; declare k integer; begin "
                       "while (i <= %2) do begin "
                       "s = mod(i * 7919, 50000); k = mod(s, 50); p = 1; "
                       // the k-th word of the list
                       "word = w; while (k > 0) do begin word = substring(word from position(',' in word) + 1); k = k - 1; end "
                       "if (position(',' in word) > 0) then word = substring(word from 1 for position(',' in word) - 1); "
                       "if (mod(i, 10) = 0) then "
                       "insert into INTESTATI (ID_INTESTATI, ID_UIU, DENOMINAZIONE, COD_FISCALE) values "
                       "(:i, mod(:i * 104729, %3) + 1, 'DITTA ' || lpad(:i, 7, '0'), lpad(:i, 11, '0')); "
                       "else insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME, COD_FISCALE) values "
                       "(:i, mod(:i * 104729, %3) + 1, :word || ' ' || lpad(:s / 50, 4, '0'), 'NOME' || mod(:i, 300), "
                       "'CF' || lpad(:i, 14, '0')); "
                       "i = i + 1; end end")
            .arg(words)
            .arg(holders)
            .arg(units),
        QStringLiteral("SET GENERATOR GEN_UIU_ID TO %1").arg(units),
        QStringLiteral("SET GENERATOR GEN_INDIRIZZI_ID TO %1").arg(units),
        QStringLiteral("SET GENERATOR GEN_IDENTIF_ID TO %1").arg(units),
        QStringLiteral("SET GENERATOR GEN_INTESTATI_ID TO %1").arg(holders),
    };
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 2 || bench::isRemote(a[1])) {
        QTextStream(stderr) << "usage: cadastre_search DATABASE(a bare path) [HOLDERS [ADDRESSES [RUNS]]]" << Qt::endl;
        return 2;
    }
    const int holders = a.value(2, QStringLiteral("1000000")).toInt();
    const int units = a.value(3, QStringLiteral("600000")).toInt();
    const int runs = qMax(1, a.value(4, QStringLiteral("7")).toInt());
    QTextStream out(stdout);
    try {
        QElapsedTimer t;
        t.start();
        {
            fb::Connection c;
            c.attach({a[1], QStringLiteral("SYSDBA"), QString(), QString()});
            for (const QString &s : fill(holders, units)) {
                fb::Transaction tr(c);
                tr.start();
                c.executeImmediate(tr, s);
                tr.commit();
            }
            out << "conditions: " << bench::conditions(c, a[1]) << Qt::endl;
            c.detach();
        }
        out << "filled " << holders << " holders, " << units << " units with one address and one identifier each in "
            << QString::number(t.elapsed() / 1000.0, 'f', 1) << " s" << Qt::endl;

        QTemporaryDir folder;
        ScriptedPrompter prompter;
        ScriptedDesktop desktop;
        Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm.setWriteSettingsOnExit(false);
        dm.connectDatabase(ConnectionSettings::embedded(a[1]), {QStringLiteral("SYSDBA"), QString()});
        dm.cadastralFirstNames = true;

        struct Case {
            const char *label;
            Choice choice;
            Values values;
        };
        auto values = [](const char *cf, const char *surname, const char *name, const char *company, const char *street,
                         const char *number) {
            return Values{QString::fromUtf8(cf), QString::fromUtf8(surname), QString::fromUtf8(name),
                          QString::fromUtf8(company), QString::fromUtf8(street), QString::fromUtf8(number)};
        };
        const std::vector<Case> cases = {
            {"fiscal code", Choice::FiscalCode, values("cf00000000123457", "", "", "", "", "")},
            {"surname begins-with", Choice::Name, values("", "d'angelo 0123", "", "", "", "")},
            {"surname and first name", Choice::Name, values("", "BIANCHI 0456", "NOME1", "", "", "")},
            {"surname, a whole family", Choice::Name, values("", "BIANCHI", "", "", "", "")},
            {"company", Choice::Company, values("", "", "", "ditta 00123", "", "")},
            {"street and number", Choice::Address, values("", "", "", "", "strada 1234", "12")},
            {"street alone", Choice::Address, values("", "", "", "", "strada 1234", "")},
        };
        for (const Case &c : cases) {
            std::vector<double> first, all;
            int rows = 0;
            for (int r = 0; r <= runs; ++r) {
                dm.QCerca->close();
                QElapsedTimer clock;
                clock.start();
                const bool listed = cadastre::search(dm, c.choice, c.values);
                const double f = clock.nsecsElapsed() / 1e6;
                dm.QCerca->fetchAll();
                const double whole = clock.nsecsElapsed() / 1e6;
                rows = listed ? dm.QCerca->recordCount() : 0;
                if (r > 0) {   // the first warms the caches
                    first.push_back(f);
                    all.push_back(whole);
                }
            }
            const QString note = QStringLiteral("%1 rows, median of %2").arg(rows).arg(runs);
            bench::figure(out, QStringLiteral("%1, first rows").arg(QString::fromUtf8(c.label)), median(first), 1,
                          QStringLiteral("ms"), note);
            bench::figure(out, QStringLiteral("%1, every row").arg(QString::fromUtf8(c.label)), median(all), 1,
                          QStringLiteral("ms"), note);
        }
        dm.disconnectDatabase();
    } catch (const fb::Error &e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
