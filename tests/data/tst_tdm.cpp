// The data module on a real database: datasets, working data, login checks, the row-in-use
// test with two workstations, editing in a dialog, the look.
#include "support/testdb.h"

#include "data/busycursor.h"
#include "ui/datasetmodel.h"
#include "data/tdm.h"
#include "ui/statusbar.h"
#include "ui/styles.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QLineEdit>
#include <QAction>
#include <QtTest>

namespace {

// One workstation: its own program folder, data module and scripted prompter.
struct Workstation {
    // Each workstation gets its own temporary folder, and its path with a trailing slash is what
    // Tdm receives. Two Workstation objects in one test therefore never share that folder, and
    // QTemporaryDir deletes it when the object is destroyed.
    QTemporaryDir folder;
    // Tdm is given the address of this prompter. Tests read its texts() and its shown list to see
    // what the module would have put in front of the user.
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    // Members are destroyed in reverse order, so dm, declared last, goes first. That happens while
    // the folder, prompter and desktop whose addresses it was handed still exist. Keep dm below
    // them if members are added.
    std::unique_ptr<Tdm> dm;

    // The user defaults to SYSDBA, which gets no role (see connectionParams). ini().user is set
    // before connecting, so the module's settings and the credentials name the same user. Every
    // test that builds a Workstation starts with an open connection to the embedded file at
    // dbPath.
    explicit Workstation(const QString &dbPath, const QString &user = QStringLiteral("SYSDBA"))
    {
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->ini().user = user;
        dm->connectDatabase(ConnectionSettings::embedded(dbPath), {user, QStringLiteral("x")});
    }
    // Each text the prompter received is trimmed only at its ends. Leading and trailing blanks and
    // line ends are dropped, while separators inside a message, such as the \r checked in
    // editInDialogFailingSave, are kept.
    QStringList messages() const
    {
        QStringList out;
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
};

// The result of execute is thrown away. Tests use this helper only where the affected-row count
// does not matter.
void exec(Tdm &dm, const QString &sql) { dm.execute(sql); }

// Returns the first column of the first row as an int, or -1 when the query yields null. A missing
// value then stays distinct from a real zero count. Some callers pass a plain select rather than a
// count, e.g. "select ANNO" giving 2011.
int count(Tdm &dm, const QString &sql)
{
    const QVariant v = dm.readValue(sql);
    return v.isNull() ? -1 : v.toInt();
}

}  // namespace

// QTest runs each private slot as one test. A slot ending in _data fills a table, and the slot of
// the same name without the suffix is run once for each row of it.
class TestTdm : public QObject {
    Q_OBJECT

private slots:
    void databaseName_data();
    void databaseName();
    void connectionParams_data();
    void connectionParams();

    // The dataset tests below each start from a new database file and drive one of the module's
    // Dataset members directly.
    void generatedStatements();
    void appendDrawsGeneratorAndStoresEmptyTextAsNull();
    void detailFollowsMaster();
    void postFailureKeepsEditState();
    void fetchInBatches();
    void appendedRowNotFetchedTwice();

    // Tests of the module's own helpers: ensuring rows exist, opening groups of datasets, role,
    // schema and password checks.
    void ensureEnteRowOnEmptyDatabase();
    void workingDataOpensAndCloses();
    void roleMemberWithoutQueryForSysdba();
    void schemaVersion_data();
    void schemaVersion();
    void ensurePasswordRow_data();
    void ensurePasswordRow();

    // Tests that need two workstations on one file, and EditInDialog with scripted dialog results.
    void recordInUse_data();
    void recordInUse();
    void recordInUseOnlyForLocks();
    void rowDeletedByAnotherWorkstation();
    void editInDialogEmptyDataset();
    void editInDialogCancel();
    void editInDialogSaves();
    void editInDialogFailingSave();
    void reopenAtSameRow();
    void statementsOfTheirOwn();
    void enteName();
    void enteNameKeepsWhatIsTyped();

    // Style tests change application-wide state (style sheet, palette).
    // disabledControlsLookDisabled puts the designed set back at its end.
    void applyStyle_data();
    void applyStyle();
    void stylesLookDifferent();
    void disabledControlsLookDisabled_data();
    void disabledControlsLookDisabled();
    void statusBar();
    void datasetModel();
};

// Local connections use the path alone and ignore the server. Remote ones join server, ':' and
// path with no trimming, so " srv" and "C:\db\k.fdb " give " srv:C:\db\k.fdb ". A port written as
// "srv/3051" stays inside the server part.
void TestTdm::databaseName_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("local ignores the server") << true << "srv" << "/db/k.fdb" << "/db/k.fdb";
    QTest::newRow("remote") << false << "srv" << "/db/k.fdb" << "srv:/db/k.fdb";
    QTest::newRow("remote keeps blanks") << false << " srv" << "C:\\db\\k.fdb " << " srv:C:\\db\\k.fdb ";
    QTest::newRow("remote with port") << false << "srv/3051" << "/db/k.fdb" << "srv/3051:/db/k.fdb";
}

void TestTdm::databaseName()
{
    QFETCH(bool, local);
    QFETCH(QString, server);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(Tdm::databaseName(local, server, path), name);
}

// The user name is passed through in its own case. SYSDBA in any case gets no role, while any
// other user gets sql_role_name=KORVALEN_ROLE as a third entry and as the role of the connect
// parameters.
void TestTdm::connectionParams_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("role");
    QTest::newRow("SYSDBA") << "SYSDBA" << QStringList{"user_name=SYSDBA", "password=pw"} << "";
    QTest::newRow("sysdba in lower case") << "sysdba" << QStringList{"user_name=sysdba", "password=pw"} << "";
    QTest::newRow("SysDba mixed") << "SysDba" << QStringList{"user_name=SysDba", "password=pw"} << "";
    QTest::newRow("another user")
        << "mrossi" << QStringList{"user_name=mrossi", "password=pw", "sql_role_name=KORVALEN_ROLE"} << "KORVALEN_ROLE";
}

