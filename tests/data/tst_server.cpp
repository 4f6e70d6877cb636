// The Firebird layer and the delivered database through the private test server: passwords,
// two workstations, the program's role, users, the access register, backup and restore.
#include "support/testdb.h"

#include "data/firebird/fbservices.h"

#include <QtTest>

namespace {

// Exercises the Firebird client layer and the delivered schema against the private test server,
// most cases on a fresh database copy of their own: attach failures and their codes, row locks
// between two attachments, user administration through the services manager, what role members and
// non-members may run, the connect and disconnect register, the attachment list, and backup and
// restore. The helpers in the anonymous namespace run raw SQL and turn a thrown fb::Error into its
// code, so a failure can be compared with QCOMPARE. appTables lists the tables a role member must
// have full rights on and a non-member must be refused.
const QStringList appTables = {"ENTI",      "ANNUALITA", "RUOLO",        "SPEC_IMPORT", "SPEC_IMPORT_ITEM",
                               "UIU",       "IDENTIF",   "INDIRIZZI",    "INTESTATI",   "SYS_PASSWORD",
                               "VERSIONI",  "DOC_TEMPLATE"};
// Each generator is advanced by one in roleMemberRunsEveryStatement; only GEN_RUOLO_ID is tried by
// the user without the role.
const QStringList generators = {"GEN_ANNUALITA_ID", "GEN_RUOLO_ID", "GEN_SPEC_IMPORT_ID", "GEN_SPEC_IMPORT_ITEM_ID",
                                "GEN_UIU_ID",       "GEN_IDENTIF_ID", "GEN_INDIRIZZI_ID", "GEN_INTESTATI_ID"};

// The first key column of a table, which is all a row needs.
QString keyOf(const QString &table)
{
    // COMUNI is mapped although it is not in appTables; a table missing from the map yields an
    // empty string. SYS_PASSWORD is keyed by USER_NAME, a text column, which is why callers quote
    // its value.
    static const QHash<QString, QString> keys = {
        {"ENTI", "ENTE_ID"},          {"ANNUALITA", "ANNUALITA_ID"},        {"RUOLO", "RUOLO_ID"},
        {"SPEC_IMPORT", "ID_SPEC_IMPORT"}, {"SPEC_IMPORT_ITEM", "ID_SPEC_IMPORT_ITEM"}, {"UIU", "ID_UIU"},
        {"IDENTIF", "ID_IDENTIF"},    {"INDIRIZZI", "ID_INDIRIZZO"},        {"INTESTATI", "ID_INTESTATI"},
        {"SYS_PASSWORD", "USER_NAME"}, {"VERSIONI", "VERSIONE_ID"},         {"DOC_TEMPLATE", "DOC_TEMPLATE_ID"},
        {"COMUNI", "CODICE"}};
    return keys.value(table);
}

// Prepares and executes one statement inside tr; for a select it also fetches all rows, so the
// whole result is read within the call.
void run(fb::Connection &conn, fb::Transaction &tr, const QString &sql)
{
    fb::Statement q(conn, tr);
    q.prepare(sql);
    q.execute();
    if (q.isSelect())
        q.fetchAll();
}

// Returns the code of the fb::Error that f throws, or 0 when f completes; exceptions of any other
// type pass through. Callers compare with 0 when any failure will do.
long failureCode(const std::function<void()> &f)
{
    try {
        f();
    } catch (const fb::Error &e) {
        return e.code();
    }
    return 0;
}

}  // namespace

// Each slot is a Qt Test case; a slot with a _data twin runs once per row added there.
class TestServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void attachFailures_data();
    void attachFailures();
    void rowHeldByAnotherAttachment();
    void rowFreeAfterCommitOrRollback_data();
    void rowFreeAfterCommitOrRollback();

    void userAdministration();
    void duplicateUserIsAnError();
    void roleMemberRunsEveryStatement();
    void roleMemberCannotChangeMetadata();
    void userWithoutRoleIsRefused_data();
    void userWithoutRoleIsRefused();
    void roleMembershipRow();

    void accessRegister();
    void attachedUserNames();
    void backupAndRestore();
    void backupToUnwritableFolder();

