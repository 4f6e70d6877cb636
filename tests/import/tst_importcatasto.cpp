// "Importazione dati Agenzia del Territorio-TARSU" on a real database: a file loaded and counted,
// the checks' warnings, one load at a time, Stop, and the keyboard.
#include "support/testdb.h"

#include "data/tdm.h"
#include "import/cadastreload.h"
#include "import/dlgimportcatasto.h"
#include "ui/captionbar.h"
#include "ui/longjob.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The archive before each case: one unit with one holder, the generators past them.
const QStringList setup = {
    "insert into UIU (ID_UIU, CATEGORIA, ID_IMMOBILE) values (1, 'A02', 99)",
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME, NOME) values (1, 1, 'VECCHIO', 'PIETRO')",
    "SET GENERATOR GEN_UIU_ID TO 1",
    "SET GENERATOR GEN_INTESTATI_ID TO 1",
};
// The number of UIU rows inserted by setup.
constexpr int UnitsBefore = 1;

// A supply of `units` units, four lines each: the unit, an identifier, an address, a holder.
QByteArray supply(int units, const QByteArray &code = "M999")
{
    // Only each unit line carries code; the other three lines always use M999. Identifiers run
    // from 5000001, and the apostrophes in D'ANGELO and VIA DELL'ACQUASANTA are matched in loads
    // with doubled quotes.
    QByteArray out;
    for (int u = 1; u <= units; ++u) {
        const QByteArray id = QByteArray::number(5000000 + u), n = QByteArray::number(u);
        out += code + "||" + id + "|F|1|A03|2|80|5,0||512,30|||||A|" + n + "||T||||\r\n";
        out += "M999||" + id + "|F|2||3|" + n + "||1||\r\n";
        out += "M999||" + id + "|F|3|1|VIA|VIA DELL'ACQUASANTA|00012|" + n + "|||1||||16099|\r\n";
        out += "M999||" + id + "|F|5|" + QByteArray::number(7000000 + u) + "|D'ANGELO|ROSA|F|01021960|M999|DNGRSO60B41M999X|\r\n";
    }
    return out;
}
// Must match the four lines supply writes per unit: 5000 units make 20000 lines.
constexpr int LinesPerUnit = 4;

// Each instance has its own database with ENTI row 1 carrying the given code and the rows of
// setup, then a data module and the dialog on it, with prompter and desktop scripted.
struct Station {
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TdlgImportCatasto> dlg;