void TestTdm::connectionParams()
{
    QFETCH(QString, user);
    QFETCH(QStringList, params);
    QFETCH(QString, role);
    // QCOMPARE on QStringList is order-sensitive, so user_name, password and role must come in
    // this order.
    QCOMPARE(Tdm::connectionParams(user, QStringLiteral("pw")), params);
    // what the connection is opened with says the same
    const fb::ConnectParams p =
        Tdm::toConnectParams(ConnectionSettings::remote(QStringLiteral("srv"), QStringLiteral("/db")), {user, QStringLiteral("pw")});
    // Remote settings "srv" and "/db" must be joined the same way databaseName joins them, giving
    // "srv:/db". The charset is UTF8 for every user in the table.
    QCOMPARE(p.database, QStringLiteral("srv:/db"));
    QCOMPARE(p.user, user);
    QCOMPARE(p.password, QStringLiteral("pw"));
    QCOMPARE(p.role, role);
    QCOMPARE(p.charset, QStringLiteral("UTF8"));
}

// Once the dataset is open, its insert, update, delete and refresh statements are generated from
// the ANNUALITA columns. Update and delete match on :OLD_ANNUALITA_ID, so a row whose key was
// edited is still found by its stored key. Refresh selects by the current key.
void TestTdm::generatedStatements()
{
    // Every database test builds a fresh file. db is declared before the Workstation, so it
    // outlives the connection made to it.
    testdb::FreshDatabase db;
    Workstation w(db.path());
    w.dm->IBttANNUALITA->open();
    QCOMPARE(w.dm->IBttANNUALITA->insertSql(),
             QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO, STATO) values (:ANNUALITA_ID, :ANNO, :STATO)"));
    QCOMPARE(w.dm->IBttANNUALITA->updateSql(),
             QStringLiteral("update ANNUALITA set ANNUALITA_ID = :ANNUALITA_ID, ANNO = :ANNO, STATO = :STATO "
                            "where ANNUALITA_ID = :OLD_ANNUALITA_ID"));
    QCOMPARE(w.dm->IBttANNUALITA->deleteSql(),
             QStringLiteral("delete from ANNUALITA where ANNUALITA_ID = :OLD_ANNUALITA_ID"));
    QCOMPARE(w.dm->IBttANNUALITA->refreshSql(),
             QStringLiteral("select ANNUALITA_ID, ANNO, STATO from ANNUALITA where ANNUALITA_ID = :ANNUALITA_ID"));
}

// ANNUALITA_ID is never set here, so the ids come from the generator. On a fresh file the two
// appends get 1 and 2. The empty STATO strings are stored as NULL, which is why both rows match
// "STATO is null".
void TestTdm::appendDrawsGeneratorAndStoresEmptyTextAsNull()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    Dataset *ds = w.dm->IBttANNUALITA;
    ds->open();
    for (int year : {2010, 2011}) {
        ds->append();
        ds->setValue(QStringLiteral("ANNO"), year);
        ds->setValue(QStringLiteral("STATO"), QString(""));
        ds->post();
    }
    w.dm->commit();
    QCOMPARE(ds->recordCount(), 2);
    // After post the appended row stays current. The last one, 2011, carries id 2.
    QCOMPARE(ds->value(QStringLiteral("ANNUALITA_ID")).toInt(), 2);
    QCOMPARE(count(*w.dm, QStringLiteral("select count(*) from ANNUALITA where STATO is null")), 2);
    QCOMPARE(count(*w.dm, QStringLiteral("select max(ANNUALITA_ID) from ANNUALITA")), 2);

    // edit, then delete
    ds->first();
    // The first row (2010) is edited to 2009 and posted. remove then deletes that same current
    // row, so only 2011 is left. The count helper here returns that year, not a count.
    ds->edit();
    ds->setValue(QStringLiteral("ANNO"), 2009);
    ds->post();
    ds->remove();
    w.dm->commit();
    QCOMPARE(ds->recordCount(), 1);
    QCOMPARE(count(*w.dm, QStringLiteral("select ANNO from ANNUALITA")), 2011);
}

// RUOLO follows the current ANNUALITA row. Locating 2010 (id 1) shows its three detail rows, and
// locating 2011 (id 2) shows just RUOLO 4.
void TestTdm::detailFollowsMaster()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    exec(*w.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)"));
    exec(*w.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2011)"));
    for (int i = 1; i <= 3; ++i)
        exec(*w.dm, QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID) values (%1, 1)").arg(i));
    exec(*w.dm, QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID) values (4, 2)"));
    w.dm->commit();

    Dataset *years = w.dm->IBttANNUALITA;
    Dataset *roll = w.dm->IBttRUOLO;
    years->open();
    roll->open();
    QVERIFY(years->locate(QStringLiteral("ANNO"), 2010));
    QCOMPARE(roll->recordCount(), 3);
    QVERIFY(years->locate(QStringLiteral("ANNO"), 2011));
    QCOMPARE(roll->recordCount(), 1);

    // a new detail row takes the master's key
    exec(*w.dm, QStringLiteral("SET GENERATOR GEN_RUOLO_ID TO 100"));
    // The master is still on 2011, so the new detail row takes ANNUALITA_ID 2 from it. RUOLO_ID is
    // drawn from the generator before post: 100 plus one is 101.
    roll->append();
    QCOMPARE(roll->value(QStringLiteral("ANNUALITA_ID")).toInt(), 2);
    QCOMPARE(roll->value(QStringLiteral("RUOLO_ID")).toInt(), 101);
    roll->post();
    w.dm->commit();
    // Two rows: the earlier RUOLO 4 and the one just posted.
    QCOMPARE(count(*w.dm, QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = 2")), 2);

    // a closed master leaves the detail closed
    years->close();
    QVERIFY(!roll->isOpen());
}

// ENTE_PROV takes two characters, so posting "ROMA" throws fb::Error. The dataset stays in Insert
// with the unsaved row. Only cancel discards it, which leaves no rows and currentIndex -1, meaning
// no current row.
void TestTdm::postFailureKeepsEditState()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    Dataset *ds = w.dm->IBttEnti;
    ds->open();
    ds->append();
    ds->setValue(QStringLiteral("ENTE_ID"), 1);
    ds->setValue(QStringLiteral("ENTE_PROV"), QStringLiteral("ROMA"));   // two characters at most
    QVERIFY_THROWS_EXCEPTION(fb::Error, ds->post());
    QCOMPARE(ds->state(), Dataset::State::Insert);
    ds->cancel();
    QCOMPARE(ds->recordCount(), 0);
    QCOMPARE(ds->currentIndex(), -1);
}