private:
    // A new services handle to the test server as SYSDBA on every call, used for user
    // administration and backup.
    fb::Services sysdbaServices() const
    {
        return fb::Services(testdb::server(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword());
    }
    // A new user of the private server, with the role granted in db when withRole.
    QString newUser(const testdb::FreshDatabase &db, bool withRole, const QString &first = QStringLiteral("Mario"),
                    const QString &last = QStringLiteral("Rossi"));
    // Connect parameters for db through the server as SYSDBA, who needs no role.
    fb::ConnectParams sysdba(const testdb::FreshDatabase &db) const
    {
        return testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword());
    }
};

// Every case needs the private server, so the check runs once before all of them.
void TestServer::initTestCase() { REQUIRE_TEST_SERVER(); }

QString TestServer::newUser(const testdb::FreshDatabase &db, bool withRole, const QString &first,
                            const QString &last)
{
    // The password is always pw- followed by the name, which callers rebuild to attach as the new
    // user.
    const QString name = testdb::uniqueUserName(QStringLiteral("u"));
    sysdbaServices().addUser({name, QStringLiteral("pw-") + name, first, QString(), last});
    // The grant runs as SYSDBA in db only, so membership belongs to that database while the user
    // itself lives on the server.
    if (withRole)
        testdb::execute(sysdba(db), QStringLiteral("GRANT KORVALEN_ROLE TO %1").arg(name));
    return name;
}

// Each row names a target, a password and the expected kind and code; an empty password means the
// right SYSDBA one, so only the first row fails at login.
void TestServer::attachFailures_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("kind");
    QTest::addColumn<long>("code");
    QTest::newRow("wrong password") << "db" << "wrong" << int(fb::Error::Kind::LoginRefused) << fb::isc::login;
    QTest::newRow("nobody on the port") << "noport" << "" << int(fb::Error::Kind::ServerUnreachable)
                                        << fb::isc::network_error;
    QTest::newRow("missing file") << "missing" << "" << int(fb::Error::Kind::CannotOpenFile) << fb::isc::io_error;
}

void TestServer::attachFailures()
{
    QFETCH(QString, where);
    QFETCH(QString, password);
    QFETCH(int, kind);
    QFETCH(long, code);
    testdb::FreshDatabase db;
    QString name = db.remoteName();
    // The noport form is host/port:path; the missing case points at a name beside the fresh file
    // that was never created.
    if (where == QLatin1String("noport"))
        name = QStringLiteral("127.0.0.1/1:") + db.path();   // nothing listens on port 1
    else if (where == QLatin1String("missing"))
        name = testdb::server() + QLatin1Char(':') + db.path() + QStringLiteral(".missing");
    fb::Connection conn;
    try {
        conn.attach(testdb::remote(name, QStringLiteral("SYSDBA"),
                                   password.isEmpty() ? testdb::sysdbaPassword() : password));
        QFAIL("attached");
    } catch (const fb::Error &e) {
        QCOMPARE(int(e.kind()), kind);
        QCOMPARE(e.code(), code);
        // All three failures share SQLCODE -902; kind and code are what tell them apart.
        QCOMPARE(e.sqlCode(), -902);
    }
    // A failed attach must leave the connection detached.
    QVERIFY(!conn.isAttached());
}

namespace {
// Two workstations on one database; the first has written a committed row back unchanged, so
// its open transaction holds the row.
struct TwoWorkstations {
    // Declared before the transactions, so each transaction is built on an existing connection
    // and, by reverse member order, destroyed before it.
    fb::Connection a, b;
    fb::Transaction ta{a}, tb{b};
    explicit TwoWorkstations(const fb::ConnectParams &params)
    {
        a.attach(params);
        b.attach(params);
        ta.start();
        tb.start();
        // ID 1 and year 2010 are what the tests update and read back.
        run(a, ta, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2010)"));
        // commitRetaining makes the row committed yet keeps ta running, so the next update locks
        // the row in a transaction that is still live.
        ta.commitRetaining();
        // Setting ANNO to itself changes no data but still takes the row's write lock.
        run(a, ta, QStringLiteral("update ANNUALITA set ANNO = ANNO where ANNUALITA_ID = 1"));
    }
};
}  // namespace

