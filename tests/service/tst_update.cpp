// The online update without windows: the version rule, the information file, and the check and
// download against a local HTTP server.
#include "service/updater.h"
#include "updateserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives the lowercase hex form that the download rows put in place of %SHA%; the capitals row uses
// toUpper() on this same result.
QByteArray sha(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(); }

// Runs an updater and writes down how it ended.
struct Run {
    // Every outcome signal is wired to end() in the constructor, so outcome holds the last one
    // seen and stays empty until one arrives, which is what the tests poll for.
    Updater updater;
    QString outcome;   // noUpdate, noInfo, unreachable, begins, aborted, handedOver
    // The updater's own words passed with the signal; end() leaves it empty for handedOver and
    // begins.
    QString detail;
    // The file paths given to handOver; it stays empty unless every file was fetched and checked.
    QStringList handed;
    // One URL for each file download that began; a setup without other files gives exactly one.
    QStringList started;

    Run()
    {
        updater.connect(&updater, &Updater::noUpdateAvailable, [this](const QString &d) { end("noUpdate", d); });
        updater.connect(&updater, &Updater::noInformationFile, [this](const QString &d) { end("noInfo", d); });
        updater.connect(&updater, &Updater::hostUnreachable, [this](const QString &d) { end("unreachable", d); });
        updater.connect(&updater, &Updater::upgradeAborted, [this](const QString &d) { end("aborted", d); });
        updater.connect(&updater, &Updater::fileDownloadStarts, [this](const QString &u) { started << u; });
        // handOver is a callback member, not a signal, so it is assigned here; the info argument
        // is ignored.
        updater.handOver = [this](const QStringList &files, const UpdateInfo &) {
            // every file is there, whole, when the hand-over comes
            for (const QString &f : files)
                QVERIFY(QFile::exists(f));
            // A failed QVERIFY above returns from this lambda first, so outcome stays empty and
            // the waiting test fails on its timeout.
            handed = files;
            end("handedOver", QString());
        };
    }
    void end(const char *what, const QString &d)
    {
        outcome = QString::fromLatin1(what);
        detail = d;
    }
    // accept picks what upgradeBegins leads to: true calls download() at once, as a user saying
    // yes would, and false ends the run as begins so that no file is fetched. Connecting before
    // check() means the signal cannot be missed, and each call adds one more connection.
    void check(const QUrl &url, bool accept = true)
    {
        updater.informationUrl = url;
        if (accept)
            updater.connect(&updater, &Updater::upgradeBegins, [this] { updater.download(); });
        else
            updater.connect(&updater, &Updater::upgradeBegins, [this] { end("begins", QString()); });
        // The outcome arrives later through the event loop, so callers wait with
        // QTRY_VERIFY_WITH_TIMEOUT.
        updater.check();
    }
};

}  // namespace

class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void compareVersions_data();
    void compareVersions();
    void parseInformationFile();
    void allowedAddress_data();
    void allowedAddress();
    void checkOutcome_data();
    void checkOutcome();
    void download_data();
    void download();
    void cancelLeavesNoFile();
};

// The expected value is the sign of the comparison: 1 if announced is newer, 0 if equal, -1 if
// older. The rows show that parts are compared as numbers ("8.2" < "8.10"), a part with letters is
// compared as text, and only the first four parts count ("8.3.0.0.7" equals "8.03").
void TestUpdate::compareVersions_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("expected");
    QTest::newRow("8.03 = 8.03") << "8.03" << "8.03" << 0;
    QTest::newRow("8.3 = 8.03: parts are numbers") << "8.3" << "8.03" << 0;
    QTest::newRow("8.10 > 8.03") << "8.10" << "8.03" << 1;
    QTest::newRow("9 > 8.03") << "9" << "8.03" << 1;
    QTest::newRow("8.02 < 8.03") << "8.02" << "8.03" << -1;
    QTest::newRow("8.2 < 8.10, not as text") << "8.2" << "8.10" << -1;
    QTest::newRow("text part: as text") << "8.03b" << "8.03" << 1;
    QTest::newRow("text part, older as text") << "8.03" << "8.03b" << -1;
    QTest::newRow("four parts") << "8.3.0.1" << "8.03" << 1;
    QTest::newRow("four parts, last decides") << "8.3.1.10" << "8.3.1.9" << 1;
    QTest::newRow("fifth part ignored") << "8.3.0.0.7" << "8.03" << 0;
}

