// The users page and its edit dialog, on the private server as SYSDBA: users added, modified
// and removed through the server's user administration, the program's role granted and
// revoked by the checkbox, and user names that could not stand in a statement refused.
#include "support/showings.h"
#include "support/testdb.h"

#include "admin/dlgnovemuser.h"
#include "admin/userspage.h"
#include "core/useridentifier.h"
#include "data/session.h"
#include "data/tdm.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// Each call opens a new services handle on the private server as SYSDBA, so the tests add, read
// and delete users beside the page under test and can check what the server itself stored.
fb::Services sysdbaServices() { return fb::Services(testdb::server(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword()); }

// The data module logged in on a fresh database of the private server.
struct Login {
    // Declared before dm on purpose: members are built in declaration order, and dm's constructor
    // already takes this folder's path and the addresses of prompter and desktop.
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm;
    // Set in the constructor body from Session::open; the Session object itself is a local there,
    // and only this outcome and the logged-in dm remain.
    Session::Outcome outcome;
    Login(const testdb::FreshDatabase &db, const QString &user, const QString &password)
        : dm(folder.path() + QLatin1Char('/'), &prompter, &desktop)
    {
        // Keeps the data module from writing settings when a Login is destroyed at the end of a
        // test.
        dm.setWriteSettingsOnExit(false);
        Session s(dm);
        outcome = s.open(ConnectionSettings::remote(testdb::server(), db.path()), {user, password});
    }
};

// Members are destroyed in reverse order, so page goes before admin and never outlives the data
// module it was given, and the fresh database db is released last.
struct Fixture {
    testdb::FreshDatabase db;
    std::unique_ptr<Login> admin;
    std::unique_ptr<TUsersPage> page;
    Fixture()
    {
        admin = std::make_unique<Login>(db, QStringLiteral("SYSDBA"), testdb::sysdbaPassword());
        // The page is only built once the SYSDBA login reached Session::Outcome::Connected.
        QCOMPARE(int(admin->outcome), int(Session::Outcome::Connected));
        page = std::make_unique<TUsersPage>(&admin->dm);
    }
    ScriptedPrompter &prompter() { return admin->prompter; }
    // Role rows of the user, as another attachment sees them (so: committed).
    int roleRows(const QString &user) const
    {
        // A new attachment of its own, so only grants that were committed are counted, not ones
        // still pending in the page's transaction.
        fb::Connection c;
        c.attach(testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword()));
        // Counts role-membership rows (privilege 'M') of the user on the program's role; the tests
        // expect 1 after a grant and 0 after a revoke. The name is pasted into the statement, so
        // only generated names are passed here.
        return testdb::scalar(c, QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER = '%1' "
                                                "and RDB$PRIVILEGE = 'M' and RDB$RELATION_NAME = 'KORVALEN_ROLE'")
                                     .arg(user))
            .toInt();
    }
    QString newUser(bool enabled)
    {
        // The password is always "pw-" followed by the name, which is how loginAs calls below
        // rebuild it.
        const QString name = testdb::uniqueUserName(QStringLiteral("pg"));
        // Added through the services handle, not the page, so the page sees the user only after
        // loadUsers; every caller reloads right after.
        sysdbaServices().addUser({name, QStringLiteral("pw-") + name, QStringLiteral("Mario"), QString(), QStringLiteral("Rossi")});
        if (enabled)
            testdb::execute(testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword()),
                            QStringLiteral("GRANT KORVALEN_ROLE TO %1").arg(name));
        // Returned as generated; callers also lower-case it to test that login matches the role
        // under the same name.
        return name;
    }
    // A second workstation's login.
    Session::Outcome loginAs(const QString &user, const QString &password) const
    {
        // A whole second Login with its own folder and data module; it is destroyed on return, so
        // only its outcome leaves this function.
        Login other(db, user, password);
        return other.outcome;
    }
    QString cell(int column) const
    {
        // The grid shows the sort proxy, so its current index is mapped back to the source model's
        // row before reading the cell, which keeps the result right under any sort order.
        return page->mtUtenti->item(page->sorted->mapToSource(page->grid->currentIndex()).row(), column)->text();
    }
};

void fillDialog(TdlgNOVEMUser *d, const QString &user, const QString &password, const QString &confirmation,
                const QString &last, const QString &first)
{
    // In modify mode the user field is disabled, so the name is typed only when it can be; callers
    // pass an empty name there anyway.
    if (d->eUtente->isEnabled())
        QTest::keyClicks(d->eUtente, user);
    // The passwords are typed key by key rather than set, because the save button follows typing
    // in the password field.
    QTest::keyClicks(d->ePassword, password);
    QTest::keyClicks(d->eConferma, confirmation);
    // The names are set directly: nothing in the dialog reacts to them being typed.
    d->eCognome->setText(last);
    d->eNome->setText(first);
}

}  // namespace