    explicit Station(const QString &enteCode = QStringLiteral("M999"))
    {
        testdb::execute(testdb::embedded(db.path()),
                        QStringLiteral("insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, '%1')").arg(enteCode));
        // Each statement is run by its own call.
        for (const QString &s : setup)
            testdb::execute(testdb::embedded(db.path()), s);
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->connectDatabase(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
        dm->OpenWorkingData();
        dm->OpenCadastre();   // as the main window opens the dialog
        dlg = std::make_unique<TdlgImportCatasto>(dm.get());
    }

    QString file(const QByteArray &content, const QString &name = QStringLiteral("catasto.txt"))
    {
        const QString path = folder.filePath(name);
        QFile f(path);
        // A failed open or a short write ends the test run, instead of loading a file shorter than
        // intended.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // The file chosen as a user does: the button beside its name.
    void choose(const QString &path)
    {
        // The scripted desktop gives path as the answer to the next file request, and the click on
        // bFile makes that request as a user's click would.
        desktop.answerNext(path);
        QTest::mouseClick(dlg->bFile, Qt::LeftButton);
    }
    int stored(const QString &sql) const
    {
        // A separate attachment, so only committed rows are counted.
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        return testdb::scalar(c, sql).toInt();
    }
    int units() const { return stored(QStringLiteral("select count(*) from UIU")); }
    // every row of the archive carries the key of a unit
    int orphans() const
    {
        // Adds up the IDENTIF, INDIRIZZI and INTESTATI rows whose ID_UIU matches no UIU row; 0
        // means every row is tied to a unit.
        return stored(QStringLiteral(
            "select (select count(*) from IDENTIF i where not exists (select 1 from UIU u where u.ID_UIU = i.ID_UIU)) + "
            "(select count(*) from INDIRIZZI i where not exists (select 1 from UIU u where u.ID_UIU = i.ID_UIU)) + "
            "(select count(*) from INTESTATI i where not exists (select 1 from UIU u where u.ID_UIU = i.ID_UIU)) "
            "from RDB$DATABASE"));
    }
    QStringList messages() const
    {
        QStringList out;
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
};

// Group 1 is the line reached, group 2 the total number of lines.
const QRegularExpression writing(QStringLiteral("^Lettura (\\d+) di (\\d+)$"));

}  // namespace

class TestImportCatasto : public QObject {
    Q_OBJECT

private slots:
    void controls();
    void loads_data();
    void loads();
    void checksAreTold_data();
    void checksAreTold();
    void onlyStopActsDuringALoad_data();
    void onlyStopActsDuringALoad();
    void keyboard();
};

void TestImportCatasto::controls()
{
    Station s;
    TdlgImportCatasto *d = s.dlg.get();
    QCOMPARE(d->windowTitle(), QStringLiteral("Importazione dati Agenzia del Territorio-TARSU"));
    QVERIFY(d->xFile->isReadOnly());
    QCOMPARE(d->svuota->text().remove(u'&'), QStringLiteral("Svuota l'archivio catasto prima dell'importazione"));
    QCOMPARE(d->bProcedi->text().remove(u'&'), QStringLiteral("Procedi...."));
    QVERIFY(!d->svuota->isChecked());
    QVERIFY(!d->aStop->isEnabled());
    QVERIFY(d->contatore->isHidden());
    QVERIFY(d->contatore->font().bold());
    QCOMPARE(d->contatore->font().family(), QStringLiteral("Courier New"));

    // the button beside the file: the open dialog without a type filter; a cancel keeps the name
    s.choose(QStringLiteral("/dati/catasto 2010.txt"));
    QCOMPARE(d->xFile->text(), QStringLiteral("/dati/catasto 2010.txt"));
    QTest::mouseClick(d->bFile, Qt::LeftButton);   // nothing chosen
    QCOMPARE(d->xFile->text(), QStringLiteral("/dati/catasto 2010.txt"));
    // One request per click; the first is an open-file request with no type filter as argument 2,
    // and the second starts in /dati, the folder of the file chosen before it.
    QCOMPARE(s.desktop.requests.size(), 2);
    QCOMPARE(s.desktop.requests[0].kind, QStringLiteral("openFile"));
    QCOMPARE(s.desktop.requests[0].args.value(2), QString());
    QCOMPARE(s.desktop.requests[1].args.value(1), QStringLiteral("/dati"));   // opens where the last one was
}

void TestImportCatasto::loads_data()
{
    QTest::addColumn<bool>("emptyFirst");
    QTest::newRow("added to the archive") << false;
    QTest::newRow("the archive emptied first") << true;
}

void TestImportCatasto::loads()
{
    QFETCH(bool, emptyFirst);
    constexpr int Units = 3;
    Station s;
    TdlgImportCatasto *d = s.dlg.get();
    d->show();
    s.choose(s.file(supply(Units)));
    d->svuota->setChecked(emptyFirst);
    QTest::mouseClick(d->bProcedi, Qt::LeftButton);

    // no question before the emptying; the loader's closing information alone
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.prompter.shown[0].icon, PromptMessage::Icon::Information);
    // Three new units, plus the old one unless the archive was emptied.
    const int units = Units + (emptyFirst ? 0 : UnitsBefore);
    QCOMPARE(s.units(), units);
    QCOMPARE(s.stored(QStringLiteral("select count(*) from IDENTIF")), Units);
    // Doubled quotes in the SQL match the single apostrophes written by supply.
    QCOMPARE(s.stored(QStringLiteral("select count(*) from INDIRIZZI where DENOMINAZIONE = 'VIA DELL''ACQUASANTA'")),
             Units);
    QCOMPARE(s.stored(QStringLiteral("select count(*) from INTESTATI where COGNOME = 'D''ANGELO'")), Units);
    QCOMPARE(s.stored(QStringLiteral("select count(*) from INTESTATI where COGNOME = 'VECCHIO'")), emptyFirst ? 0 : 1);
    QCOMPARE(s.orphans(), 0);
    if (emptyFirst)   // numbered from 1 again
        QCOMPARE(s.stored(QStringLiteral("select min(ID_UIU) from UIU")), 1);
    // the window as it was, the progress line gone
    QVERIFY(d->contatore->isHidden());
    QVERIFY(d->isVisible());
    QVERIFY(d->bProcedi->isEnabled() && d->bFile->isEnabled() && d->svuota->isEnabled());
    QVERIFY(!d->aStop->isEnabled());
    QVERIFY(!QGuiApplication::overrideCursor());

    // and the next file is added to what this one left
    s.prompter.clear();
    d->svuota->setChecked(false);
    s.choose(s.file(supply(2), QStringLiteral("altro.txt")));
    QTest::mouseClick(d->bProcedi, Qt::LeftButton);
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.units(), units + 2);
    QCOMPARE(s.orphans(), 0);
}