void TestUpdate::compareVersions()
{
    QFETCH(QString, announced);
    QFETCH(QString, current);
    QFETCH(int, expected);
    // The global qualifier reaches the free function, which the slot of the same name hides.
    QCOMPARE(::compareVersions(announced, current), expected);
    // Swapping the arguments must negate the result, and isNewerVersion must be true only where
    // the result is 1.
    QCOMPARE(::compareVersions(current, announced), -expected);
    QCOMPARE(isNewerVersion(announced, current), expected > 0);
}

void TestUpdate::parseInformationFile()
{
    // Keys are matched in any case, lines end in CRLF, and ";" opens a comment. #url is the first
    // file and #urlN follows it in the order of N, not of the text. The braced message spans
    // lines, and "urlx" is not a file key.
    const QByteArray text = "; comment line\r\n"
                            "#VERSION=8.10\r\n"
                            "#Date=01/02/2027\r\n"
                            "#URL1=https://h/second.cab\r\n"
                            "#url=https://h/setup.exe\r\n"
                            "#Url0=https://h/first.cab\r\n"
                            "#SHA256_1=" + QByteArray(64, 'B') + "\r\n"
                            "#sha256=" + QByteArray(64, 'a') + "\r\n"
                            "#MESSAGE={Nuova versione 8.10:\r\n"
                            "- stampa dei questionari\r\n"
                            "- correzioni varie}\r\n"
                            "#Method=1\r\n"
                            "#urlx=https://h/ignored\r\n";
    const UpdateInfo info = parseUpdateInfo(text);
    QCOMPARE(info.version, QStringLiteral("8.10"));
    QCOMPARE(info.date, QStringLiteral("01/02/2027"));
    QCOMPARE(info.method, 1);
    QCOMPARE(info.message, QStringLiteral("Nuova versione 8.10:\n- stampa dei questionari\n- correzioni varie"));
    // url, url0 and url1 give three files; urlx adds none.
    QCOMPARE(info.files.size(), 3);
    QCOMPARE(info.files[0].url, QStringLiteral("https://h/setup.exe"));
    QCOMPARE(info.files[0].sha256, QString(64, QLatin1Char('a')));
    QCOMPARE(info.files[1].url, QStringLiteral("https://h/first.cab"));
    // A file with no sha256 key gets an empty fingerprint rather than being dropped.
    QCOMPARE(info.files[1].sha256, QString());
    QCOMPARE(info.files[2].url, QStringLiteral("https://h/second.cab"));
    // Sixty-four capital hex digits come back lowercase.
    QCOMPARE(info.files[2].sha256, QString(64, QLatin1Char('b')));
    // the message's key after the closing brace is read again as a key
    QVERIFY(!parseUpdateInfo("#message={a\nb}\n#version=9\n").version.isEmpty());
    // A text with no keys gives an UpdateInfo that reports itself invalid.
    QVERIFY(!parseUpdateInfo("no keys here\n").isValid());
}

void TestUpdate::allowedAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://aggiornamenti.velmora.example/x/release.inf" << true;
    QTest::newRow("http elsewhere") << "http://aggiornamenti.velmora.example/x/release.inf" << false;
    QTest::newRow("http private address") << "http://10.0.0.1/release.inf" << false;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080/release.inf" << true;
    QTest::newRow("http 127.8.9.10") << "http://127.8.9.10/release.inf" << true;
    QTest::newRow("http ::1") << "http://[::1]:8080/release.inf" << true;
    QTest::newRow("http localhost") << "http://LOCALHOST/release.inf" << true;
    QTest::newRow("a name that starts like loopback") << "http://127.0.0.1.velmora.example/r.inf" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/release.inf" << false;
    QTest::newRow("file") << "file:///tmp/release.inf" << false;
    QTest::newRow("no address") << "" << false;
}

void TestUpdate::allowedAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    // isAllowedAddress is static, so it is checked without any updater or server.
    QCOMPARE(Updater::isAllowedAddress(QUrl(url)), allowed);
}