class TestUsers : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the others, so the server requirement is checked before
    // any Fixture is built.
    void initTestCase() { REQUIRE_TEST_SERVER(); }
    void addModifyRemove();
    void enablingGrantsTheRoleAndTheLogin();
    void movingNeverGrantsOrRevokes();
    void removingAnEnabledUserRevokesFirst();
    void administratorCannotBeRemoved();
    void nameThatCannotBeAStatementIsRefused_data();
    void nameThatCannotBeAStatementIsRefused();
    void listedNameThatIsNotAnIdentifierIsNeverGranted();
};

void TestUsers::addModifyRemove()
{
    Fixture f;
    // Typed in lower case while the page is expected to list the upper-case form, which checks
    // that the page shows the name as the server stores it.
    const QString typed = testdb::uniqueUserName(QStringLiteral("nuovo")).toLower();
    const QString name = typed.toUpper();
    // The queued lambda runs while the dialog is up, inside the trigger below; unexpected is
    // checked to be zero afterwards.
    Showings dialog(f.page->dlgUser);
    dialog.then([&] {
        QCOMPARE(f.page->dlgUser->windowTitle(), QStringLiteral("Pannello di Controllo - Nuovo utente"));
        fillDialog(f.page->dlgUser, typed, QStringLiteral("primapw1"), QStringLiteral("primapw1"),
                   QStringLiteral("Bianchi"), QStringLiteral("Anna"));
        f.page->dlgUser->bSalva->click();
    });
    f.page->aAggiungi->trigger();
    QCOMPARE(dialog.unexpected, 0);
    // No message box at all may appear; on failure the texts shown are printed joined with '|'.
    QVERIFY2(f.prompter().shown.isEmpty(), qPrintable(f.prompter().texts().join('|')));
    // listed under the name Firebird keeps, not enabled
    QCOMPARE(f.page->currentUser(), name);
    QCOMPARE(f.cell(TUsersPage::COGN), QStringLiteral("Bianchi"));
    QCOMPARE(f.cell(TUsersPage::NOME), QStringLiteral("Anna"));
    // The enable panel is visible for any user other than SYSDBA, and a new user starts unchecked
    // with no role row: adding never grants.
    QVERIFY(!f.page->pnlUserEnable->isHidden());
    QVERIFY(!f.page->cb_Enable->isChecked());
    QCOMPARE(f.page->cb_Enable->text(), QStringLiteral("Abilita %1 per l'accesso a Ormeda").arg(name));
    QCOMPARE(f.roleRows(name), 0);

    // modify: the name stays, a new password and the names are set
    dialog.then([&] {
        TdlgNOVEMUser *d = f.page->dlgUser;
        QCOMPARE(d->windowTitle(), QStringLiteral("Pannello di Controllo - Modifica utente"));
        // The name cannot be changed, the password starts empty and save stays disabled until a
        // password is typed.
        QVERIFY(!d->eUtente->isEnabled());
        QCOMPARE(d->eUtente->text(), name);
        QCOMPARE(d->eCognome->text(), QStringLiteral("Bianchi"));
        QVERIFY(d->ePassword->text().isEmpty());
        QVERIFY(!d->bSalva->isEnabled());
        // An empty first name is passed, and the server is then checked to hold an empty first
        // name, so clearing a field is saved as well.
        fillDialog(d, QString(), QStringLiteral("secondapw"), QStringLiteral("secondapw"), QStringLiteral("Verdi"),
                   QString());
        d->bSalva->click();
    });
    QTest::keyClick(f.page->grid, Qt::Key_Return);   // Enter on the row modifies it
    QCOMPARE(dialog.unexpected, 0);
    QVERIFY2(f.prompter().shown.isEmpty(), qPrintable(f.prompter().texts().join('|')));
    QCOMPARE(f.page->currentUser(), name);
    const auto stored = sysdbaServices().user(name);
    QVERIFY(stored.has_value());
    QCOMPARE(stored->lastName, QStringLiteral("Verdi"));
    QCOMPARE(stored->firstName, QString());
    QCOMPARE(f.cell(TUsersPage::COGN), QStringLiteral("Verdi"));
    fb::Connection c;
    // Attaching under the new password shows that the server took the change.
    c.attach(testdb::remote(f.db.remoteName(), name, QStringLiteral("secondapw")));
    c.detach();

    // remove, after the question
    f.page->aRimuovi->trigger();
    QCOMPARE(f.prompter().texts(), QStringList{QString::fromUtf8(TUsersPage::RemoveQuestion)});
    QVERIFY(f.prompter().shown.first().defaultNo);   // a removal: NO preselected
    // The user is gone both from the server and from the page's list.
    QVERIFY(!sysdbaServices().user(name).has_value());
    QVERIFY(!f.page->selectUser(name));
}