void TestServer::rowHeldByAnotherAttachment()
{
    testdb::FreshDatabase db;
    TwoWorkstations w(sysdba(db));
    fb::Connection &b = w.b;
    fb::Transaction &tb = w.tb;
    try {
        // b tries the same no-op update on the locked row; the error must both count as row in use
        // and carry the deadlock code.
        run(b, tb, QStringLiteral("update ANNUALITA set ANNO = ANNO where ANNUALITA_ID = 1"));
        QFAIL("the second workstation got the row");
    } catch (const fb::Error &e) {
        QVERIFY(e.isRowInUse());
        QCOMPARE(e.code(), fb::isc::deadlock);
    }
    // reading is never blocked
    fb::Statement q(b, tb);
    q.prepare(QStringLiteral("select ANNO from ANNUALITA where ANNUALITA_ID = 1"));
    q.execute();
    QVERIFY(q.fetch());
    // The test expects the value ta committed before this select.
    QCOMPARE(q.value(0).toInt(), 2010);
}

void TestServer::rowFreeAfterCommitOrRollback_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("after commit") << true;
    QTest::newRow("after rollback") << false;
}

void TestServer::rowFreeAfterCommitOrRollback()
{
    QFETCH(bool, commit);
    testdb::FreshDatabase db;
    TwoWorkstations w(sysdba(db));
    // Ending a's work either way releases the lock; the retaining forms keep ta running, so only
    // the release frees the row.
    if (commit)
        w.ta.commitRetaining();
    else
        w.ta.rollbackRetaining();
    // Must complete without throwing for the case to pass.
    run(w.b, w.tb, QStringLiteral("update ANNUALITA set ANNO = ANNO where ANNUALITA_ID = 1"));
    w.tb.commitRetaining();
}

void TestServer::userAdministration()
{
    fb::Services svc = sysdbaServices();
    const QString name = testdb::uniqueUserName(QStringLiteral("adm"));
    svc.addUser({name, QStringLiteral("segreta"), QStringLiteral("Anna"), QString(), QStringLiteral("Neri")});

    bool listed = false;
    // The user is found by exact name in the full list, with the names given at creation read
    // back.
    for (const fb::UserInfo &u : svc.users()) {
        if (u.userName == name) {
            listed = true;
            QCOMPARE(u.firstName, QStringLiteral("Anna"));
            QCOMPARE(u.lastName, QStringLiteral("Neri"));
        }
    }
    QVERIFY(listed);

    // a null field is left as it is; the password changes
    svc.modifyUser({name, QStringLiteral("nuova"), QString(), QString(), QStringLiteral("Neri Bianchi")});
    // Looked up in lower case, so the lookup must not depend on case.
    std::optional<fb::UserInfo> u = svc.user(name.toLower());
    QVERIFY(u.has_value());
    QCOMPARE(u->firstName, QStringLiteral("Anna"));
    QCOMPARE(u->lastName, QStringLiteral("Neri Bianchi"));

    // The database is needed only as an attach target for the new credentials.
    testdb::FreshDatabase db;
    fb::Connection conn;
    // The old password must now be refused with the login code, and the new one must attach.
    QCOMPARE(failureCode([&] { conn.attach(testdb::remote(db.remoteName(), name, QStringLiteral("segreta"))); }),
             fb::isc::login);
    conn.attach(testdb::remote(db.remoteName(), name, QStringLiteral("nuova")));
    conn.detach();

    svc.deleteUser(name);
    QVERIFY(!svc.user(name).has_value());
    // A second delete of the same name must throw; failureCode returns 0 only when the call
    // completes.
    QVERIFY(failureCode([&] { svc.deleteUser(name); }) != 0);
}

void TestServer::duplicateUserIsAnError()
{
    fb::Services svc = sysdbaServices();
    const QString name = testdb::uniqueUserName(QStringLiteral("dup"));
    svc.addUser({name, QStringLiteral("x"), QString(), QString(), QString()});
    // Adding the same name again must throw.
    QVERIFY(failureCode([&] { svc.addUser({name, QStringLiteral("y"), QString(), QString(), QString()}); }) != 0);
    // the failed action leaves the service usable
    QVERIFY(svc.user(name).has_value());
    // Removes the user from the server.
    svc.deleteUser(name);
}

