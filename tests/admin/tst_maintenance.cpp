// Backup and restore in the control panel, on real databases: embedded, through the private
// server with the files renamed in place, and through it as a server elsewhere (safety backup
// first). A round trip brings every table back; a second attachment refuses the restore; a
// truncated backup leaves the database intact and usable; the service's lines reach the log
// while it runs.
#include "support/testdb.h"

#include "admin/frmadmin.h"
#include "admin/maintenancepage.h"
#include "data/dbmaintenance.h"
#include "data/session.h"
#include "data/tdm.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// How the workstation reaches the database, and so how the restore goes.
enum class Way { Embedded, ServerSwap, SafetyBackup };

// A freshly made database opened through a Tdm whose settings live in its own temporary folder,
// with scripted prompts and desktop. Members are destroyed in reverse order, so dm goes before the
// prompter and desktop it was handed and before the database file and folder.
struct Workstation {
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    Way way;

    explicit Workstation(Way w) : way(w)
    {
        // Built in the body rather than the initializer list, once folder, prompter and desktop
        // exist; the folder path gets a trailing slash.
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->setWriteSettingsOnExit(false);
        Session session(*dm);
        // Embedded logs in as SYSDBA with a throwaway password, while both server ways (ServerSwap
        // and SafetyBackup) log in remotely with the test server's real SYSDBA password.
        const Session::Outcome o =
            way == Way::Embedded
                ? session.open(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")})
                : session.open(ConnectionSettings::remote(testdb::server(), db.path()),
                               {QStringLiteral("SYSDBA"), testdb::sysdbaPassword()});
        // qFatal ends the whole run, not just this test: a workstation that could not log in would
        // make every later check meaningless.
        if (o != Session::Outcome::Connected)
            qFatal("login: %s", qPrintable(session.message()));
        // Cleared after login so every test starts with no remembered backup; roundTrip then
        // checks that a backup writes the chosen path back here.
        dm->ini().dbPathBck.clear();
    }
    // Serves both as the test's branch flag (set means "call the data layer directly") and as the
    // argument to maintenance::restore; nullopt leaves the choice of way to restore itself.
    std::optional<maintenance::RestoreWay> restoreWay() const
    {
        if (way == Way::SafetyBackup)   // the private server is this machine's: pretend it is not
            return maintenance::RestoreWay::SafetyBackup;
        return std::nullopt;
    }
    // Backup files go in the database's own folder: for a database in folder D,
    // backupPath("copia.fbk") gives D/copia.fbk.
    QString backupPath(const QString &name) const { return QFileInfo(db.path()).absolutePath() + QLatin1Char('/') + name; }
};

// Every user table: its row count and a digest of its rows in a fixed order. The access
// register is left out: every attachment writes into it.
QMap<QString, QString> tableDigests(Tdm &dm)
{
    // User base tables only: system flag 0 excludes system relations and a null view BLR excludes
    // views; the names come back sorted.
    QStringList tables;
    dm.forEachRow(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 "
                                 "and RDB$VIEW_BLR is null order by 1"),
                  {}, [&](const fb::Statement &row) {
                      tables << row.value(0).toString();
                      return true;
                  });
    QMap<QString, QString> out;
    for (const QString &table : std::as_const(tables)) {
        if (table == QLatin1String("SYS_LOG"))
            continue;
        QStringList rows;
        dm.forEachRow(QStringLiteral("select * from %1").arg(table), {}, [&](const fb::Statement &row) {
            QStringList cells;
            for (int i = 0; i < row.columnCount(); ++i) {
                const QVariant v = row.value(i);
                // Each cell becomes text: null as "<null>", byte arrays as hex so binary values
                // compare exactly, everything else through toString; the cells of a row are joined
                // with '|'.
                cells << (v.isNull() ? QStringLiteral("<null>")
                                     : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                           : v.toString());
            }
            rows << cells.join(QLatin1Char('|'));
            return true;
        });
        // "select *" has no order by, so the rows are sorted here to make the digest independent
        // of the order the engine returns them in.
        rows.sort();
        // Each value reads "count digest", e.g. "8000 " followed by 40 hex digits; roundTrip takes
        // the count back out with section(' ', 0, 0).
        out[table] = QString::number(rows.size()) + QLatin1Char(' ') +
                     QString::fromLatin1(QCryptographicHash::hash(rows.join(QLatin1Char('\n')).toUtf8(),
                                                                  QCryptographicHash::Sha1)
                                             .toHex());
    }
    return out;
}