void TestUsers::enablingGrantsTheRoleAndTheLogin()
{
    Fixture f;
    const QString name = f.newUser(false);
    f.page->loadUsers();
    QVERIFY(f.page->selectUser(name));
    QVERIFY(!f.page->cb_Enable->isChecked());
    // The user exists but is not in the role, so the program's login refuses it with NotInRole
    // rather than failing to connect.
    QCOMPARE(f.loginAs(name.toLower(), QStringLiteral("pw-") + name), Session::Outcome::NotInRole);

    f.page->cb_Enable->setFocus();
    QTest::keyClick(f.page->cb_Enable, Qt::Key_Space);   // the user's own click
    QVERIFY(f.page->cb_Enable->isChecked());
    QCOMPARE(f.roleRows(name), 1);   // committed
    QVERIFY(f.prompter().shown.isEmpty());
    // typed in lower case, the login finds the role under the same name
    QCOMPARE(f.loginAs(name.toLower(), QStringLiteral("pw-") + name), Session::Outcome::Connected);

    // A plain click unchecks it, which revokes the role: no row is left and the login is refused
    // again.
    f.page->cb_Enable->click();
    QVERIFY(!f.page->cb_Enable->isChecked());
    QCOMPARE(f.roleRows(name), 0);
    // Here the upper-case name is used, so both spellings reach the same role check.
    QCOMPARE(f.loginAs(name, QStringLiteral("pw-") + name), Session::Outcome::NotInRole);
}

void TestUsers::movingNeverGrantsOrRevokes()
{
    Fixture f;
    const QString on = f.newUser(true), off = f.newUser(false);
    f.page->loadUsers();
    // Selecting rows back and forth, twice, only reloads the checkbox state; none of these changes
    // may grant or revoke.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(f.page->selectUser(on));
        QVERIFY(f.page->cb_Enable->isChecked());
        QVERIFY(f.page->selectUser(off));
        QVERIFY(!f.page->cb_Enable->isChecked());
        QVERIFY(f.page->selectUser(QStringLiteral("SYSDBA")));
    }
    // After a descending sort, pressing Down once per user walks the current row past every user,
    // still without any prompt or change.
    f.page->grid->sortByColumn(TUsersPage::USER_NAME, Qt::DescendingOrder);
    QVERIFY(f.page->selectUser(off));
    for (int i = 0; i < f.page->userCount(); ++i)
        QTest::keyClick(f.page->grid, Qt::Key_Down);
    QCOMPARE(f.roleRows(on), 1);
    QCOMPARE(f.roleRows(off), 0);
    QVERIFY(f.prompter().shown.isEmpty());
}

void TestUsers::removingAnEnabledUserRevokesFirst()
{
    Fixture f;
    const QString name = f.newUser(true);
    f.page->loadUsers();
    QVERIFY(f.page->selectUser(name));
    QVERIFY(f.page->cb_Enable->isChecked());
    // The Delete key on the grid removes the current user after the same question as the remove
    // action.
    QTest::keyClick(f.page->grid, Qt::Key_Delete);
    QCOMPARE(f.prompter().texts(), QStringList{QString::fromUtf8(TUsersPage::RemoveQuestion)});
    QVERIFY(!sysdbaServices().user(name).has_value());
    // a user made again under the same name does not find the role waiting for him
    QCOMPARE(f.roleRows(name), 0);
}

void TestUsers::administratorCannotBeRemoved()
{
    Fixture f;
    f.newUser(false);
    f.page->loadUsers();
    // For SYSDBA both the enable panel and the remove action are hidden.
    QVERIFY(f.page->selectUser(QStringLiteral("SYSDBA")));
    QVERIFY(f.page->pnlUserEnable->isHidden());
    QVERIFY(!f.page->aRimuovi->isVisible());
    // The method and the Delete key are each refused without even asking, and SYSDBA stays on the
    // server.
    f.page->rimuoviUtente();
    QTest::keyClick(f.page->grid, Qt::Key_Delete);
    QVERIFY(f.prompter().shown.isEmpty());
    QVERIFY(sysdbaServices().user(QStringLiteral("SYSDBA")).has_value());
    // another user has both again
    QTest::keyClick(f.page->grid, Qt::Key_Down);
    // SYSDBA may be the last row, where Down does not move; then Up reaches another user.
    if (f.page->currentUser() == QLatin1String("SYSDBA"))
        QTest::keyClick(f.page->grid, Qt::Key_Up);
    QVERIFY(f.page->currentUser() != QLatin1String("SYSDBA"));
    QVERIFY(!f.page->pnlUserEnable->isHidden());
    QVERIFY(f.page->aRimuovi->isVisible());

    // the logged-in user's own account is not modified here: its password comes through
    // "Cambio password", which reconnects; the dialog does not even open
    QVERIFY(f.page->selectUser(QStringLiteral("SYSDBA")));
    Showings dialog(f.page->dlgUser);
    // Called while SYSDBA, the logged-in account, is current: one message is shown and the dialog
    // never opens.
    f.page->modificaUtente();
    QCOMPARE(dialog.shown, 0);
    QCOMPARE(f.prompter().texts().size(), 1);
    // Trimmed because prompter texts are framed by carriage returns, as the refused-name test
    // shows.
    QCOMPARE(f.prompter().texts().first().trimmed(), QString::fromUtf8(TUsersPage::OwnAccountText));
}

void TestUsers::nameThatCannotBeAStatementIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QString invalid = QString::fromUtf8(useridentifier::InvalidText);
    // %1: a name of this run, so that nothing else on the server can be mistaken for it
    QTest::newRow("blank") << "%1 ROSSI" << QString::fromUtf8(TdlgNOVEMUser::BlankInNameText);
    QTest::newRow("quote") << "%1'ROSSI" << invalid;
    QTest::newRow("semicolon") << "%1;DROP" << invalid;
    QTest::newRow("double quote") << "%1\"ROSSI" << invalid;
    QTest::newRow("digit first") << "1%1" << invalid;
}

void TestUsers::nameThatCannotBeAStatementIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QString base = testdb::uniqueUserName(QStringLiteral("q"));
    // The placeholder is filled with this run's base, which is then searched for on the server to
    // prove nothing was created.
    name = name.arg(base);
    Fixture f;
    Showings dialog(f.page->dlgUser);
    bool stayed = false;
    dialog.then([&] {
        fillDialog(f.page->dlgUser, name, QStringLiteral("unapassword"), QStringLiteral("unapassword"), QString(),
                   QString());
        f.page->dlgUser->bSalva->click();
        // Read inside the lambda, since the dialog is closed by reject right after.
        stayed = f.page->dlgUser->isVisible();
        // Focus goes back to the user field; an offscreen run may not make the dialog the active
        // window, which is allowed.
        QVERIFY(f.page->dlgUser->eUtente->hasFocus() || !f.page->dlgUser->isActiveWindow());
        f.page->dlgUser->reject();
    });
    f.prompter().answerNext(Prompter::Answer::Yes);   // leave without saving
    f.page->aAggiungi->trigger();
    QVERIFY(stayed);
    QVERIFY(!f.prompter().shown.isEmpty());
    // The first message is the refusal, framed by two carriage returns on each side and shown with
    // the information icon.
    QCOMPARE(f.prompter().shown[0].text, QStringLiteral("\r\r") + message + QStringLiteral("\r\r"));
    QCOMPARE(f.prompter().shown[0].icon, PromptMessage::Icon::Information);
    for (const fb::UserInfo &u : sysdbaServices().users())
        QVERIFY2(!u.userName.contains(base), qPrintable(u.userName));
}

void TestUsers::listedNameThatIsNotAnIdentifierIsNeverGranted()
{
    // a user made by another tool, whose name cannot be pasted into a statement
    Fixture f;
    // The semicolon makes a name that cannot be pasted unquoted into a GRANT statement.
    const QString name = testdb::uniqueUserName(QStringLiteral("x")) + QStringLiteral(";Y");
    try {
        sysdbaServices().addUser({name, QStringLiteral("pw"), QString(), QString(), QString()});
    } catch (const fb::Error &e) {
        // Some servers refuse such a name outright; then there is nothing to test.
        QSKIP(qPrintable(QStringLiteral("the server refuses such a name: ") + e.message()));
    }
    f.page->loadUsers();
    // The guard deletes the user on every way out of the test, failures included.
    const auto cleanup = qScopeGuard([&] { sysdbaServices().deleteUser(name); });
    // The name as the server lists it, which may differ in case from the one added.
    const QString listed = sysdbaServices().user(name)->userName;
    QVERIFY(f.page->selectUser(listed));
    // Clicking shows the invalid-identifier message and leaves the box unchecked with no role row:
    // the name never reaches a statement.
    f.page->cb_Enable->click();
    QCOMPARE(f.prompter().texts(),
             QStringList{QStringLiteral("\r\r") + QString::fromUtf8(useridentifier::InvalidText) + QStringLiteral("\r\r")});
    QVERIFY(!f.page->cb_Enable->isChecked());
    QCOMPARE(f.roleRows(listed), 0);
}

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