void TestUpdate::checkOutcome_data()
{
    QTest::addColumn<QString>("where");   // "server", "closed port", or an address
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    // Status 0 marks the rows where no answer is registered, either for the closed port or for a
    // refused address.
    QTest::newRow("same version") << "server" << 200 << QByteArray("#version=8.03\n#url=/s.exe\n") << "noUpdate";
    QTest::newRow("8.3 is the same") << "server" << 200 << QByteArray("#version=8.3\n") << "noUpdate";
    QTest::newRow("older") << "server" << 200 << QByteArray("#version=8.02\n") << "noUpdate";
    QTest::newRow("newer") << "server" << 200
                           << QByteArray("#version=8.10\n#url=/s.exe\n#sha256=" + QByteArray(64, 'a') + "\n") << "begins";
    // nothing to download, or a file without its fingerprint: refused before anyone is asked
    QTest::newRow("newer without files") << "server" << 200 << QByteArray("#version=8.10\n") << "aborted";
    QTest::newRow("newer, a file without fingerprint") << "server" << 200 << QByteArray("#version=8.10\n#url=/s.exe\n")
                                                       << "aborted";
    QTest::newRow("404") << "server" << 404 << QByteArray() << "noInfo";
    QTest::newRow("no version in it") << "server" << 200 << QByteArray("<html></html>") << "noInfo";
    QTest::newRow("unreachable port") << "closed port" << 0 << QByteArray() << "unreachable";
    // This address is refused by the address rule before any connection, and the detail must name
    // https.
    QTest::newRow("plain http elsewhere refused")
        << "http://aggiornamenti.velmora.example/release.inf" << 0 << QByteArray() << "aborted";
}

void TestUpdate::checkOutcome()
{
    QFETCH(QString, where);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    UpdateServer server;
    // 404 and 0 register nothing, because the server already answers unknown paths with 404.
    if (status != 404 && status != 0)
        server.answers[QStringLiteral("/release.inf")] = {status, body};
    QUrl url = where == QLatin1String("server") ? server.url(QStringLiteral("/release.inf"))
               : where == QLatin1String("closed port")
                   ? QUrl(QStringLiteral("http://127.0.0.1:%1/release.inf").arg(UpdateServer::closedPort()))
                   : QUrl(where);
    Run run;
    // With accept false, a newer version ends as begins, so no row ever downloads.
    run.check(url, false);
    QTRY_VERIFY_WITH_TIMEOUT(!run.outcome.isEmpty(), 30000);
    QCOMPARE(run.outcome, outcome);
    // Every outcome except begins must carry the updater's own explanation.
    if (outcome != QLatin1String("begins"))
        QVERIFY2(!run.detail.isEmpty(), "the layer says what happened in its own words");
    if (outcome == QLatin1String("aborted"))
        QVERIFY2(run.detail.contains(where == QLatin1String("server") ? QStringLiteral("file") : QStringLiteral("https")),
                 qPrintable(run.detail));
    QVERIFY(run.handed.isEmpty());
}

void TestUpdate::download_data()
{
    // setupFetched is whether the server was asked for /setup.sh; why is a piece of the expected
    // Italian detail.
    QTest::addColumn<QByteArray>("infoTail");   // after #version; %SHA% is the setup's true hash
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<bool>("setupFetched");
    QTest::addColumn<QString>("why");
    const QByteArray setup = "#url=/setup.sh\n";
    QTest::newRow("hash matches") << setup + "#sha256=%SHA%\n" << true << true << QString();
    QTest::newRow("hash in capitals matches") << setup + "#SHA256=%SHAUP%\n" << true << true << QString();
    // A wrong fingerprint is only found after the fetch, so the setup is asked for and then
    // refused.
    QTest::newRow("hash differs") << setup + "#sha256=" + QByteArray(64, '0') + "\n" << false << true
                                  << "non corrisponde alla sua impronta SHA-256";
    QTest::newRow("no hash") << setup << false << false << "non indica l'impronta SHA-256";
    // The setup matches, but the mismatch on data.cab stops the hand-over of both files.
    QTest::newRow("second file differs: neither is run")
        << setup + "#sha256=%SHA%\n#url0=/data.cab\n#sha256_0=" + QByteArray(64, '1') + "\n" << false << true
        << "data.cab scaricato non corrisponde";
    // A missing fingerprint on any file stops the run before any file is fetched.
    QTest::newRow("second file has no hash: nothing fetched")
        << setup + "#sha256=%SHA%\n#url0=/data.cab\n" << false << false << "non indica l'impronta SHA-256";
    QTest::newRow("plain http elsewhere refused: nothing fetched")
        << QByteArray("#url=http://aggiornamenti.velmora.example/setup.sh\n#sha256=%SHA%\n") << false << false
        << "solo tramite https";
    // /gone.sh has no answer, so the server replies 404 and the detail reports that status.
    QTest::newRow("file missing on the server") << QByteArray("#url=/gone.sh\n#sha256=%SHA%\n") << false << false << "404";
}