// What the restore must undo: a changed, an added and a removed row.
void changeData(Tdm &dm)
{
    dm.execute(QStringLiteral("update ENTI set ENTE_DENOMINAZIONE_1 = 'Cambiato' where ENTE_ID = 1"));
    dm.execute(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (gen_id(GEN_ANNUALITA_ID, 1), 2031)"));
    // Exactly one row must go; on failure QCOMPARE returns from this helper only, and the caller
    // goes on.
    QCOMPARE(dm.execute(QStringLiteral("delete from COMUNI where CODICE = (select min(CODICE) from COMUNI)")), 1);
    // Committed so that the change is what the digests, the other attachments and the restore see.
    dm.commit();
}

// Cuts the file in place to half its size, e.g. 2 000 000 bytes become 1 000 000, so the backup is
// present but incomplete.
void truncateToHalf(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.resize(f.size() / 2));
}

// Gives an empty string when nothing was shown, so a comparison fails instead of reading past the
// end of the list.
QString lastText(const ScriptedPrompter &p) { return p.shown.isEmpty() ? QString() : p.shown.last().text; }

}  // namespace

class TestMaintenance : public QObject {
    Q_OBJECT

private slots:
    void proposedFile_data();
    void proposedFile();
    void pageShowsSettings();

    void roundTrip_data();
    void roundTrip();
    void logFollowsServiceWhileItRuns();
    void secondAttachmentRefusesRestore();
    void truncatedBackupLeavesDatabase_data();
    void truncatedBackupLeavesDatabase();
    void embeddedRestoreOntoServedFileRefused();
    void backupAsksWhenOthersConnected();
    void backupOverAnExistingFile();

private:
    // Fills the "way" column shared by roundTrip and truncatedBackupLeavesDatabase.
    static void addWays();
};

void TestMaintenance::addWays()
{
    // Stored as int and cast back with Way(way) in each test.
    QTest::addColumn<int>("way");
    QTest::newRow("embedded") << int(Way::Embedded);
    // Without a test server, only the embedded row runs.
    if (testdb::hasServer()) {
        // the way that swaps a file under the server last: a database file made right after may
        // take the inode of the file the server is still letting go of, and the server then
        // refuses to open it for a moment
        QTest::newRow("server elsewhere, safety backup") << int(Way::SafetyBackup);
        QTest::newRow("server, renamed in place") << int(Way::ServerSwap);
    }
}

void TestMaintenance::proposedFile_data()
{
    QTest::addColumn<QString>("dbPathBck");
    QTest::addColumn<QString>("dbPath");
    QTest::addColumn<QString>("proposed");
    // Only the extension's last letter becomes 'k': "korvalen.fdb" gives ".fdk" and "KORVALEN.FDB"
    // gives ".FDk"; backslashes are kept; a remembered backup path is proposed unchanged.
    QTest::newRow("no backup yet: .fdb becomes .fdk") << "" << "/srv/db/korvalen.fdb" << "/srv/db/korvalen.fdk";
    QTest::newRow("windows path on a server") << "" << "C:\\dati\\KORVALEN.FDB" << "C:\\dati\\KORVALEN.FDk";
    QTest::newRow("last backup") << "/bck/ieri.fbk" << "/srv/db/korvalen.fdb" << "/bck/ieri.fbk";
}

void TestMaintenance::proposedFile()
{
    QFETCH(QString, dbPathBck);
    QFETCH(QString, dbPath);
    QFETCH(QString, proposed);
    QCOMPARE(maintenance::proposedBackupFile(dbPathBck, dbPath), proposed);
}

void TestMaintenance::pageShowsSettings()
{
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    // No login here: the page is filled from the settings alone.
    Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    dm.ini().server = QStringLiteral("fbserver");
    dm.ini().dbPath = QStringLiteral("/srv/db/korvalen.fdb");
    dm.ini().dbPathBck.clear();
    for (const bool restore : {false, true}) {
        // a local connection names no server: its engine is the program's own
        dm.ini().dbConnection = 0;
        // A temporary page, destroyed at the end of the statement, just to read the local label.
        QCOMPARE(TMaintenancePage(&dm, restore).backupServer->text(), QStringLiteral("localhost (connessione locale)"));
        dm.ini().dbConnection = 1;
        TMaintenancePage page(&dm, restore);
        QCOMPARE(page.backupServer->text(), QStringLiteral("fbserver"));
        QCOMPARE(page.restoreServer->text(), QStringLiteral("fbserver"));
        // With dbPathBck empty, both file fields propose the .fdk beside dbPath.
        QCOMPARE(page.backupFile->text(), QStringLiteral("/srv/db/korvalen.fdk"));
        QCOMPARE(page.restoreFile->text(), QStringLiteral("/srv/db/korvalen.fdk"));
        QVERIFY(page.backupLog->toPlainText().isEmpty() && page.restoreLog->toPlainText().isEmpty());
        // Widgets report isVisible only after show; the restore flag chooses which of the two
        // sub-pages is the one shown.
        page.show();
        QCOMPARE(page.restorePage->isVisible(), restore);
        QCOMPARE(page.backupPage->isVisible(), !restore);
    }
}