// With a batch of 3, open fetches only three of the ten rows. DatasetModel's fetchMore asks the
// dataset for more, and the model's row count follows the dataset's.
void TestTdm::fetchInBatches()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    for (int i = 1; i <= 10; ++i)
        exec(*w.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (%1, %2)").arg(i).arg(2000 + i));
    w.dm->commit();
    Dataset *ds = w.dm->IBttANNUALITA;
    ds->setSelectSql(QStringLiteral("select * from ANNUALITA order by ANNO"));
    ds->setFetchBatch(3);
    ds->open();
    QCOMPARE(ds->recordCount(), 3);
    QVERIFY(ds->canFetchMore());
    DatasetModel model(ds);
    QVERIFY(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), ds->recordCount());
    QVERIFY(ds->recordCount() > 3);
    // moving to a row not yet fetched fetches it
    QVERIFY(ds->moveTo(8));
    QCOMPARE(ds->value(QStringLiteral("ANNO")).toInt(), 2009);
    // a search goes through the rows still on the server
    ds->close();
    ds->open();
    // After the reopen only the first batch is loaded. locate keeps fetching until it finds 2010
    // at index 9, the last row. moveTo(10) is then past the end, and nothing is left to fetch.
    QVERIFY(ds->locate(QStringLiteral("ANNO"), 2010));
    QCOMPARE(ds->currentIndex(), 9);
    QVERIFY(!ds->moveTo(10));
    QVERIFY(!ds->canFetchMore());
    // commits keep the cursor: a later fetch still works
    ds->close();
    ds->open();
    // The commit falls between open and fetchAll. The test requires that the cursor opened before
    // the commit still delivers all ten rows afterwards.
    w.dm->commit();
    ds->fetchAll();
    QCOMPARE(ds->recordCount(), 10);
}

// With a batch of 2, open loads rows 0 and 1. The appended row, id 101 from the generator set to
// 100, becomes index 2. fetchAll then reads the rest of the table, which in natural order can
// include that new row. A total of 7 (6 inserted plus 1 appended) shows it is listed only once, at
// index 6, and still current.
void TestTdm::appendedRowNotFetchedTwice()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    for (int i = 1; i <= 6; ++i)
        exec(*w.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (%1, %2)").arg(i).arg(2000 + i));
    exec(*w.dm, QStringLiteral("SET GENERATOR GEN_ANNUALITA_ID TO 100"));
    w.dm->commit();
    Dataset *ds = w.dm->IBttANNUALITA;   // natural order: the scan may meet our own new row
    ds->setFetchBatch(2);
    ds->open();
    ds->append();
    ds->setValue(QStringLiteral("ANNO"), 2050);
    ds->post();
    QCOMPARE(ds->currentIndex(), 2);
    ds->fetchAll();
    QCOMPARE(ds->recordCount(), 7);
    // the row appended here stays last and current
    QCOMPARE(ds->value(6, ds->fieldIndex(QStringLiteral("ANNO"))).toInt(), 2050);
    QCOMPARE(ds->value(QStringLiteral("ANNO")).toInt(), 2050);
}

// The inner block ends w's lifetime before other connects. Seeing the row from a new workstation
// therefore shows that EnsureEnteRow committed it, not just posted it.
void TestTdm::ensureEnteRowOnEmptyDatabase()
{
    testdb::FreshDatabase db;
    {
        Workstation w(db.path());
        QCOMPARE(count(*w.dm, QStringLiteral("select count(*) from ENTI")), 0);
        // The second call must find the row the first one made: one row, in Browse, and nothing
        // shown to the user.
        w.dm->EnsureEnteRow();
        w.dm->EnsureEnteRow();
        QCOMPARE(w.dm->IBttEnti->recordCount(), 1);
        QCOMPARE(w.dm->IBttEnti->state(), Dataset::State::Browse);
        QVERIFY(w.prompter.shown.isEmpty());
    }
    // committed: another workstation sees it
    Workstation other(db.path());
    QCOMPARE(count(*other.dm, QStringLiteral("select count(*) from ENTI where ENTE_ID = 1")), 1);
}

// OpenWorkingData opens all five listed datasets and CloseWorkingData closes them. RefreshAll must
// leave RUOLO open and must not leave an override cursor pushed, as a busy cursor would.
void TestTdm::workingDataOpensAndCloses()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    w.dm->OpenWorkingData();
    for (Dataset *ds : {w.dm->IBttEnti, w.dm->IBttANNUALITA, w.dm->IBttRUOLO, w.dm->IBttIMPORT, w.dm->IBttIMPORT_ITEMS})
        QVERIFY2(ds->isOpen(), qPrintable(ds->name()));
    w.dm->RefreshAll();
    QVERIFY(w.dm->IBttRUOLO->isOpen());
    QVERIFY(!QGuiApplication::overrideCursor());
    w.dm->CloseWorkingData();
    for (Dataset *ds : {w.dm->IBttEnti, w.dm->IBttANNUALITA, w.dm->IBttRUOLO, w.dm->IBttIMPORT, w.dm->IBttIMPORT_ITEMS})
        QVERIFY2(!ds->isOpen(), qPrintable(ds->name()));
    // The cadastre pair is checked separately: opening shows INTESTATI open, closing shows UIU
    // closed.
    w.dm->OpenCadastre();
    QVERIFY(w.dm->IBttINTESTATI->isOpen());
    w.dm->CloseCadastre();
    QVERIFY(!w.dm->IBttUIU->isOpen());
}