void TestImportCatasto::checksAreTold_data()
{
    QTest::addColumn<QString>("enteCode");
    // Empty content gives a path to nessuno.txt, which is never written; chosen false leaves the
    // file name as the dialog opened it.
    QTest::addColumn<QByteArray>("content");   // empty: no file of that name
    QTest::addColumn<bool>("chosen");          // a file chosen at all
    QTest::addColumn<QString>("message");
    const QByteArray good = supply(2);
    QTest::newRow("a municipality code of 3 characters") << "M99" << good << true << cadastre::EnteCodeText;
    QTest::newRow("no file chosen") << "M999" << good << false << cadastre::NoFileText;
    QTest::newRow("a file that is not there") << "M999" << QByteArray() << true << cadastre::NoFileText;
    // Only the first line of a one-unit supply, its line end included.
    QTest::newRow("a single line") << "M999" << supply(1).left(supply(1).indexOf('\n') + 1) << true
                                   << cadastre::NoDataText;
    // Only the unit lines carry "m999", and the first line of the file is a unit line.
    QTest::newRow("the code in another letter case") << "M999" << supply(2, "m999") << true << cadastre::OtherEnteText;
}

void TestImportCatasto::checksAreTold()
{
    QFETCH(QString, enteCode);
    QFETCH(QByteArray, content);
    QFETCH(bool, chosen);
    QFETCH(QString, message);
    Station s(enteCode);
    TdlgImportCatasto *d = s.dlg.get();
    d->show();
    if (chosen)
        s.choose(content.isEmpty() ? s.folder.filePath(QStringLiteral("nessuno.txt")) : s.file(content));
    // Emptying is ticked, so the unchanged unit, holder and generator prove that the checks run
    // before any emptying.
    d->svuota->setChecked(true);   // nothing is emptied either
    QTest::mouseClick(d->bProcedi, Qt::LeftButton);

    QCOMPARE(s.messages(), QStringList{message});
    QCOMPARE(s.prompter.shown[0].icon, PromptMessage::Icon::Warning);
    QCOMPARE(s.units(), UnitsBefore);
    QCOMPARE(s.stored(QStringLiteral("select count(*) from INTESTATI")), 1);
    QCOMPARE(s.stored(QStringLiteral("select gen_id(GEN_UIU_ID, 0) from RDB$DATABASE")), 1);
    QVERIFY(d->contatore->isHidden());
    QVERIFY(d->isVisible());
    QVERIFY(d->bProcedi->isEnabled());
}