void TestMaintenance::roundTrip_data() { addWays(); }

void TestMaintenance::roundTrip()
{
    QFETCH(int, way);
    Workstation ws{Way(way)};
    Tdm &dm = *ws.dm;
    const QMap<QString, QString> before = tableDigests(dm);
    // Sanity check, using the count part of the digest, that the fresh database holds real data,
    // so the digest comparison below means something.
    QVERIFY(before.value(QStringLiteral("COMUNI")).section(QLatin1Char(' '), 0, 0).toInt() > 7800);
    const QString file = ws.backupPath(QStringLiteral("copia.fbk"));

    TfrmAdmin backupPanel(&dm, TfrmAdmin::Page::Backup);
    backupPanel.maintenancePage->backupFile->setText(file);
    // The backup runs to completion inside this call; its result prompt is already there on the
    // next line.
    backupPanel.maintenancePage->startBackup();
    // One prompt, the success message: with no other attachment there is no question first.
    QCOMPARE(ws.prompter.shown.size(), 1);
    // a local connection's backup is this machine's own
    const QString server = dm.ini().dbConnection == 0 ? QStringLiteral("localhost") : dm.ini().server;
    // Messages use '\r' as line break and name the file as server:path.
    QCOMPARE(lastText(ws.prompter), QStringLiteral("Salvataggio terminato con successo in:\r%1:%2").arg(server, file));
    QCOMPARE(dm.ini().dbPathBck, file);

    changeData(dm);
    // Proves the changes show in the digests, so the final equality can only come from the
    // restore.
    QVERIFY(tableDigests(dm) != before);

    ws.prompter.clear();
    // The answer is queued for the confirmation question that a restore asks first.
    ws.prompter.answerNext(Prompter::Answer::Yes);
    if (ws.restoreWay()) {
        // the page restores as the settings say; the safety-backup way is the data layer's
        const maintenance::RestoreResult r = maintenance::restore(dm, file, {}, ws.restoreWay());
        QVERIFY2(r.ok, qPrintable(r.failure));
        QVERIFY(!r.safetyBackup.isEmpty());
    } else {
        TfrmAdmin restorePanel(&dm, TfrmAdmin::Page::Restore);
        restorePanel.maintenancePage->restoreFile->setText(file);
        // Cleared so that the check further down shows the restore itself wrote the file back.
        dm.ini().dbPathBck.clear();
        restorePanel.maintenancePage->startRestore();
        // Two prompts: the confirmation question, then the result.
        QCOMPARE(ws.prompter.shown.size(), 2);
        QCOMPARE(ws.prompter.shown.first().text, QString::fromUtf8(maintenance::RestoreQuestionText));
        QCOMPARE(lastText(ws.prompter), QStringLiteral("Ripristino terminato con successo\rda:%1:%2\ra :%3")
                                            .arg(server, file, ws.db.path()));
        // The restore log shows the service's output, which names the table RUOLO.
        QVERIFY(restorePanel.maintenancePage->restoreLog->toPlainText().contains(QLatin1String("RUOLO")));
        QCOMPARE(dm.ini().dbPathBck, file);
    }
    // the working data are open again and show the restored database
    QVERIFY(dm.isConnected());
    QVERIFY(dm.IBttANNUALITA->isOpen() && dm.IBttRUOLO->isOpen() && dm.IBttEnti->isOpen());
    QCOMPARE(tableDigests(dm), before);
    // The restored database must carry page size 4096, 3000 page buffers and no reserve space.
    QCOMPARE(dm.readValue(QStringLiteral("select MON$PAGE_SIZE from MON$DATABASE")).toInt(), 4096);
    QCOMPARE(dm.readValue(QStringLiteral("select MON$PAGE_BUFFERS from MON$DATABASE")).toInt(), 3000);
    QCOMPARE(dm.readValue(QStringLiteral("select MON$RESERVE_SPACE from MON$DATABASE")).toInt(), 0);
    // nothing of the swap is left beside the database
    const QStringList beside = QDir(QFileInfo(ws.db.path()).absolutePath()).entryList(QDir::Files);
    // Names containing these markers would be leftovers of the rename swap.
    for (const QString &name : beside)
        QVERIFY2(!name.contains(QLatin1String("-ripristino")) && !name.contains(QLatin1String("-precedente")),
                 qPrintable(name));
}