// dm is never connected. IsRoleMember answers true for SYSDBA in either case without any query.
// Any other user needs a query, which throws fb::Error here, and the override cursor must be gone
// even after that throw.
void TestTdm::roleMemberWithoutQueryForSysdba()
{
    QTemporaryDir folder;
    ScriptedPrompter p;
    ScriptedDesktop d;
    Tdm dm(folder.path() + QLatin1Char('/'), &p, &d);
    // not even connected: no query can run
    QVERIFY(dm.IsRoleMember(QStringLiteral("sysdba")));
    QVERIFY(dm.IsRoleMember(QStringLiteral("SYSDBA")));
    QVERIFY_THROWS_EXCEPTION(fb::Error, dm.IsRoleMember(QStringLiteral("MROSSI")));
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Schema versions 1 and 2 report that an upgrade is needed, and version 3 does not.
void TestTdm::schemaVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("needsUpgrade");
    QTest::newRow("version 1") << 1 << true;
    QTest::newRow("version 2") << 2 << true;
    QTest::newRow("version 3") << 3 << false;
}

void TestTdm::schemaVersion()
{
    QFETCH(int, version);
    QFETCH(bool, needsUpgrade);
    testdb::FreshDatabase db(version);
    Workstation w(db.path());
    QCOMPARE(w.dm->NeedsUpgrade(), needsUpgrade);
    QCOMPARE(w.dm->GetSchemaVersion(), version);
    // With every VERSIONI row deleted, GetSchemaVersion returns 0 rather than failing.
    exec(*w.dm, QStringLiteral("delete from VERSIONI"));
    QCOMPARE(w.dm->GetSchemaVersion(), 0);
}

void TestTdm::ensurePasswordRow_data()
{
    // Per the row names the day of the change is counted too. A change 59 days ago counts as 60
    // and is not yet due, while 60 days ago counts as 61 and is due. A missing row and a row with
    // a null date are both due.
    QTest::addColumn<int>("daysAgo");   // -1: no row yet, -2: a row without a date
    QTest::addColumn<bool>("due");
    QTest::newRow("first login") << -1 << true;
    QTest::newRow("never changed") << -2 << true;
    QTest::newRow("changed today") << 0 << false;
    QTest::newRow("59 days ago: 60 days counted") << 59 << false;
    QTest::newRow("60 days ago: 61 days counted") << 60 << true;
}

void TestTdm::ensurePasswordRow()
{
    QFETCH(int, daysAgo);
    QFETCH(bool, due);
    testdb::FreshDatabase db;
    // The role is granted through a direct connection before the workstation logs in as "mrossi".
    // A non-SYSDBA login connects with sql_role_name=KORVALEN_ROLE, which the user must hold.
    testdb::execute(testdb::embedded(db.path()), QStringLiteral("GRANT KORVALEN_ROLE TO MROSSI"));
    Workstation w(db.path(), QStringLiteral("mrossi"));
    // -2 stores a row with a null LAST_CHANGE. Zero or more stores one dated that many days before
    // today. -1 stores none, so EnsurePasswordRow has to create it.
    if (daysAgo == -2)
        exec(*w.dm, QStringLiteral("insert into SYS_PASSWORD (USER_NAME) values ('MROSSI')"));
    else if (daysAgo >= 0)
        exec(*w.dm, QStringLiteral("insert into SYS_PASSWORD (USER_NAME, LAST_CHANGE) values ('MROSSI', DATEADD(-%1 DAY TO CURRENT_DATE))")
                        .arg(daysAgo));
    w.dm->commit();
    // The row is kept under the upper-case name MROSSI although the login was "mrossi".
    // IBttUserPwd is left positioned on it, and passwordDue reports the result for this row.
    w.dm->EnsurePasswordRow();
    QCOMPARE(w.dm->passwordDue(), due);
    QCOMPARE(w.dm->IBttUserPwd->value(QStringLiteral("USER_NAME")).toString(), QStringLiteral("MROSSI"));
    QCOMPARE(count(*w.dm, QStringLiteral("select count(*) from SYS_PASSWORD")), 1);
    // a second login finds the row, whatever the case of the name
    w.dm->EnsurePasswordRow();
    QCOMPARE(count(*w.dm, QStringLiteral("select count(*) from SYS_PASSWORD")), 1);
}

// The first workstation's hold on the row ends either way, by commit or by rollback.
void TestTdm::recordInUse_data()
{
    QTest::addColumn<bool>("firstCommits");
    QTest::newRow("free after commit") << true;
    QTest::newRow("free after rollback") << false;
}

// The first workstation checks its own row and gets false, yet from then on the second gets true
// until the first ends its transaction. That shows the first check leaves the first workstation
// holding the row.
void TestTdm::recordInUse()
{
    QFETCH(bool, firstCommits);
    testdb::FreshDatabase db;
    Workstation first(db.path()), second(db.path());
    exec(*first.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)"));
    first.dm->commit();
    first.dm->IBttANNUALITA->open();
    second.dm->IBttANNUALITA->open();

    QVERIFY(!first.dm->IsRecordInUse(first.dm->IBttANNUALITA, true));
    // Reporting shows exactly one message, RecordInUseText, and leaves the second workstation's
    // dataset in Browse rather than in edit.
    QVERIFY(second.dm->IsRecordInUse(second.dm->IBttANNUALITA, true));
    QCOMPARE(second.messages(), QStringList{QString::fromUtf8(Tdm::RecordInUseText)});
    QCOMPARE(second.dm->IBttANNUALITA->state(), Dataset::State::Browse);
    // without the report flag nothing is shown
    QVERIFY(second.dm->IsRecordInUse(second.dm->IBttANNUALITA, false));
    QCOMPARE(second.prompter.shown.size(), 1);

    if (firstCommits)
        first.dm->commit();
    else
        first.dm->rollback();
    QVERIFY(!second.dm->IsRecordInUse(second.dm->IBttANNUALITA, true));
    QCOMPARE(second.prompter.shown.size(), 1);
    // Neither the release nor the checks made by the first workstation show anything to its own
    // user.
    QVERIFY(first.prompter.shown.isEmpty());
}