void TestServer::roleMemberRunsEveryStatement()
{
    testdb::FreshDatabase db;
    const QString user = newUser(db, true);
    fb::Connection conn;
    // Attaches naming the role; the following query checks that the server applied it, trimming
    // CURRENT_ROLE before comparing.
    conn.attach(testdb::remote(db.remoteName(), user, QStringLiteral("pw-") + user, QStringLiteral("KORVALEN_ROLE")));
    QCOMPARE(testdb::scalar(conn, QStringLiteral("select CURRENT_ROLE from RDB$DATABASE")).toString().trimmed(),
             QStringLiteral("KORVALEN_ROLE"));
    fb::Transaction tr(conn);
    tr.start();
    for (const QString &table : appTables) {
        const QString key = keyOf(table);
        // Example: for UIU this runs insert into UIU (ID_UIU) values (99), then an update and a
        // delete of that row; SYS_PASSWORD gets the quoted 'X' instead.
        const QString value = table == QLatin1String("SYS_PASSWORD") ? QStringLiteral("'X'") : QStringLiteral("99");
        run(conn, tr, QStringLiteral("select * from %1").arg(table));
        run(conn, tr, QStringLiteral("insert into %1 (%2) values (%3)").arg(table, key, value));
        // The no-op update needs the update privilege without changing data, and the delete leaves
        // each table as it was.
        run(conn, tr, QStringLiteral("update %1 set %2 = %2 where %2 = %3").arg(table, key, value));
        run(conn, tr, QStringLiteral("delete from %1 where %2 = %3").arg(table, key, value));
    }
    for (const QString &gen : generators)
        run(conn, tr, QStringLiteral("select GEN_ID(%1, 1) from RDB$DATABASE").arg(gen));
    // what emptying the cadastral archive runs
    for (const char *gen : {"GEN_UIU_ID", "GEN_IDENTIF_ID", "GEN_INDIRIZZI_ID", "GEN_INTESTATI_ID"})
        conn.executeImmediate(tr, QStringLiteral("SET GENERATOR %1 TO 0").arg(gen));
    // Read-only objects and the system privilege table must still be readable through the role.
    run(conn, tr, QStringLiteral("select * from COMUNI Order By COMUNE"));
    run(conn, tr, QStringLiteral("Select * From SYS_LOG Order By DATA_IN DESC,TIME_IN DESC"));
    // The same membership lookup that roleMembershipRow runs with parameters.
    run(conn, tr, QStringLiteral("Select * From RDB$USER_PRIVILEGES Where(RDB$USER='%1' and RDB$PRIVILEGE='M' "
                                 "and RDB$RELATION_NAME='KORVALEN_ROLE')").arg(user));
    // Committing shows the whole batch, generator resets included, was accepted.
    tr.commit();

    // read-only tables stay read-only
    tr.start();
    QCOMPARE(failureCode([&] { run(conn, tr, QStringLiteral("delete from COMUNI")); }), fb::isc::no_priv);
    QCOMPARE(failureCode([&] { run(conn, tr, QStringLiteral("delete from SYS_LOG")); }), fb::isc::no_priv);
    tr.rollback();
}

void TestServer::roleMemberCannotChangeMetadata()
{
    testdb::FreshDatabase db;
    const QString user = newUser(db, true);
    fb::Connection conn;
    conn.attach(testdb::remote(db.remoteName(), user, QStringLiteral("pw-") + user, QStringLiteral("KORVALEN_ROLE")));
    fb::Transaction tr(conn);
    tr.start();
    try {
        // Metadata changes go through executeImmediate; no_priv is checked with hasCode rather
        // than by comparing code().
        conn.executeImmediate(tr, QStringLiteral("ALTER TABLE RUOLO ADD EXTRA VARCHAR(4)"));
        QFAIL("the role may alter tables");
    } catch (const fb::Error &e) {
        QVERIFY(e.isMetadataUpdateFailed());
        QVERIFY(e.hasCode(fb::isc::no_priv));
    }
}

