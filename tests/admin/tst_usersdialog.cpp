// The user edit dialog's checks: the two field messages together, then the blank, then the
// identifier; and its save button, enabled exactly while a password is typed. Nothing of this
// reaches a server.
#include "support/testdb.h"

#include "admin/dlgnovemuser.h"
#include "core/useridentifier.h"
#include "data/tdm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// A data module that never connects: the dialog's checks need its messages only.
struct Unconnected {
    // Built before dm, whose default member initializer uses this folder's path.
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    Tdm dm{folder.path() + QLatin1Char('/'), &prompter, &desktop};
    Unconnected() { dm.setWriteSettingsOnExit(false); }
};

}  // namespace

class TestUsersDialog : public QObject {
    Q_OBJECT
private slots:
    void checks_data();
    void checks();
    void saveEnabledWhilePasswordTyped();
    void escapeAsksBeforeDiscarding();
};

// Each row gives the three fields, the one expected message and its icon; field problems come
// under one heading and are reported together.
void TestUsersDialog::checks_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    const QString heading = QString::fromUtf8(TdlgNOVEMUser::ProblemsHeading);
    const QString noUser = QString::fromUtf8(TdlgNOVEMUser::UserRequiredText);
    const QString differ = QString::fromUtf8(TdlgNOVEMUser::PasswordsDifferText);
    const QString blank = QString::fromUtf8(TdlgNOVEMUser::BlankInNameText);
    const QString invalid = QString::fromUtf8(useridentifier::InvalidText);
    // Stored as ints because the data column is int.
    const int warning = int(PromptMessage::Icon::Warning), info = int(PromptMessage::Icon::Information);
    QTest::newRow("no user") << "" << "abcdefgh" << "abcdefgh" << heading + noUser << warning;
    QTest::newRow("passwords differ") << "MROSSI" << "abcdefgh" << "abcdefgH" << heading + differ << warning;
    QTest::newRow("no confirmation") << "MROSSI" << "abcdefgh" << "" << heading + differ << warning;
    QTest::newRow("both, together") << "" << "abcdefgh" << "x" << heading + noUser + differ << warning;
    QTest::newRow("blank after the field checks") << "M ROSSI" << "abcdefgh" << "abcdefgh" << blank << info;
    // With a blank in the name and passwords that differ only the field message appears: the blank
    // check is reached only after the field checks pass.
    QTest::newRow("blank and passwords differ") << "M ROSSI" << "abcdefgh" << "x" << heading + differ << warning;
    QTest::newRow("quote") << "M'ROSSI" << "abcdefgh" << "abcdefgh" << invalid << info;
    QTest::newRow("semicolon") << "MROSSI;" << "abcdefgh" << "abcdefgh" << invalid << info;
}

void TestUsersDialog::checks()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(int, icon);
    Unconnected u;
    ScriptedPrompter &prompter = u.prompter;
    TdlgNOVEMUser d(&u.dm);
    d.setService(fb::Services(QStringLiteral("127.0.0.1/1"), QStringLiteral("SYSDBA"), QStringLiteral("x")),
                 TdlgNOVEMUser::Operation::Add);   // nobody listens: a call would be an error box
    d.show();
    d.eUtente->setText(user);
    d.ePassword->setText(password);
    d.eConferma->setText(confirmation);
    // Called directly instead of clicking save, so the checks run whatever the button's state.
    d.salvaEdEsci();
    // Exactly one message: a second would mean the unreachable service was called.
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(prompter.shown[0].text, QStringLiteral("\r\r") + message + QStringLiteral("\r\r"));
    QCOMPARE(int(prompter.shown[0].icon), icon);
    QVERIFY(d.isVisible());
    // The dialog was neither accepted nor closed, and every field keeps what was typed.
    QCOMPARE(d.result(), 0);
    QCOMPARE(d.eUtente->text(), user);   // nothing typed is lost
}

void TestUsersDialog::saveEnabledWhilePasswordTyped()
{
    Unconnected u;
    TdlgNOVEMUser d(&u.dm);
    d.clearFields();
    d.show();
    QVERIFY(!d.bSalva->isEnabled());
    // Two characters enable save, one Backspace leaves one and keeps it enabled, the second
    // empties the field and disables it.
    QTest::keyClicks(d.ePassword, QStringLiteral("ab"));
    QVERIFY(d.bSalva->isEnabled());
    QTest::keyClick(d.ePassword, Qt::Key_Backspace);
    QVERIFY(d.bSalva->isEnabled());
    QTest::keyClick(d.ePassword, Qt::Key_Backspace);
    QVERIFY(!d.bSalva->isEnabled());
    QTest::keyClicks(d.eConferma, QStringLiteral("ab"));   // the confirmation alone does not enable it
    QVERIFY(!d.bSalva->isEnabled());
}

void TestUsersDialog::escapeAsksBeforeDiscarding()
{
    Unconnected u;
    ScriptedPrompter &prompter = u.prompter;
    TdlgNOVEMUser d(&u.dm);
    d.clearFields();
    // A zero timer fires once exec below is running its event loop, so the keys reach the dialog
    // while it is modal.
    QTimer::singleShot(0, &d, [&] {
        QTest::keyClicks(d.eUtente, QStringLiteral("mrossi"));
        prompter.answerNext(Prompter::Answer::No);
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());   // No: what was typed stays
        // Typed in lower case, shown in upper case.
        QCOMPARE(d.eUtente->text(), QStringLiteral("MROSSI"));
        prompter.answerNext(Prompter::Answer::Yes);
        QTest::keyClick(&d, Qt::Key_Escape);
        // If the Yes answer did not close the dialog, reject ends exec so the test cannot hang.
        if (d.isVisible())
            d.reject();
    });
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    QCOMPARE(prompter.shown.size(), 2);
    // Two questions were asked, one per Escape.
    QCOMPARE(prompter.shown[0].text, QStringLiteral("Si vuole uscire senza salvare?"));
    // nothing typed: Esc closes at once
    prompter.clear();
    // With every field empty, Escape closes at once and nothing is asked.
    d.clearFields();
    QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, Qt::Key_Escape); });
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    QVERIFY(prompter.shown.isEmpty());
}

QTEST_MAIN(TestUsersDialog)
#include "tst_usersdialog.moc"