// A failure of the write-back that is not another workstation's lock is not "in use": it
// reaches the caller as itself.
void TestTdm::recordInUseOnlyForLocks()
{
    testdb::FreshDatabase db;
    // The exception and the before-update trigger make every update of ANNUALITA fail with this
    // text. The check inside IsRecordInUse therefore fails for a reason that is not another
    // workstation's lock.
    testdb::execute(testdb::embedded(db.path()), QStringLiteral("create exception NO_WRITE 'scrittura rifiutata'"));
    testdb::execute(testdb::embedded(db.path()),
                    QStringLiteral("create trigger ANNUALITA_NO_WRITE for ANNUALITA before update as begin "
                                   "exception NO_WRITE; end"));
    Workstation w(db.path());
    exec(*w.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)"));
    w.dm->commit();
    w.dm->IBttANNUALITA->open();
    // refused stays false if IsRecordInUse returns without throwing, or throws with another text.
    // Either case fails the test.
    bool refused = false;
    try {
        w.dm->IsRecordInUse(w.dm->IBttANNUALITA, true);
    } catch (const fb::Error &e) {
        refused = e.message().contains(QLatin1String("scrittura rifiutata"));
    }
    QVERIFY(refused);
    QVERIFY(w.prompter.shown.isEmpty());
    QCOMPARE(w.dm->IBttANNUALITA->state(), Dataset::State::Browse);
}

// Another workstation deletes rows and commits while they are still in this one's list. Saving
// an edit of one is refused, never taken as saved: the row stays in edit with what was typed,
// and a second try is refused again. Deleting one takes it out of the list: it is gone either way.
void TestTdm::rowDeletedByAnotherWorkstation()
{
    // RUOLO 2 sits at index 1 of the detail list. It is put in edit before the other workstation
    // deletes rows 2 and 3 and commits.
    testdb::FreshDatabase db;
    Workstation w(db.path()), other(db.path());
    exec(*w.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)"));
    for (int i = 1; i <= 3; ++i)
        exec(*w.dm, QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_COGNOME) values (%1, 1, 'ROSSI %1')").arg(i));
    w.dm->commit();
    Dataset *years = w.dm->IBttANNUALITA;
    Dataset *roll = w.dm->IBttRUOLO;
    years->open();
    roll->open();
    QVERIFY(years->locate(QStringLiteral("ANNO"), 2010));
    QCOMPARE(roll->recordCount(), 3);

    // the record is open in the editor when the other workstation deletes it
    QVERIFY(roll->locate(QStringLiteral("RUOLO_ID"), 2));
    roll->edit();
    exec(*other.dm, QStringLiteral("delete from RUOLO where RUOLO_ID in (2, 3)"));
    other.dm->commit();

    roll->setValue(QStringLiteral("OCC_COGNOME"), QStringLiteral("BIANCHI"));
    // Both attempts must give the same fixed message. After each one the row is still in Edit, at
    // index 1, holding the typed surname, so a failed post changes nothing.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QString message;
        try {
            roll->post();
        } catch (const fb::Error &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("Il record è stato eliminato da un altro utente: non è stato possibile salvarlo."));
        QCOMPARE(roll->state(), Dataset::State::Edit);
        QCOMPARE(roll->value(QStringLiteral("OCC_COGNOME")).toString(), QStringLiteral("BIANCHI"));
        QCOMPARE(roll->currentIndex(), 1);
    }
    // cancel puts back the value loaded at open, "ROSSI 2". The other workstation counts one row
    // left in the table, RUOLO 1.
    roll->cancel();
    QCOMPARE(roll->value(QStringLiteral("OCC_COGNOME")).toString(), QStringLiteral("ROSSI 2"));
    w.dm->commit();
    QCOMPARE(count(*other.dm, QStringLiteral("select count(*) from RUOLO")), 1);

    // RUOLO 3 is gone on the server but still listed here. remove must succeed and return to
    // Browse, leaving ids 1 and 2 in the list because 2 was never removed locally.
    QVERIFY(roll->locate(QStringLiteral("RUOLO_ID"), 3));
    roll->remove();
    QCOMPARE(roll->state(), Dataset::State::Browse);
    QList<int> listed;
    for (int r = 0; r < roll->recordCount(); ++r)
        listed << roll->value(r, roll->fieldIndex(QStringLiteral("RUOLO_ID"))).toInt();
    QCOMPARE(listed, (QList<int>{1, 2}));
    w.dm->commit();
    // This query returns the id of the only remaining row, 1, not a count.
    QCOMPARE(count(*other.dm, QStringLiteral("select RUOLO_ID from RUOLO")), 1);
}

// ANNUALITA is empty, so EditInDialog returns false without calling the dialog function.
void TestTdm::editInDialogEmptyDataset()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    w.dm->IBttANNUALITA->open();
    bool shown = false;
    QVERIFY(!w.dm->EditInDialog(w.dm->IBttANNUALITA, [&] { shown = true; return int(QDialog::Accepted); }));
    QVERIFY(!shown);
}

// The dialog function runs with the dataset already in Edit. It returns Rejected, and afterwards
// both extra callables are run. EditInDialog still returns true, the typed city is discarded, and
// a new workstation sees ENTE_CITTA still null.
void TestTdm::editInDialogCancel()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    w.dm->EnsureEnteRow();
    bool undone = false, before = false, editing = false;
    const bool ran = w.dm->EditInDialog(
        w.dm->IBttEnti,
        [&] {
            editing = w.dm->IBttEnti->state() == Dataset::State::Edit;
            w.dm->IBttEnti->setValue(QStringLiteral("ENTE_CITTA"), QStringLiteral("Forlì"));
            return int(QDialog::Rejected);
        },
        [&] { undone = true; }, [&] { before = true; });
    QVERIFY(ran);
    QVERIFY(editing);
    QVERIFY(undone);
    QVERIFY(before);
    QCOMPARE(w.dm->IBttEnti->state(), Dataset::State::Browse);
    QVERIFY(w.dm->IBttEnti->value(QStringLiteral("ENTE_CITTA")).isNull());
    Workstation other(db.path());
    QCOMPARE(count(*other.dm, QStringLiteral("select count(*) from ENTI where ENTE_CITTA is null")), 1);
}

