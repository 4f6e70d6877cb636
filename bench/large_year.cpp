// A large year in the annuality workspace: the time until the first rows are on screen and the
// peak memory, fetching rows as the grid needs them against fetching them all.
//   large_year populate DATABASE ROWS     fills year 2010 with ROWS records
//   large_year open DATABASE lazy|all     opens the workspace on it and reports
#include "benchinfo.h"
#include "workspace.h"

#include "data/tdm.h"
#include "roll/dlgannualita.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Linux reports ru_maxrss in kilobytes, so dividing by 1024 gives megabytes. The figure is the
// process's peak so far, not the peak of any single step.
long peakMemoryMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

int populate(const QString &database, int rows)
{
    // Builds the year in the database with one EXECUTE BLOCK loop. Keys run from 1 to ROWS, and
    // every row goes to ANNUALITA_ID 1, which is 2010. For example, I = 0 gives RUOLO_ID 1, STATO
    // 'B' (since MOD(0, 3) = 0) and surname 'ROSSI 0'.
    return bench::populate(database, QStringLiteral("SYSDBA"), QString(), rows, {
        QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)"),
        bench::completeMunicipality(),
        QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
        "WHILE (I < %1) DO BEGIN "
        "INSERT INTO RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
        "TITOLO_OCCUPAZIONE, NATURA_OCCUPAZIONE, OCC_DATA_INIZIO, IMM_DEST_USO, CAT_COD_COMUNE, CAT_TIPO_UNITA, "
        "CAT_FOGLIO, CAT_PARTICELLA, CAT_SUBALTERNO, INDIRIZZO, NUM_CIVICO) VALUES ("
        ":I + 1, 1, IIF(MOD(:I, 3) = 0, 'B', 'C'), 1, 'RSSMRA70A01D' || LPAD(MOD(:I, 1000), 3, '0') || 'K', "
        "DECODE(MOD(:I, 8), 0, 'ROSSI', 1, 'BIANCHI', 2, 'ESPOSITO', 3, 'VERDI', 4, 'ZANELLA', 5, 'MARINI', "
        "6, 'GALLI', 'COSTA') || ' ' || :I, "
        "'MARIO', '1', '2', DATEADD(MOD(:I, 3000) DAY TO DATE '2000-01-01'), '1', 'D704', 'F', "
        "MOD(:I, 200) + 1, MOD(:I, 5000) + 1, MOD(:I, 30), 'VIA DEI MILLE', MOD(:I, 300) + 1); "
        "I = I + 1; END END").arg(rows)});
}

}  // namespace

int main(int argc, char *argv[])
{
    // Must come before the QApplication is built, so that widgets can be created and painted
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    QTextStream out(stdout);
    // Both modes read a[3], so fewer than four arguments cannot run either of them.
    if (a.size() < 4) {
        QTextStream(stderr) << "usage: large_year populate DB ROWS | large_year open DB lazy|all" << Qt::endl;
        return 2;
    }
    try {
        if (a[1] == QLatin1String("populate"))
            return populate(a[2], a[3].toInt());
        // Any third argument other than "lazy" selects the all mode.
        const bool lazy = a[3] == QLatin1String("lazy");
        const QString mode = lazy ? QStringLiteral("lazy") : QStringLiteral("all");
        out << bench::conditions(a[2], QStringLiteral("SYSDBA"), QString()) << Qt::endl;
        QTemporaryDir folder;
        ScriptedPrompter prompter;
        ScriptedDesktop desktop;
        Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm.connectDatabase(ConnectionSettings::embedded(a[2]), {QStringLiteral("SYSDBA"), QString()});
        dm.OpenWorkingData();
        // Makes 2010, the populated year, the current year before the workspace opens on it.
        dm.IBttANNUALITA->locate(QStringLiteral("ANNO"), 2010);
        // This is the only setting that differs between the two modes: a fetch batch of 500 for
        // lazy and 0 for all.
        dm.IBttRUOLO->setFetchBatch(lazy ? 500 : 0);
        bench::Workspace workspace(dm);
        TdlgAnnualita &ws = workspace.window;

        // These labels pair by position with the tab indexes on the next line, so the two arrays
        // must stay in step.
        const char *tabNames[] = {"Incompleti (ordinati)", "Tutti (senza ordine)"};
        const int tabsToTry[] = {0, 8};
        for (int t = 0; t < 2; ++t) {
            QElapsedTimer timer;
            timer.start();
            ws.applyTab(tabsToTry[t]);
            // Forces a paint now, so that the timed span includes drawing the first rows and not
            // just querying them.
            ws.grid->viewport()->repaint();
            QApplication::processEvents();
            // recordCount shows how many rows the dataset has read by this point, which is what
            // separates lazy from all.
            bench::figure(out, QStringLiteral("%1, %2, first rows on screen").arg(mode, QLatin1String(tabNames[t])),
                          timer.nsecsElapsed() / 1e9, 3, QStringLiteral("s"),
                          QStringLiteral("%1 rows read").arg(dm.IBttRUOLO->recordCount()));
        }
        // scrolling a screen down stays cheap
        QElapsedTimer scroll;
        scroll.start();
        for (int i = 0; i < 20; ++i) {
            // rowCount is read on each pass, so if more rows have been read since the last scroll,
            // the scroll aims at the new end.
            ws.grid->scrollTo(ws.grid->model()->index(ws.grid->model()->rowCount() - 1, 0));
            QApplication::processEvents();
        }
        bench::figure(out, QStringLiteral("%1, twenty scrolls to the end of the list").arg(mode),
                      scroll.nsecsElapsed() / 1e9, 3, QStringLiteral("s"),
                      QStringLiteral("%1 rows read").arg(dm.IBttRUOLO->recordCount()));
        // The peak covers the whole run, including both tabs and all the scrolls.
        bench::figure(out, QStringLiteral("%1, peak memory").arg(mode), double(peakMemoryMb()), 0, QStringLiteral("MB"));
    } catch (const fb::Error &e) {
        QTextStream(stderr) << "large_year: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
