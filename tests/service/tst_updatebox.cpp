// "Aggiornamento via Internet" against a local HTTP server: the system's messages for each
// outcome, the question before the download, the hourglass, the closing mark, the hand-over.
#include "service/dlgupdatebox.h"
#include "service/updater.h"
#include "updateserver.h"

#include "core/conventions.h"
#include "data/tdm.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestUpdateBox : public QObject {
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
};

// For each row the expected list holds the messages whose caption differs from the dialog's title,
// with "?" for the yes/no question. downloading is the value of conventions::updateDownloading
// after the row.
void TestUpdateBox::outcome_data()
{
    QTest::addColumn<int>("status");           // of the information file; 0: nobody listens
    QTest::addColumn<QByteArray>("info");      // %SHA%: the setup's true hash
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QStringList>("texts");    // the system's messages, in order ("?": the question)
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<bool>("downloading");     // the closing mark afterwards

    // The expected texts come from the dialog's own constants, so the wording lives in one place.
    const QString none = QString::fromUtf8(TdlgUpdateBox::NoUpdateText);
    const QString aborted = QString::fromUtf8(TdlgUpdateBox::AbortedText);
    QTest::newRow("no update") << 200 << QByteArray("#version=8.03\n") << true << QStringList{none} << false << false;
    QTest::newRow("no information file")
        << 404 << QByteArray() << true << QStringList{QString::fromUtf8(TdlgUpdateBox::NoInformationText)} << false
        << false;
    QTest::newRow("host unreachable") << 0 << QByteArray() << true
                                      << QStringList{QString::fromUtf8(TdlgUpdateBox::UnreachableText)} << false
                                      << false;
    const QByteArray newer = "#version=8.10\n#message={Versione 8.10\nnuove stampe}\n#url=/setup.sh\n#sha256=";
    QTest::newRow("newer, refused") << 200 << newer + "%SHA%\n" << false << QStringList{"?", aborted} << false << false;
    QTest::newRow("newer, checked, handed over")
        << 200 << newer + "%SHA%\n" << true << QStringList{"?"} << true << true;
    // a download that ends without a setup lets the program ask again before it closes
    QTest::newRow("newer, hash differs")
        << 200 << newer + QByteArray(64, 'f') + "\n" << true << QStringList{"?", aborted} << false << false;
    // what would refuse the download is told before the question
    QTest::newRow("newer, no hash") << 200 << newer + "\n" << true << QStringList{aborted} << false << false;
}

void TestUpdateBox::outcome()
{
    QFETCH(int, status);
    QFETCH(QByteArray, info);
    QFETCH(bool, answerYes);
    QFETCH(QStringList, texts);
    QFETCH(bool, handedOver);
    QFETCH(bool, downloading);
    // updateDownloading is shared global state, so it is cleared before and after each row to keep
    // one row's mark out of the next.
    conventions::updateDownloading = false;

    const QByteArray setup = "#!/bin/sh\nexit 0\n";
    info.replace("%SHA%", QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex());
    UpdateServer server;
    // Only 200 registers the file; 404 relies on the server's default, and 0 uses the closed port
    // below.
    if (status == 200)
        server.answers[QStringLiteral("/release.inf")] = {200, info};
    server.answers[QStringLiteral("/setup.sh")] = {200, setup};
    QTemporaryDir folder, downloads;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    // The scripted prompter and desktop record messages instead of showing them, so prompter.shown
    // can be compared afterwards.
    Tdm dm(folder.path() + QLatin1Char('/'), &prompter, &desktop);
    dm.ini().updateUrl = status == 0
                             ? QStringLiteral("http://127.0.0.1:%1/release.inf").arg(UpdateServer::closedPort())
                             : server.url(QStringLiteral("/release.inf")).toString();
    // Only the refused row scripts a No for the question.
    if (!answerYes)
        prompter.answerNext(Prompter::Answer::No);

    TdlgUpdateBox box(dm);
    box.updater->downloadFolder = downloads.path();
    QStringList handed;
    // Replacing handOver keeps the setup from being run, and returning true reports the hand-over
    // as done.
    box.handOver = [&](const QStringList &files) {
        handed = files;
        return true;
    };
    box.show();
    QCOMPARE(box.lText->text(),
             QStringLiteral("Il programma proverà a contattare il Server VRD degli aggiornamenti per vedere se esiste "
                            "una versione più aggiornata del software."));
    QTest::mouseClick(box.bAvviaVerifica, Qt::LeftButton);
    // The cursor is set as soon as the click is handled, before the server can answer.
    QVERIFY(QApplication::overrideCursor());   // the hourglass while the server is asked
    // Handed-over rows end when files arrive; the others end once at least as many messages as
    // expected were shown.
    QTRY_VERIFY_WITH_TIMEOUT(!box.updater->isBusy() && !QApplication::overrideCursor() &&
                                 (handedOver ? !handed.isEmpty() : prompter.shown.size() >= texts.size()),
                             30000);

    // the system's messages first, each followed by the layer's own account where it has one
    QStringList system;
    // Questions become "?", and messages captioned with other titles are the system's own. Other
    // messages with the dialog's title are its own accounts and are left out of the comparison.
    for (const PromptMessage &m : prompter.shown) {
        if (m.buttons == PromptMessage::Buttons::YesNo) {
            system << QStringLiteral("?");
            QCOMPARE(m.caption, QStringLiteral("Aggiornamento via Internet"));
            // The line break inside the message's braces reaches the question as a carriage
            // return.
            QVERIFY2(m.text.contains(QStringLiteral("8.10")) && m.text.contains(QStringLiteral("Versione 8.10\rnuove stampe")),
                     qPrintable(m.text));
        } else if (m.caption != QStringLiteral("Aggiornamento via Internet")) {
            system << m.text.trimmed();
        }
    }
    QCOMPARE(system, texts);
    QCOMPARE(handed.isEmpty(), !handedOver);
    if (handedOver) {
        QCOMPARE(handed, QStringList{QDir(downloads.path()).filePath(QStringLiteral("setup.sh"))});
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QCOMPARE(box.progress->value(), 100);
    } else {
        // Without a hand-over the bar stays at zero, the button can start a new check, and no
        // download is kept.
        QCOMPARE(box.progress->value(), 0);
        QVERIFY(box.bAvviaVerifica->isEnabled());
        QVERIFY(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
    }
    // After a yes, an aborted row must end with a message that names SHA-256 as the reason.
    if (texts.contains(QString::fromUtf8(TdlgUpdateBox::AbortedText)) && answerYes)
        QVERIFY2(prompter.shown.last().text.contains(QStringLiteral("SHA-256")), "the user is told why");
    QCOMPARE(conventions::updateDownloading, downloading);
    conventions::updateDownloading = false;
}

// Widgets and the override cursor need a full QApplication.
QTEST_MAIN(TestUpdateBox)
#include "tst_updatebox.moc"