void TestImportCatasto::onlyStopActsDuringALoad_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stops");
    for (const char *c : {"Procedi....", "Enter on Procedi....", "Procedi.... called", "file button", "Ctrl+O",
                          "Svuota", "Chiudi", "close box", "close"})
        QTest::newRow(c) << QString::fromLatin1(c) << false;
    QTest::newRow("Esc stops") << QStringLiteral("Esc") << true;
    QTest::newRow("Stop button") << QStringLiteral("Stop button") << true;
}

// For each command, a load of 5000 units is started with emptying ticked; the command is given
// once while the load is writing, and then only Esc and the Stop button must stop it.
void TestImportCatasto::onlyStopActsDuringALoad()
{
    QFETCH(QString, command);
    QFETCH(bool, stops);
    constexpr int Units = 5000;   // long enough for the load to let events through while it writes
    constexpr int Lines = Units * LinesPerUnit;
    Station s;
    TdlgImportCatasto *d = s.dlg.get();
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    const QString path = s.file(supply(Units));
    s.choose(path);
    d->svuota->setChecked(true);   // a stop must bring the old archive back
    d->bProcedi->setFocus();
    // A second file name is made ready: had any command opened the file dialog during the load, it
    // would have received this name, which the count of one request and the unchanged xFile below
    // would show.
    s.desktop.answerNext(QStringLiteral("/altro/file.txt"));

    // the command once the writing has begun, as the counter shows it
    bool sawReading = false, acted = false, stopShown = false;
    QString counterText;
    QTimer watch;
    watch.setInterval(0);
    // An interval of 0 fires whenever the running load lets events through; acted makes the
    // command run only once.
    connect(&watch, &QTimer::timeout, d, [&] {
        if (acted)
            return;
        const QString text = d->contatore->isVisible() ? d->contatore->text() : QString();
        // The counter's text during the counting phase, recorded to show that the counting came
        // first.
        sawReading = sawReading || text == QString::fromUtf8(cadastre::ReadingText);
        const QRegularExpressionMatch m = writing.match(text);
        // Waits until a line of the writing has been reached and the long job is still running.
        if (!m.hasMatch() || m.captured(1).toInt() == 0 || !LongJob::isRunning(d))
            return;
        acted = true;
        watch.stop();
        counterText = text;
        // Read at the moment of the command: Stop must be visible and its action enabled while the
        // load writes.
        stopShown = d->bStop->isVisible() && d->aStop->isEnabled();
        if (command == QLatin1String("Procedi...."))
            QTest::mouseClick(d->bProcedi, Qt::LeftButton);
        else if (command == QLatin1String("Enter on Procedi...."))
            QTest::keyClick(d->bProcedi, Qt::Key_Return);
        else if (command == QLatin1String("Procedi.... called"))
            d->procedi();
        else if (command == QLatin1String("file button"))
            QTest::mouseClick(d->bFile, Qt::LeftButton);
        else if (command == QLatin1String("Ctrl+O"))
            QTest::keyClick(d, Qt::Key_O, Qt::ControlModifier);
        else if (command == QLatin1String("Svuota"))
            QTest::mouseClick(d->svuota, Qt::LeftButton);
        else if (command == QLatin1String("Chiudi"))
            QTest::mouseClick(d->bChiudi, Qt::LeftButton);
        else if (command == QLatin1String("close box"))
            QTest::mouseClick(d->captionBar()->closeButton, Qt::LeftButton);
        else if (command == QLatin1String("close"))
            d->close();
        else if (command == QLatin1String("Esc"))
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
        else if (command == QLatin1String("Stop button"))
            QTest::mouseClick(d->bStop, Qt::LeftButton);
    });
    watch.start();
    // The click returns only once the load has finished; the timer fires inside it while the load
    // lets events through.
    QTest::mouseClick(d->bProcedi, Qt::LeftButton);
    watch.stop();

    QVERIFY(sawReading);   // the lines counted first
    QVERIFY2(acted, "the load never let events through while it wrote");
    // The total shown must be every line of the file: 5000 units times 4.
    QCOMPARE(writing.match(counterText).captured(2).toInt(), Lines);
    QVERIFY(stopShown);
    QVERIFY(d->isVisible());
    QCOMPARE(s.prompter.shown.size(), 1);   // one load, one message
    if (stops) {
        QCOMPARE(s.prompter.shown[0].icon, PromptMessage::Icon::Warning);
        QCOMPARE(s.messages().first(), QString::fromUtf8(cadastre::StoppedText));
        // the old archive back, its numbering too
        QCOMPARE(s.units(), UnitsBefore);
        QCOMPARE(s.stored(QStringLiteral("select count(*) from INTESTATI where COGNOME = 'VECCHIO'")), 1);
        QCOMPARE(s.stored(QStringLiteral("select gen_id(GEN_UIU_ID, 0) from RDB$DATABASE")), 1);
    } else {
        QCOMPARE(s.prompter.shown[0].icon, PromptMessage::Icon::Information);
        // The emptied archive holds only the 5000 units loaded, the old unit gone.
        QCOMPARE(s.units(), Units);
        // The click on Svuota during the load did not change the tick.
        QVERIFY(d->svuota->isChecked());
    }
    QCOMPARE(s.desktop.requests.size(), 1);   // the file chosen before, no other
    QCOMPARE(d->xFile->text(), path);

    // afterwards the window is as it was
    QVERIFY(d->contatore->isHidden());
    QVERIFY(!d->aStop->isEnabled());
    QVERIFY(d->bProcedi->isEnabled() && d->bFile->isEnabled() && d->svuota->isEnabled());
    QVERIFY(!QGuiApplication::overrideCursor());
    // Once the load is over, Esc closes the window again.
    QTest::keyClick(d, Qt::Key_Escape);
    QVERIFY(!d->isVisible());
}