// In both rows the attach itself succeeds; the refusal shows only when objects are touched.
void TestServer::userWithoutRoleIsRefused_data()
{
    QTest::addColumn<bool>("asksForRole");
    QTest::newRow("connects without the role") << false;
    QTest::newRow("asks for a role not granted") << true;
}

void TestServer::userWithoutRoleIsRefused()
{
    QFETCH(bool, asksForRole);
    testdb::FreshDatabase db;
    const QString user = newUser(db, false);
    fb::Connection conn;
    conn.attach(testdb::remote(db.remoteName(), user, QStringLiteral("pw-") + user,
                               asksForRole ? QStringLiteral("KORVALEN_ROLE") : QString()));
    fb::Transaction tr(conn);
    tr.start();
    // Every application table must refuse a plain select with no_priv, and so must advancing a
    // generator.
    for (const QString &table : appTables)
        QCOMPARE(failureCode([&] { run(conn, tr, QStringLiteral("select * from %1").arg(table)); }), fb::isc::no_priv);
    QCOMPARE(failureCode([&] { run(conn, tr, QStringLiteral("select GEN_ID(GEN_RUOLO_ID, 1) from RDB$DATABASE")); }),
             fb::isc::no_priv);
}

void TestServer::roleMembershipRow()
{
    testdb::FreshDatabase db;
    const QString member = newUser(db, true);
    const QString other = newUser(db, false);
    fb::Connection conn;
    conn.attach(sysdba(db));
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement q(conn, tr);
    q.prepare(QStringLiteral("Select * From RDB$USER_PRIVILEGES "
                             "Where(RDB$USER=:User and RDB$PRIVILEGE='M' and RDB$RELATION_NAME=:Role)"));
    q.setParam(QStringLiteral("Role"), QStringLiteral("KORVALEN_ROLE"));
    q.setParam(QStringLiteral("User"), member);
    q.execute();
    QCOMPARE(q.fetchAll().size(), 1);
    // The prepared statement is reused with User rebound: one row is expected for the member and
    // none for the other user.
    q.setParam(QStringLiteral("User"), other);
    q.execute();
    QCOMPARE(q.fetchAll().size(), 0);
}