void TestUpdate::download()
{
    QFETCH(QByteArray, infoTail);
    QFETCH(bool, handedOver);
    QFETCH(bool, setupFetched);
    QFETCH(QString, why);
    const QByteArray setup = "#!/bin/sh\necho installing\n";
    const QByteArray data = QByteArray(200000, 'x');
    // replace() changes infoTail in place and returns it, so both placeholders are filled in one
    // statement.
    infoTail.replace("%SHA%", sha(setup)).replace("%SHAUP%", sha(setup).toUpper());
    UpdateServer server;
    server.answers[QStringLiteral("/release.inf")] = {200, "#version=8.10\n#message={Nuova versione}\n" + infoTail};
    server.answers[QStringLiteral("/setup.sh")] = {200, setup};
    server.answers[QStringLiteral("/data.cab")] = {200, data};
    QTemporaryDir folder;
    Run run;
    // The files land in a temporary folder so the test can check afterwards that none is left.
    run.updater.downloadFolder = folder.path();
    QList<int> progress;
    QObject::connect(&run.updater, &Updater::downloadProgress, [&](int p) { progress << p; });
    // accept defaults to true, so upgradeBegins leads straight to download().
    run.check(server.url(QStringLiteral("/release.inf")));
    QTRY_VERIFY_WITH_TIMEOUT(!run.outcome.isEmpty(), 30000);
    // asked records every requested path, so this shows whether the setup was fetched at all.
    QCOMPARE(server.asked.contains(QStringLiteral("/setup.sh")), setupFetched);
    if (handedOver) {
        QCOMPARE(run.outcome, QStringLiteral("handedOver"));
        // The single file keeps the last part of its URL path as its name, inside downloadFolder.
        QCOMPARE(run.handed, QStringList{folder.filePath(QStringLiteral("setup.sh"))});
        QFile f(run.handed[0]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), setup);
        QCOMPARE(progress.last(), 100);
        QCOMPARE(run.started.size(), 1);
    } else {
        QCOMPARE(run.outcome, QStringLiteral("aborted"));
        QVERIFY2(run.detail.contains(why), qPrintable(run.detail));
        QVERIFY(run.handed.isEmpty());
        // Even files already fetched before a refusal, such as setup.sh in the data.cab row, must
        // be removed.
        QVERIFY2(QDir(folder.path()).entryList(QDir::Files).isEmpty(), "no downloaded file is left behind");
    }
}

// abort is connected to the first fileDownloadStarts, so the cancel lands as soon as a file
// begins. The result is aborted with an empty detail, unlike the refusals, which checkOutcome
// shows always carry text.
void TestUpdate::cancelLeavesNoFile()
{
    UpdateServer server;
    const QByteArray setup = "#!/bin/sh\n";
    server.answers[QStringLiteral("/release.inf")] = {
        200, "#version=9\n#url=/setup.sh\n#sha256=" + sha(setup) + "\n"};
    server.answers[QStringLiteral("/setup.sh")] = {200, setup};
    QTemporaryDir folder;
    Run run;
    run.updater.downloadFolder = folder.path();
    // Sender and receiver share a thread, so abort() runs during the emission itself.
    QObject::connect(&run.updater, &Updater::fileDownloadStarts, &run.updater, &Updater::abort);
    run.check(server.url(QStringLiteral("/release.inf")));
    QTRY_VERIFY_WITH_TIMEOUT(!run.outcome.isEmpty(), 30000);
    QCOMPARE(run.outcome, QStringLiteral("aborted"));
    QCOMPARE(run.detail, QString());   // the user's own cancel
    QVERIFY(run.handed.isEmpty());
    QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

// The updater needs no widgets, so only a core application with its event loop is made.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