void TestImportCatasto::keyboard()
{
    Station s;
    TdlgImportCatasto *d = s.dlg.get();
    d->show();
    QVERIFY(QTest::qWaitForWindowActive(d));
    d->xFile->setFocus();
    // every control in turn with Tab; Stop, off while nothing runs, is passed over
    QList<QWidget *> visited{QApplication::focusWidget()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, (QList<QWidget *>{d->xFile, d->bFile, d->svuota, d->bProcedi, d->bChiudi}));

    // the file with its shortcut, the tick with Space
    s.desktop.answerNext(s.file(supply(2)));
    QSignalSpy chosen(d->bFile, &QToolButton::clicked);
    // Ctrl+O in the file name clicks bFile, perhaps after a delay, so the spy waits if the click
    // has not happened yet.
    QTest::keyClick(d->xFile, Qt::Key_O, Qt::ControlModifier);   // pressed as by a click, a moment later
    QVERIFY(chosen.count() == 1 || chosen.wait());
    QCOMPARE(d->xFile->text(), s.folder.filePath(QStringLiteral("catasto.txt")));
    d->svuota->setFocus();
    QTest::keyClick(d->svuota, Qt::Key_Space);
    QVERIFY(d->svuota->isChecked());
    // Enter on the focused button
    d->bProcedi->setFocus();
    QSignalSpy pressed(d->bProcedi, &QPushButton::clicked);
    QTest::keyClick(d->bProcedi, Qt::Key_Return);
    // Return on the button may click it after a delay; the load then runs, and with emptying
    // ticked only the 2 new units remain.
    QVERIFY(pressed.count() == 1 || pressed.wait());
    QCOMPARE(s.prompter.shown.size(), 1);
    QCOMPARE(s.units(), 2);
    QCOMPARE(QApplication::focusWidget(), d->bProcedi);   // the focus back where it was
    // Esc closes
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
}

QTEST_MAIN(TestImportCatasto)
#include "tst_importcatasto.moc"