// Accepted saves and commits, which is why a new workstation reads the city. Its IsRecordInUse
// then returns false, so w keeps no hold on the row after the dialog.
void TestTdm::editInDialogSaves()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    w.dm->EnsureEnteRow();
    QVERIFY(w.dm->EditInDialog(w.dm->IBttEnti, [&] {
        w.dm->IBttEnti->setValue(QStringLiteral("ENTE_CITTA"), QStringLiteral("Forlì"));
        return int(QDialog::Accepted);
    }));
    Workstation other(db.path());
    QCOMPARE(count(*other.dm, QStringLiteral("select count(*) from ENTI where ENTE_CITTA = 'Forlì'")), 1);
    // and the lock is released: the other workstation can take the row
    other.dm->IBttEnti->open();
    QVERIFY(!other.dm->IsRecordInUse(other.dm->IBttEnti, true));
}

// The first run types a five-character ENTE_PROV and accepts, so the save fails. Exactly one
// message is shown, and the dialog function is called again with the typed values still in the
// row. The second run rejects, so EditInDialog returns false and calls the undo callable.
void TestTdm::editInDialogFailingSave()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    w.dm->EnsureEnteRow();
    bool undone = false;
    int runs = 0;
    QStringList givenBack;
    const bool ok = w.dm->EditInDialog(
        w.dm->IBttEnti,
        [&] {
            if (++runs == 1) {
                w.dm->IBttEnti->setValue(QStringLiteral("ENTE_CITTA"), QStringLiteral("Forlì"));
                w.dm->IBttEnti->setValue(QStringLiteral("ENTE_PROV"), QStringLiteral("FORLI"));   // too long
                return int(QDialog::Accepted);
            }
            // the dialog comes back with what was typed; the user then cancels
            givenBack << w.dm->IBttEnti->value(QStringLiteral("ENTE_CITTA")).toString()
                      << w.dm->IBttEnti->value(QStringLiteral("ENTE_PROV")).toString();
            return int(QDialog::Rejected);
        },
        [&] { undone = true; });
    QVERIFY(!ok);
    QVERIFY(undone);
    QCOMPARE(runs, 2);
    QCOMPARE(givenBack, (QStringList{QStringLiteral("Forlì"), QStringLiteral("FORLI")}));
    QCOMPARE(w.messages().size(), 1);
    // The message opens with fixed lines separated by \r, followed by the server's own text, which
    // must mention truncation.
    QVERIFY2(w.messages()[0].startsWith(QStringLiteral("Errore durante il salvataggio.\rOperazione annullata.\r")),
             qPrintable(w.messages()[0]));
    QVERIFY2(w.messages()[0].contains(QStringLiteral("truncation")), qPrintable(w.messages()[0]));   // the server's text
    QCOMPARE(w.dm->IBttEnti->state(), Dataset::State::Browse);
    Workstation other(db.path());
    // Neither typed value reached the database: both columns are still null for a new workstation.
    QCOMPARE(count(*other.dm, QStringLiteral("select count(*) from ENTI where ENTE_CITTA is null and ENTE_PROV is null")), 1);
}

