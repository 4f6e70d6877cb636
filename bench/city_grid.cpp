// The workspace on a city's year (city_year populate makes it, year 2010): how soon each tab
// shows its first rows, a sort by a column header, the search, a scroll to the end of a tab,
// records opened and closed, and the peak memory of all of it; then, in a process of its own,
// the export of the whole year to .xls.
//   city_grid grid DATABASE
//   city_grid export DATABASE FOLDER
#include "benchinfo.h"
#include "workspace.h"
#include "yearsetup.h"

#include "core/progress.h"
#include "core/rolltabs.h"
#include "roll/dlgannualita.h"
#include "roll/supplyfile.h"
#include "roll/xlsexport.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>
#include <QTest>
#include <QTextStream>

namespace {

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// Until the window has drawn what changed.
void settle(TdlgAnnualita &ws)
{
    ws.grid->viewport()->repaint();
    QApplication::processEvents();
}

struct NoProgress : Progress {
    void setMaximum(int) override {}
    void setValue(int) override {}
    void reset() override {}
    bool stopRequested() override { return false; }
};

int grid(bench::YearSetup &s, QTextStream &out)
{
    Tdm &dm = s.dm;
    dm.OpenWorkingData();
    dm.IBttANNUALITA->locate(QStringLiteral("ANNO"), 2010);
    bench::Workspace workspace(dm);
    TdlgAnnualita &ws = workspace.window;
    Dataset *roll = dm.IBttRUOLO;
    const QStringList captions = rolltabs::tabCaptions();

    // 1. every tab, its first rows on screen (goal 0.3 s; 0.1 s where an index holds the order)
    //    then the year's figures in the status bar, counted once the rows are drawn
    for (int t = 0; t < captions.size(); ++t) {
        QElapsedTimer timer;
        timer.start();
        ws.applyTab(t);
        ws.grid->viewport()->repaint();
        bench::figure(out, QStringLiteral("first rows, tab %1").arg(captions[t]), seconds(timer), 3, QStringLiteral("s"),
                      QStringLiteral("%1 keys read").arg(roll->recordCount()));
        timer.restart();
        QApplication::processEvents();
        if (t == 0)
            bench::figure(out, QStringLiteral("the year's figures after them"), seconds(timer), 3, QStringLiteral("s"));
    }

    // 2. sorting "Tutti" by a column header (goal 1 s)
    const int all = 8;
    const struct {
        int column;
        Qt::SortOrder order;
        const char *label;
    } sorts[] = {{1, Qt::AscendingOrder, "Cognome ascending"},
                 {1, Qt::DescendingOrder, "Cognome descending"},
                 {2, Qt::AscendingOrder, "Nome ascending"},
                 {4, Qt::DescendingOrder, "Comune descending"}};
    for (const auto &sort : sorts) {
        ws.applyTab(all);
        settle(ws);
        QElapsedTimer timer;
        timer.start();
        ws.grid->sortByColumn(sort.column, sort.order);
        settle(ws);
        bench::figure(out, QStringLiteral("sort by header, tab Tutti, %1").arg(QLatin1String(sort.label)), seconds(timer), 3,
                      QStringLiteral("s"), QStringLiteral("first: %1").arg(ws.grid->model()->index(0, sort.column).data().toString()));
    }

    // 3. the search (goal 0.5 s): a common surname with a name, and the last surname of a tab
    //    in its order, whose keys must all be read before it
    const auto search = [&](int tab, const QString &surname, const QString &name, const QString &label) {
        ws.applyTab(tab);
        settle(ws);
        ws.cCognome->setText(surname);
        ws.cNome->setText(name);
        ws.cPersonaNonFisica->setChecked(false);
        QElapsedTimer timer;
        timer.start();
        ws.cerca();
        settle(ws);
        bench::figure(out, QStringLiteral("search, %1").arg(label), seconds(timer), 3, QStringLiteral("s"),
                      QStringLiteral("row %1 of %2 keys read").arg(roll->currentIndex() + 1).arg(roll->recordCount()));
    };
    search(all, QStringLiteral("ROSSI"), QStringLiteral("MARIA"), QStringLiteral("tab Tutti, ROSSI MARIA"));
    const QString lastOfAD = dm.readValue(QStringLiteral("select max(OCC_COGNOME) from RUOLO where ANNUALITA_ID = %1 "
                                                         "and OCC_COGNOME >= 'A' and OCC_COGNOME < 'E'")
                                              .arg(s.year.id))
                                 .toString();
    search(1, lastOfAD, QString(), QStringLiteral("tab A-D, its last surname (%1)").arg(lastOfAD));
    search(all, QStringLiteral("NESSUNO"), QString(), QStringLiteral("tab Tutti, a surname not there"));
    dm.ShowInfo(QString());   // (the prompter answers every message)

    // 4. to the end of "Tutti" and of "A-D" with Ctrl+End, as a user would
    for (int tab : {all, 1}) {
        ws.applyTab(tab);
        settle(ws);
        ws.grid->setFocus();
        QElapsedTimer timer;
        timer.start();
        int presses = 0;
        do {
            QTest::keyClick(ws.grid, Qt::Key_End, Qt::ControlModifier);
            settle(ws);
            ++presses;
        } while (roll->canFetchMore() || roll->currentIndex() != roll->recordCount() - 1);
        bench::figure(out, QStringLiteral("to the end with Ctrl+End, tab %1").arg(captions[tab]), seconds(timer), 3,
                      QStringLiteral("s"), QStringLiteral("%1 presses, %2 keys").arg(presses).arg(roll->recordCount()));
        timer.restart();
        QTest::keyClick(ws.grid, Qt::Key_Home, Qt::ControlModifier);
        settle(ws);
        bench::figure(out, QStringLiteral("back to the top with Ctrl+Home, tab %1").arg(captions[tab]), seconds(timer), 3,
                      QStringLiteral("s"));
    }

    // 5. the check for incomplete records before the supply ("Verifica")
    {
        QElapsedTimer timer;
        timer.start();
        const bool none = supply::noIncompleteRecords(dm, s.year);
        bench::figure(out, QStringLiteral("check for incomplete records"), seconds(timer), 3, QStringLiteral("s"),
                      none ? QStringLiteral("none") : QStringLiteral("some found"));
    }

    // 6. records opened and closed all over the tab (the editor's read and release)
    QRandomGenerator random(2010);
    QElapsedTimer timer;
    timer.start();
    const int opened = 500;
    for (int i = 0; i < opened; ++i) {
        roll->moveTo(int(random.bounded(roll->recordCount())));
        roll->edit();
        roll->cancel();
        if (i % 50 == 0)
            settle(ws);
    }
    bench::figure(out, QStringLiteral("records opened and closed at random rows"), seconds(timer) * 1000 / opened, 2,
                  QStringLiteral("ms each"), QStringLiteral("%1 records").arg(opened));

    bench::figure(out, QStringLiteral("peak memory, all of the above"), bench::peakResidentMb(), 1, QStringLiteral("MB"),
                  QStringLiteral("goal: under 300 MB"));
    return 0;
}

int exportYear(bench::YearSetup &s, const QString &folder, QTextStream &out)
{
    NoProgress progress;
    QElapsedTimer timer;
    timer.start();
    const xlsexport::Outcome o = xlsexport::exportTab(s.dm, s.year, 8, folder, &progress);
    const double t = seconds(timer);
    if (o.kind != xlsexport::Outcome::Kind::Written)
        throw fb::Error::client(QStringLiteral("export not written: %1").arg(o.error));
    bench::figure(out, QStringLiteral("export to .xls, tab Tutti"), t, 2, QStringLiteral("s"),
                  QStringLiteral("%1 records, %2 sheets, %3 MB").arg(o.records).arg(o.sheets).arg(QFileInfo(o.file).size() / 1048576));
    bench::figure(out, QStringLiteral("export to .xls, per 100,000 records"), t * 100000 / std::max(1, o.records), 3,
                  QStringLiteral("s"));
    bench::figure(out, QStringLiteral("export to .xls, peak memory"), bench::peakResidentMb(), 1, QStringLiteral("MB"));
    QFile::remove(o.file);
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    QTextStream out(stdout), err(stderr);
    const bool ok = (a.value(1) == QLatin1String("grid") && a.size() == 3) ||
                    (a.value(1) == QLatin1String("export") && a.size() == 4);
    if (!ok) {
        err << "usage: city_grid grid DATABASE | city_grid export DATABASE FOLDER" << Qt::endl;
        return 2;
    }
    int rc = 0;
    try {
        bench::YearSetup s(a[2], "city_year");
        out << bench::conditions(a[2], QStringLiteral("SYSDBA"), QString()) << ", "
            << s.dm.readValue(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = %1").arg(s.year.id)).toInt()
            << " records" << Qt::endl;
        rc = a[1] == QLatin1String("grid") ? grid(s, out) : exportYear(s, a[3], out);
    } catch (const fb::Error &e) {
        err << "city_grid: " << e.message() << Qt::endl;
        rc = 1;
    }
    fb::shutdown();
    return rc;
}