void TestServer::accessRegister()
{
    testdb::FreshDatabase db;
    const QString user = newUser(db, true, QStringLiteral("Mario"), QStringLiteral("Rossi"));
    fb::Connection admin;
    admin.attach(sysdba(db));
    // Counted with admin already attached, so SYSDBA's own entry is in before and the check below
    // is relative to it.
    const int before = testdb::scalar(admin, QStringLiteral("select count(*) from SYS_LOG")).toInt();

    {
        fb::Connection conn;
        conn.attach(testdb::remote(db.remoteName(), user, QStringLiteral("pw-") + user, QStringLiteral("KORVALEN_ROLE")));
        // Attaching as the user must add exactly one row at once, whose DATA_OUT stays null while
        // the attachment is open.
        QCOMPARE(testdb::scalar(admin, QStringLiteral("select count(*) from SYS_LOG")).toInt(), before + 1);
        QVERIFY(testdb::scalar(admin, QStringLiteral("select DATA_OUT from SYS_LOG where USER_NAME = '%1'").arg(user))
                    .isNull());
        conn.detach();
    }

    fb::Transaction tr(admin);
    tr.start();
    fb::Statement q(admin, tr);
    q.prepare(QStringLiteral("select USER_NAME, USER_NAME_EXT, HOST_NAME, DATA_IN, TIME_IN, DATA_OUT, TIME_OUT "
                             "from SYS_LOG where USER_NAME = :U"));
    q.setParam(QStringLiteral("U"), user);
    // the disconnect trigger runs as the attachment closes; give the server a moment
    QVector<fb::Row> rows;
    // Up to 50 tries 20 ms apart, about one second in all; between tries the transaction is
    // committed retaining before the next read.
    for (int i = 0; i < 50; ++i) {
        q.execute();
        rows = q.fetchAll();
        // Index 5 is DATA_OUT in the select list; non-null means the disconnect was recorded.
        if (rows.size() == 1 && !rows[0][5].isNull())
            break;
        tr.commitRetaining();
        QTest::qWait(20);
    }
    QCOMPARE(rows.size(), 1);
    const fb::Row r = rows.first();
    // USER_NAME_EXT holds the last name, a space, then the first name from the user's server
    // entry, here the defaults newUser was given.
    QCOMPARE(r[1].toString(), QStringLiteral("Rossi Mario"));
    // HOST_NAME is expected as the loopback address of the attaching client.
    QCOMPARE(r[2].toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(r[3].toDate(), QDate::currentDate());
    QVERIFY(r[4].toTime().isValid());
    QCOMPARE(r[5].toDate(), QDate::currentDate());
    // Both dates are today, so the time out must not precede the time in.
    QVERIFY(r[6].toTime() >= r[4].toTime());
}

void TestServer::attachedUserNames()
{
    testdb::FreshDatabase db;
    const QString user = newUser(db, true);
    fb::Connection admin, conn;
    admin.attach(sysdba(db));
    conn.attach(testdb::remote(db.remoteName(), user, QStringLiteral("pw-") + user, QStringLiteral("KORVALEN_ROLE")));
    const QStringList seenByAdmin = admin.attachedUserNames();
    // SYSDBA must see both attachments; on failure the message lists every name seen.
    QVERIFY2(seenByAdmin.contains(QStringLiteral("SYSDBA")) && seenByAdmin.contains(user),
             qPrintable(seenByAdmin.join(QLatin1Char(' '))));
    // The non-administrator sees only its own attachment, so exactly its name.
    QCOMPARE(conn.attachedUserNames(), QStringList{user});
}

void TestServer::backupAndRestore()
{
    testdb::FreshDatabase db;
    {
        // This connection goes out of scope before the backup starts, after committing the row.
        fb::Connection conn;
        conn.attach(sysdba(db));
        fb::Transaction tr(conn);
        tr.start();
        run(conn, tr, QStringLiteral("insert into ENTI (ENTE_ID, ENTE_DENOMINAZIONE_1) values (1, 'Comune di Forlì')"));
        tr.commit();
    }
    // QFileInfo later reads the backup locally, so the server must share this file system.
    const QString backup = db.path() + QStringLiteral(".fbk");
    const QString restored = db.path() + QStringLiteral(".restored.fdb");
    fb::Services svc = sysdbaServices();

    QStringList lines;
    // Each output line reaches the callback; more than 20 lines and a mention of RUOLO show the
    // run went through the tables.
    svc.backup(db.path(), backup, [&](const QString &line) { lines << line; });
    QVERIFY2(lines.size() > 20, qPrintable(QString::number(lines.size())));
    QVERIFY(lines.join(QLatin1Char('\n')).contains(QLatin1String("RUOLO")));
    QVERIFY(QFileInfo(backup).size() > 0);

    lines.clear();
    // Default restore options; the new file is then attached as server:path.
    svc.restore(backup, restored, fb::RestoreOptions{}, [&](const QString &line) { lines << line; });
    QVERIFY(lines.size() > 20);

    fb::Connection conn;
    conn.attach(testdb::remote(testdb::server() + QLatin1Char(':') + restored, QStringLiteral("SYSDBA"),
                               testdb::sysdbaPassword()));
    QCOMPARE(testdb::scalar(conn, QStringLiteral("select ENTE_DENOMINAZIONE_1 from ENTI")).toString(),
             QStringLiteral("Comune di Forlì"));
    // COMUNI comes filled in the delivered database; more than 7800 rows shows its contents
    // survived the round trip.
    QVERIFY(testdb::scalar(conn, QStringLiteral("select count(*) from COMUNI")).toInt() > 7800);
}

void TestServer::backupToUnwritableFolder()
{
    testdb::FreshDatabase db;
    fb::Services svc = sysdbaServices();
    QStringList lines;
    const long code = failureCode(
        [&] { svc.backup(db.path(), QStringLiteral("/nonexistent-folder/x.fbk"), [&](const QString &l) { lines << l; }); });
    QVERIFY(code != 0);
    // the service is usable again at once
    svc.backup(db.path(), db.path() + QStringLiteral(".fbk"));
}

// Runs the cases with a core application only, which QTest::qWait's event processing relies on.
QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