// The sixth row is inserted on the same connection without a commit. ReopenAtSameRow must list it,
// return to the row that was current (2009) and leave no override cursor behind.
void TestTdm::reopenAtSameRow()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    for (int i = 1; i <= 5; ++i)
        exec(*w.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (%1, %2)").arg(i).arg(2005 + i));
    w.dm->commit();
    Dataset *ds = w.dm->IBttANNUALITA;
    ds->open();
    QVERIFY(ds->locate(QStringLiteral("ANNO"), 2009));
    exec(*w.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (6, 2020)"));
    QVERIFY(w.dm->ReopenAtSameRow(ds, true));
    QCOMPARE(ds->recordCount(), 6);
    QCOMPARE(ds->value(QStringLiteral("ANNO")).toInt(), 2009);
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Walking the rows of one statement while other statements run, as an import that lets
// events through does: no helper closes another's cursor.
void TestTdm::statementsOfTheirOwn()
{
    // Each execute with named parameters must report one affected row.
    testdb::FreshDatabase db;
    Workstation w(db.path());
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(w.dm->execute(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (:id, :anno)"),
                               {{QStringLiteral("id"), i}, {QStringLiteral("anno"), 2008 + i}}),
                 1);
    QStringList seen;
    // Returning true from the callback asks for the next row. The inner walk returns ++inner < 2,
    // so it stops after its second row and inner ends at 2. n counts the years up to the current
    // one: 2009 gives 1, 2010 gives 2, 2011 gives 3.
    w.dm->forEachRow(QStringLiteral("select ANNO from ANNUALITA order by ANNO"), {}, [&](const fb::Statement &row) {
        const int year = row.value(0).toInt();
        // another statement, and a nested walk, in the middle of the first one
        const QVariant n = w.dm->readValue(QStringLiteral("select count(*) from ANNUALITA where ANNO <= :y"),
                                           {{QStringLiteral("y"), year}});
        int inner = 0;
        w.dm->forEachRow(QStringLiteral("select ANNO from ANNUALITA"), {}, [&](const fb::Statement &) { return ++inner < 2; });
        seen << QStringLiteral("%1:%2:%3").arg(year).arg(n.toInt()).arg(inner);
        return true;
    });
    QCOMPARE(seen, (QStringList{"2009:1:2", "2010:2:2", "2011:3:2"}));
    // RETURNING answers through readValue; nothing found is null
    QCOMPARE(w.dm->readValue(QStringLiteral("update ANNUALITA set ANNO = ANNO where ANNO = 2010 returning ANNUALITA_ID")).toInt(), 2);
    QVERIFY(w.dm->readValue(QStringLiteral("select ANNO from ANNUALITA where ANNO = 1900")).isNull());
    // a quiet roll back takes back the uncommitted rows and keeps the transaction
    w.dm->quietRollback();
    QVERIFY(w.dm->readValue(QStringLiteral("select ANNO from ANNUALITA where ANNO = 2009")).isNull());
}

// The name is committed by another workstation after w's row was loaded. Getting it back shows
// GetEnteName does not read the copy of the row w's dataset already holds.
void TestTdm::enteName()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    w.dm->EnsureEnteRow();
    Workstation other(db.path());
    exec(*other.dm, QStringLiteral("update ENTI set ENTE_DENOMINAZIONE_1 = 'Comune di Forlì'"));
    other.dm->commit();
    QCOMPARE(w.dm->GetEnteName(), QStringLiteral("Comune di Forlì"));
}

// Asked for the name while the municipality's row is being edited: the stored name comes back,
// and what was typed into the row stays in it, still in edit.
void TestTdm::enteNameKeepsWhatIsTyped()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    w.dm->EnsureEnteRow();
    exec(*w.dm, QStringLiteral("update ENTI set ENTE_DENOMINAZIONE_1 = 'Comune di Forlì', ENTE_CITTA = 'Forlì'"));
    w.dm->commit();
    Dataset *ds = w.dm->IBttEnti;
    // The dataset is closed and reopened so that its row holds the committed values before the
    // edit starts.
    ds->close();
    ds->open();
    ds->edit();
    ds->setValue(QStringLiteral("ENTE_CITTA"), QStringLiteral("Forlimpopoli"));
    ds->setValue(QStringLiteral("ENTE_DENOMINAZIONE_1"), QStringLiteral("Comune di Forlimpopoli"));
    // The stored name comes back while the edited row keeps Edit and both typed values. Only after
    // post and commit does GetEnteName return the new name.
    QCOMPARE(w.dm->GetEnteName(), QStringLiteral("Comune di Forlì"));
    QCOMPARE(ds->state(), Dataset::State::Edit);
    QCOMPARE(ds->value(QStringLiteral("ENTE_CITTA")).toString(), QStringLiteral("Forlimpopoli"));
    QCOMPARE(ds->value(QStringLiteral("ENTE_DENOMINAZIONE_1")).toString(), QStringLiteral("Comune di Forlimpopoli"));
    ds->post();
    w.dm->commit();
    QCOMPARE(w.dm->GetEnteName(), QStringLiteral("Comune di Forlimpopoli"));
}

// Numbers 0 to 7 select a style set. 6 sets application and toolbar to WindowsXP but leaves panel
// (and page) as they were. 8 and -1 are outside the range and change nothing. The expected values
// assume the test first applied 3 (olive).
void TestTdm::applyStyle_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("toolbar");
    QTest::newRow("0") << 0 << styles::Office2003Classic << styles::Office2003Classic << styles::Office2003Classic;
    QTest::newRow("1") << 1 << styles::Office2003Blue << styles::Office2003Blue << styles::Office2003Blue;
    QTest::newRow("2") << 2 << styles::Office2003Silver << styles::Office2003Silver << styles::Office2003Silver;
    QTest::newRow("3") << 3 << styles::Office2003Olive << styles::Office2003Olive << styles::Office2003Olive;
    QTest::newRow("4") << 4 << styles::Office2007Luna << styles::Office2007Luna << styles::Office2007Luna;
    QTest::newRow("5") << 5 << styles::Office2007Obsidian << styles::Office2007Obsidian << styles::Office2007Obsidian;
    QTest::newRow("6 leaves panels") << 6 << styles::WindowsXP << styles::Office2003Olive << styles::WindowsXP;
    QTest::newRow("7") << 7 << styles::Whidbey << styles::Whidbey << styles::Whidbey;
    QTest::newRow("8 changes nothing") << 8 << styles::Office2003Olive << styles::Office2003Olive
                                       << styles::Office2003Olive;
    QTest::newRow("-1 changes nothing") << -1 << styles::Office2003Olive << styles::Office2003Olive
                                        << styles::Office2003Olive;
}

void TestTdm::applyStyle()
{
    QFETCH(int, number);
    QFETCH(QString, application);
    QFETCH(QString, panel);
    QFETCH(QString, toolbar);
    QTemporaryDir folder;
    ScriptedPrompter p;
    ScriptedDesktop d;
    // The drawer is static and is set before the module is built. Each ApplyStyle then goes
    // through styles::apply, which the last compare sees in qApp's style sheet.
    Tdm::setStyleDrawer(styles::apply);
    Tdm dm(folder.path() + QLatin1Char('/'), &p, &d);
    QCOMPARE(dm.currentStyles(), styles::designed());
    dm.ApplyStyle(3);   // start from olive, so that what stays unchanged shows
    dm.ApplyStyle(number);
    QCOMPARE(dm.currentStyles().application, application);
    QCOMPARE(dm.currentStyles().panel, panel);
    // page is always expected to equal panel.
    QCOMPARE(dm.currentStyles().page, panel);
    QCOMPARE(dm.currentStyles().toolbar, toolbar);
    QCOMPARE(qApp->styleSheet(), styles::styleSheet(dm.currentStyles()));
}

// For 6 the base is style 0's set, because 6 keeps the panels it is given. For any other n the
// base is n's own set. All eight numbers must give eight different style sheets and eight
// different window colours.
void TestTdm::stylesLookDifferent()
{
    QSet<QString> sheets;
    QSet<QRgb> windows;
    for (int n = 0; n <= 7; ++n) {
        const StyleSet s = styles::forNumber(n, styles::forNumber(n == 6 ? 0 : n, styles::designed()));
        styles::apply(s);
        sheets << qApp->styleSheet();
        windows << qApp->palette().color(QPalette::Window).rgb();
    }
    QCOMPARE(sheets.size(), 8);
    QCOMPARE(windows.size(), 8);
}