void TestMaintenance::logFollowsServiceWhileItRuns()
{
    Workstation ws{Way::Embedded};
    TfrmAdmin panel(ws.dm.get(), TfrmAdmin::Page::Backup);
    panel.show();
    TMaintenancePage *page = panel.maintenancePage;
    page->backupFile->setText(ws.backupPath(QStringLiteral("log.fbk")));
    // Text put in beforehand: a log that still held it would be one line longer than the count, so
    // shownAsTheyCame also checks the log is cleared when the backup starts.
    page->backupLog->setPlainText(QStringLiteral("di prima"));
    int lines = 0, shownAsTheyCame = 0, whileDisabled = 0, withWaitCursor = 0;
    // Called for each line as it arrives; e.g. at the third line the log must hold exactly three
    // lines, the last being that line.
    page->lineShown = [&](const QString &line) {
        ++lines;
        const QStringList logged = page->backupLog->toPlainText().split(QLatin1Char('\n'));
        if (logged.size() == lines && logged.last() == line)
            ++shownAsTheyCame;
        if (!panel.isEnabled())
            ++whileDisabled;
        if (QApplication::overrideCursor())
            ++withWaitCursor;
    };
    page->startBackup();
    // More than 20 lines shows real service output came through, not a single summary.
    QVERIFY2(lines > 20, qPrintable(QString::number(lines)));
    QCOMPARE(shownAsTheyCame, lines);
    // Every line arrived while the panel was disabled and the wait cursor was set; the checks
    // after show both were undone at the end.
    QCOMPARE(whileDisabled, lines);
    QCOMPARE(withWaitCursor, lines);
    QVERIFY(page->backupLog->toPlainText().contains(QLatin1String("RUOLO")));
    QVERIFY(panel.isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

void TestMaintenance::secondAttachmentRefusesRestore()
{
    Workstation ws{Way::Embedded};
    Tdm &dm = *ws.dm;
    const QString file = ws.backupPath(QStringLiteral("copia.fbk"));
    // Backup through the data layer directly, with no prompts.
    maintenance::backup(dm, file);
    changeData(dm);
    // Digests taken after the change: a restore that did run would bring back the backup's older
    // data and break the comparisons below.
    const QMap<QString, QString> before = tableDigests(dm);

    fb::Connection other;
    // A second embedded attachment, as MROSSI, on the same file.
    other.attach(testdb::embedded(ws.db.path(), QStringLiteral("MROSSI")));

    TfrmAdmin panel(&dm, TfrmAdmin::Page::Restore);
    TMaintenancePage *page = panel.maintenancePage;
    page->restoreFile->setText(file);
    // Yes to the confirmation question; the second prompt is then the refusal.
    ws.prompter.answerNext(Prompter::Answer::Yes);
    page->startRestore();
    QCOMPARE(ws.prompter.shown.size(), 2);
    QCOMPARE(ws.prompter.shown.last().text, QString::fromUtf8(maintenance::OthersConnectedRestoreText));
    QCOMPARE(ws.prompter.shown.last().caption, QStringLiteral("ATTENZIONE"));
    QCOMPARE(int(ws.prompter.shown.last().icon), int(PromptMessage::Icon::Error));
    // Two attachments: this program's SYSDBA and MROSSI, listed in no fixed order, so MROSSI may
    // be number 1 or 2.
    QCOMPARE(page->usersCount->text(), QStringLiteral("2"));
    QStringList listed = page->usersList->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(listed.size(), 2);
    QVERIFY2(listed.contains(QStringLiteral("  1) MROSSI")) || listed.contains(QStringLiteral("  2) MROSSI")),
             qPrintable(listed.join(QLatin1Char(','))));
    // An empty restore log shows the service was never started.
    QVERIFY(page->restoreLog->toPlainText().isEmpty());
    QCOMPARE(tableDigests(dm), before);

    // the data layer refuses the same way, for the command line
    const maintenance::RestoreResult r = maintenance::restore(dm, file);
    // The data layer reports the refusal as othersConnected with the users' names, without
    // touching the connection.
    QVERIFY(!r.ok && r.othersConnected);
    QVERIFY(r.users.contains(QStringLiteral("MROSSI")));
    QVERIFY(dm.isConnected() && dm.IBttRUOLO->isOpen());
    QCOMPARE(tableDigests(dm), before);

    // once the other has gone, "Aggiorna" lists this program alone
    other.detach();
    // Lists the attachments again, as the page's "Aggiorna" does.
    page->refreshUsers();
    QCOMPARE(page->usersCount->text(), QStringLiteral("1"));
    QCOMPARE(page->usersList->toPlainText(), QStringLiteral("  1) SYSDBA"));
}

void TestMaintenance::truncatedBackupLeavesDatabase_data() { addWays(); }

void TestMaintenance::truncatedBackupLeavesDatabase()
{
    QFETCH(int, way);
    Workstation ws{Way(way)};
    Tdm &dm = *ws.dm;
    const QString file = ws.backupPath(QStringLiteral("rotta.fbk"));
    maintenance::backup(dm, file);
    // Backup, then damage it, then change the data: the state to keep is the changed one.
    truncateToHalf(file);
    changeData(dm);
    const QMap<QString, QString> before = tableDigests(dm);
    // A marker value that a failed restore must leave as it is.
    dm.ini().dbPathBck = QStringLiteral("/prima.fbk");

    QString failure;
    if (ws.restoreWay()) {
        QStringList log;
        const maintenance::RestoreResult r =
            maintenance::restore(dm, file, [&](const QString &l) { log << l; }, ws.restoreWay());
        QVERIFY(!r.ok);
        failure = r.failure;
        // The safety way makes its own backup first; the failure names that file and says the
        // database was rebuilt from it.
        QVERIFY(!r.safetyBackup.isEmpty());
        QVERIFY2(failure.contains(r.safetyBackup), qPrintable(failure));
        QVERIFY2(failure.contains(QString::fromUtf8(maintenance::RebuiltFromSafetyText)), qPrintable(failure));
    } else {
        TfrmAdmin panel(&dm, TfrmAdmin::Page::Restore);
        panel.maintenancePage->restoreFile->setText(file);
        ws.prompter.answerNext(Prompter::Answer::Yes);
        // Embedded and ServerSwap take this branch; both must report the database untouched, with
        // an error icon.
        panel.maintenancePage->startRestore();
        QCOMPARE(ws.prompter.shown.size(), 2);
        QCOMPARE(int(ws.prompter.shown.last().icon), int(PromptMessage::Icon::Error));
        failure = lastText(ws.prompter);
        QVERIFY2(failure.contains(QString::fromUtf8(maintenance::DatabaseUntouchedText)), qPrintable(failure));
        QVERIFY(panel.isEnabled());
    }
    // Both branches share the same opening of the failure text.
    QVERIFY2(failure.startsWith(QLatin1String("Ripristino non eseguito.")), qPrintable(failure));
    QCOMPARE(dm.ini().dbPathBck, QStringLiteral("/prima.fbk"));
    // intact, open again, and usable
    QVERIFY(dm.isConnected());
    QVERIFY(dm.IBttANNUALITA->isOpen() && dm.IBttRUOLO->isOpen());
    QCOMPARE(tableDigests(dm), before);
    // A write and commit after the failed restore prove the database is usable, not just readable.
    dm.execute(QStringLiteral("update ENTI set ENTE_DENOMINAZIONE_1 = 'Dopo' where ENTE_ID = 1"));
    dm.commit();
    QCOMPARE(dm.readValue(QStringLiteral("select ENTE_DENOMINAZIONE_1 from ENTI where ENTE_ID = 1")).toString(),
             QStringLiteral("Dopo"));
}

void TestMaintenance::embeddedRestoreOntoServedFileRefused()
{
    // Skips when no test server is configured.
    REQUIRE_TEST_SERVER();
    testdb::FreshDatabase db;
    const QString file = db.path() + QStringLiteral(".fbk");
    // The backup is made through the server's service manager.
    fb::Services(testdb::server(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword()).backup(db.path(), file);
    fb::Connection served;
    // This server attachment keeps the file open for the rest of the test.
    served.attach(testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword()));
    const int comuni = testdb::scalar(served, QStringLiteral("select count(*) from COMUNI")).toInt();

    // a workstation whose settings say local, while a server has the file open
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    // Settings that say local for the very same file, with no login: restore is called on a Tdm
    // that is not connected.
    dm.ini().dbConnection = 0;
    dm.ini().dbPath = db.path();
    dm.ini().user = QStringLiteral("SYSDBA");
    const maintenance::RestoreResult r = maintenance::restore(dm, file);
    QVERIFY(!r.ok);
    // HeldByServerText carries the database path as %1.
    QVERIFY2(r.failure.contains(QString::fromUtf8(maintenance::HeldByServerText).arg(db.path())), qPrintable(r.failure));
    // The file was not emptied or replaced.
    QVERIFY(QFileInfo(db.path()).size() > 0);
    QCOMPARE(testdb::scalar(served, QStringLiteral("select count(*) from COMUNI")).toInt(), comuni);
    served.detach();
    fb::Connection again;
    // A new attachment after the detach still opens the file with the same count.
    again.attach(testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword()));
    QCOMPARE(testdb::scalar(again, QStringLiteral("select count(*) from COMUNI")).toInt(), comuni);
}

void TestMaintenance::backupAsksWhenOthersConnected()
{
    Workstation ws{Way::Embedded};
    fb::Connection other;
    other.attach(testdb::embedded(ws.db.path(), QStringLiteral("MROSSI")));
    TfrmAdmin panel(ws.dm.get(), TfrmAdmin::Page::Backup);
    TMaintenancePage *page = panel.maintenancePage;
    const QString file = ws.backupPath(QStringLiteral("no.fbk"));
    page->backupFile->setText(file);
    page->backupLog->setPlainText(QStringLiteral("di prima"));
    // No to the question about the other attachment.
    ws.prompter.answerNext(Prompter::Answer::No);
    page->startBackup();
    QCOMPARE(ws.prompter.shown.size(), 1);
    const PromptMessage &asked = ws.prompter.shown.first();
    QCOMPARE(asked.text, QString::fromUtf8(maintenance::OthersConnectedBackupText));
    QCOMPARE(asked.caption, QStringLiteral("ATTENZIONE"));
    // The question defaults to No, so a plain Enter does not start the backup.
    QVERIFY(asked.defaultNo);
    // Log untouched and no file: the service never ran.
    QCOMPARE(page->backupLog->toPlainText(), QStringLiteral("di prima"));
    QVERIFY(!QFile::exists(file));
}

// A backup file already there is replaced only when the administrator says so; a folder that
// is not there is named before the service runs.
void TestMaintenance::backupOverAnExistingFile()
{
    Workstation ws{Way::Embedded};
    TfrmAdmin panel(ws.dm.get(), TfrmAdmin::Page::Backup);
    TMaintenancePage *page = panel.maintenancePage;
    const QString file = ws.backupPath(QStringLiteral("esiste.fbk"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 23 bytes, checked after the refused overwrite to prove the file is the old one.
        f.write("un salvataggio di prima");
    }
    page->backupFile->setText(file);
    ws.prompter.answerNext(Prompter::Answer::No);
    page->startBackup();
    QCOMPARE(ws.prompter.shown.size(), 1);
    QCOMPARE(ws.prompter.shown[0].text, QStringLiteral("Il file %1 esiste già.\rSostituirlo con il nuovo salvataggio?").arg(file));
    QVERIFY(ws.prompter.shown[0].defaultNo);
    QCOMPARE(QFileInfo(file).size(), qint64(23));
    QVERIFY(page->backupLog->toPlainText().isEmpty());

    ws.prompter.clear();
    ws.prompter.answerNext(Prompter::Answer::Yes);
    page->startBackup();
    // Over 1000 bytes: a real backup replaced the old text.
    QVERIFY(QFileInfo(file).size() > 1000);
    QCOMPARE(ws.prompter.shown.last().caption, QString::fromUtf8(maintenance::BackupDoneCaption));

    ws.prompter.clear();
    const QString nowhere = ws.backupPath(QStringLiteral("manca/x.fbk"));
    page->backupFile->setText(nowhere);
    page->startBackup();
    // The only prompt is the missing-folder error: no overwrite question, since the file is not
    // there.
    QCOMPARE(ws.prompter.texts(),
             QStringList{QStringLiteral("Salvataggio non eseguito.\rLa cartella %1 non esiste.").arg(QFileInfo(nowhere).absolutePath())});
}

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