// One row per selectable style, 0 to 7.
void TestTdm::disabledControlsLookDisabled_data()
{
    QTest::addColumn<int>("number");
    for (int n = 0; n <= 7; ++n)
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

// In every style a disabled toolbar button, menu entry or edit is drawn differently from an
// enabled one with the same content.
void TestTdm::disabledControlsLookDisabled()
{
    QFETCH(int, number);
    styles::apply(styles::forNumber(number, styles::designed()));
    const QPalette pal = qApp->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        QVERIFY(pal.color(QPalette::Disabled, role) != pal.color(QPalette::Active, role));
    QVERIFY(pal.color(QPalette::Disabled, QPalette::Base) != pal.color(QPalette::Active, QPalette::Base));

    // Compares what is actually drawn, by grabbing each widget into an image.
    auto looks = [](QWidget *w) { return w->grab().toImage(); };
    QToolBar bar;
    bar.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QAction *on = bar.addAction(QStringLiteral("Stampa"));
    QAction *off = bar.addAction(QStringLiteral("Stampa"));
    off->setEnabled(false);
    bar.show();
    // Both buttons carry the same text and have the same size, so a difference between the two
    // images can only come from the enabled state.
    QCOMPARE(bar.widgetForAction(on)->size(), bar.widgetForAction(off)->size());
    QVERIFY(looks(bar.widgetForAction(on)) != looks(bar.widgetForAction(off)));

    QLineEdit a(QStringLiteral("ROSSI")), b(QStringLiteral("ROSSI"));
    b.setEnabled(false);
    a.resize(120, 24);
    b.resize(120, 24);
    a.show();
    b.show();
    QVERIFY(looks(&a) != looks(&b));
    // The application-wide style is put back so later tests do not start from this row's style.
    styles::apply(styles::designed());
}

// Calling InitStatusBar a second time must not add labels: the bar still has exactly the seven
// named statusPanel0 to statusPanel6.
void TestTdm::statusBar()
{
    QTemporaryDir folder;
    ScriptedPrompter p;
    ScriptedDesktop d;
    Tdm dm(folder.path() + QLatin1Char('/'), &p, &d);
    dm.ini().user = QStringLiteral("MROSSI");
    dm.ini().server = QStringLiteral("srv");
    dm.ini().dbPath = QStringLiteral("/db/korvalen.fdb");
    QStatusBar bar;
    InitStatusBar(&bar);
    InitStatusBar(&bar);   // twice: still seven panels
    QList<QLabel *> panels;
    for (int i = 0; i < 7; ++i)
        panels << bar.findChild<QLabel *>(QStringLiteral("statusPanel%1").arg(i));
    QCOMPARE(bar.findChildren<QLabel *>().size(), 7);
    const int widths[] = {350, 48, 70, 40, 70, 64};
    // Panels 0 to 5 get a fixed width (minimum equals maximum). It is at least the listed value
    // and wide enough for the label's text plus the frame on both sides. Panel 6 gets no width
    // check.
    for (int i = 0; i < 6; ++i) {
        // the given width, or more where the label's text needs it: never cut
        QVERIFY(panels[i]->minimumWidth() >= widths[i]);
        QCOMPARE(panels[i]->minimumWidth(), panels[i]->maximumWidth());
        QVERIFY(panels[i]->minimumWidth() - 2 * panels[i]->frameWidth() >=
                panels[i]->fontMetrics().horizontalAdvance(panels[i]->text()));
    }
    QCOMPARE(panels[1]->text(), QStringLiteral("Utente"));
    QCOMPARE(panels[3]->text(), QStringLiteral("Server"));
    QCOMPARE(panels[5]->text(), QStringLiteral("Database"));
    // Labels 1, 3 and 5 hold captions, and FillStatusBar puts the user, server and database path
    // from ini() into the panels next to them, 2, 4 and 6.
    FillStatusBar(&bar, dm.ini());
    QCOMPARE(panels[2]->text(), QStringLiteral("MROSSI"));
    QCOMPARE(panels[4]->text(), QStringLiteral("srv"));
    QCOMPARE(panels[6]->text(), QStringLiteral("/db/korvalen.fdb"));
}

// RUOLO is a detail of ANNUALITA, so the master is opened first and is on id 1. The uncommitted
// inserts are visible on this same connection.
void TestTdm::datasetModel()
{
    testdb::FreshDatabase db;
    Workstation w(db.path());
    exec(*w.dm, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)"));
    exec(*w.dm, QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_DATA_INIZIO) values (1, 1, '2009-03-05')"));
    w.dm->IBttANNUALITA->open();
    w.dm->IBttRUOLO->open();
    DatasetModel model(w.dm->IBttRUOLO);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), w.dm->IBttRUOLO->fieldNames().size());
    const int col = w.dm->IBttRUOLO->fieldIndex(QStringLiteral("OCC_DATA_INIZIO"));
    // The date 2009-03-05 is shown day first as "05/03/2009".
    QCOMPARE(model.data(model.index(0, col)).toString(), QStringLiteral("05/03/2009"));
    model.setCaption(QStringLiteral("OCC_DATA_INIZIO"), QStringLiteral("Inizio"));
    QCOMPARE(model.headerData(col, Qt::Horizontal).toString(), QStringLiteral("Inizio"));
    // The model follows the dataset directly: an append adds a model row, and cancel takes it away
    // again.
    w.dm->IBttRUOLO->append();
    QCOMPARE(model.rowCount(), 2);
    w.dm->IBttRUOLO->cancel();
    QCOMPARE(model.rowCount(), 1);
}

// QTEST_MAIN supplies main, creates the application object the widget tests need, and runs every
// slot.
QTEST_MAIN(TestTdm)
#include "tst_tdm.moc"
