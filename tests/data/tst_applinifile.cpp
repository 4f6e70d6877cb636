// The settings file: defaults, malformed values, exact text, round trip.
#include "data/applinifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives the folder with a trailing slash, which is how TApplIniFile receives it; the default
// dbPath is this prefix followed by "database/korvalen.fdb".
QString dirOf(const QTemporaryDir &d) { return d.path() + QLatin1Char('/'); }

// If the open fails, QVERIFY records the failure and returns only from this helper, not from the
// calling test.
void writeFile(const QTemporaryDir &d, const QByteArray &text)
{
    QFile f(d.filePath(QStringLiteral("KORVALEN.INI")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray readFile(const QTemporaryDir &d)
{
    QFile f(d.filePath(QStringLiteral("KORVALEN.INI")));
    // A file that is missing or cannot be opened gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestApplIniFile : public QObject {
    Q_OBJECT

private slots:
    void defaultsWithoutFile();
    void roundTripOfEveryKey();
    void exactText();
    void malformedValues_data();
    void malformedValues();
    void keysWithoutRegardToCase();
    void otherContentKept();
    void unclosedSectionLine();
};

void TestApplIniFile::defaultsWithoutFile()
{
    QTemporaryDir d;
    TApplIniFile ini(dirOf(d));
    ini.readAll();
    QCOMPARE(ini.user, QStringLiteral("SYSDBA"));
    QCOMPARE(ini.server, QStringLiteral("localhost"));
    QCOMPARE(ini.dbPath, dirOf(d) + QStringLiteral("database/korvalen.fdb"));
    QCOMPARE(ini.dbConnection, 0);
    QCOMPARE(ini.dbPathBck, dirOf(d) + QStringLiteral("database/korvalen.fdk"));
    QCOMPARE(ini.style, 4);
    QCOMPARE(ini.lastUpdateCheck, 0);
    QCOMPARE(ini.autoNext, true);
    QCOMPARE(ini.updateUrl, QString::fromLatin1(TApplIniFile::DefaultUpdateUrl));
    QVERIFY(ini.updateUrl.startsWith(QLatin1String("https://")));
    QCOMPARE(ini.supportMail, QString::fromLatin1(TApplIniFile::DefaultSupportMail));
    QVERIFY(ini.password.isEmpty());
    QVERIFY(!QFile::exists(ini.fileName()));   // reading never creates the file
}

void TestApplIniFile::roundTripOfEveryKey()
{
    QTemporaryDir d;
    {
        TApplIniFile ini(dirOf(d));
        ini.user = QStringLiteral("MROSSI");
        ini.server = QStringLiteral("srv-comune/3051");
        // The semicolon and the backslashes must come back exactly as they were written.
        ini.dbPath = QStringLiteral("C:\\prog\\db;1\\korvalen.fdb");
        ini.dbConnection = 1;
        // The accented letter and the euro sign must survive being written to the file and read
        // back.
        ini.dbPathBck = QStringLiteral("/backup/Forlì €.fdk");
        // The password is set here, but it is never written: it reads back empty, and the text is
        // absent from the file.
        ini.password = QStringLiteral("segreta");
        ini.style = 12;   // outside 0 to 7: kept and written back unchanged
        ini.lastUpdateCheck = 46000;
        ini.autoNext = false;
        ini.updateUrl = QStringLiteral("https://aggiornamenti.example/korvalen/release.inf");
        ini.supportMail = QStringLiteral("ced@comune.example");
        QVERIFY(ini.writeAll());
    }
    TApplIniFile back(dirOf(d));
    back.readAll();
    QCOMPARE(back.user, QStringLiteral("MROSSI"));
    QCOMPARE(back.server, QStringLiteral("srv-comune/3051"));
    QCOMPARE(back.dbPath, QStringLiteral("C:\\prog\\db;1\\korvalen.fdb"));
    QCOMPARE(back.dbConnection, 1);
    QCOMPARE(back.dbPathBck, QStringLiteral("/backup/Forlì €.fdk"));
    QCOMPARE(back.style, 12);
    QCOMPARE(back.lastUpdateCheck, 46000);
    QCOMPARE(back.autoNext, false);
    QCOMPARE(back.updateUrl, QStringLiteral("https://aggiornamenti.example/korvalen/release.inf"));
    QCOMPARE(back.supportMail, QStringLiteral("ced@comune.example"));
    QVERIFY(back.password.isEmpty());
    QVERIFY(!readFile(d).contains("segreta"));
}

void TestApplIniFile::exactText()
{
    QTemporaryDir d;
    TApplIniFile ini(dirOf(d));
    ini.dbPath = QStringLiteral("C:\\prog\\Forlì\\korvalen.fdb");
    QVERIFY(ini.writeAll());
    const QByteArray text = readFile(d);
    QVERIFY(text.startsWith("[DATABASE]"));   // no byte-order mark
    const QList<QByteArray> lines = text.split('\n');
    // Splitting on '\n' leaves any '\r' at the end of a line, so a line matches with either line
    // ending.
    auto has = [&](const QByteArray &line) { return lines.contains(line) || lines.contains(line + '\r'); };
    QVERIFY(has("USER=SYSDBA"));
    QVERIFY(has("SERVER=localhost"));
    QVERIFY(has("DBPATH=C:\\prog\\Forl\xec\\korvalen.fdb"));   // Windows-1252, as it stands
    QVERIFY(has("DBCONNECTION=0"));
    QVERIFY(has("[APPLICATION]"));
    QVERIFY(has("STYLE=4"));
    QVERIFY(has("LASTUPDATECHECK=0"));
    QVERIFY(has("AUTONEXT=1"));
    // the keys in the order of the file
    const QByteArray keys[] = {"USER=", "SERVER=", "DBPATH=", "DBCONNECTION=", "DBPATHBCK=", "STYLE=",
                               "LASTUPDATECHECK=", "AUTONEXT="};
    int last = -1;
    for (const QByteArray &k : keys) {
        // A key is looked for after a line break, and otherwise anywhere in the text. Each
        // position must be larger than the previous one, which proves the keys appear in the
        // listed order.
        const int at = text.indexOf("\n" + k) >= 0 ? text.indexOf("\n" + k) : text.indexOf(k);
        QVERIFY2(at > last, k.constData());
        last = at;
    }
}

void TestApplIniFile::malformedValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("dbConnection");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("autoNext");
    QTest::addColumn<int>("lastUpdateCheck");

    // Values that are not numbers fall back to the defaults: 0, 4, true and 0.
    QTest::newRow("text everywhere")
        << QByteArray("[DATABASE]\nDBCONNECTION=remota\n[APPLICATION]\nSTYLE=blu\nAUTONEXT=si\nLASTUPDATECHECK=ieri\n")
        << 0 << 4 << true << 0;
    // Whole numbers are kept even when they are out of range, so STYLE=99 gives 99. AUTONEXT=2
    // reads as true; among these rows only 0 gives false.
    QTest::newRow("numbers out of range")
        << QByteArray("[DATABASE]\nDBCONNECTION=5\n[APPLICATION]\nSTYLE=99\nAUTONEXT=2\nLASTUPDATECHECK=-3\n")
        << 5 << 99 << true << -3;
    QTest::newRow("autonext off") << QByteArray("[APPLICATION]\nAUTONEXT=0\n") << 0 << 4 << false << 0;
    // Blanks around a number are ignored, so " 1 " reads as 1.
    QTest::newRow("blanks around a number")
        << QByteArray("[DATABASE]\nDBCONNECTION= 1 \n[APPLICATION]\nSTYLE=6\n") << 1 << 6 << true << 0;
    // 1.5 and 4.6e4 are not accepted as whole numbers, so both keep their defaults.
    QTest::newRow("decimal is not a whole number")
        << QByteArray("[APPLICATION]\nSTYLE=1.5\nLASTUPDATECHECK=4.6e4\n") << 0 << 4 << true << 0;
    // A value too large for an int leaves the default 0.
    QTest::newRow("number too large")
        << QByteArray("[APPLICATION]\nLASTUPDATECHECK=99999999999\n") << 0 << 4 << true << 0;
    QTest::newRow("empty values") << QByteArray("[DATABASE]\nDBCONNECTION=\n[APPLICATION]\nAUTONEXT=\n") << 0 << 4
                                  << true << 0;
    // CRLF line endings give the same values as LF.
    QTest::newRow("windows line ends")
        << QByteArray("[DATABASE]\r\nDBCONNECTION=1\r\n[APPLICATION]\r\nAUTONEXT=0\r\n") << 1 << 4 << false << 0;
}

void TestApplIniFile::malformedValues()
{
    QFETCH(QByteArray, file);
    QFETCH(int, dbConnection);
    QFETCH(int, style);
    QFETCH(bool, autoNext);
    QFETCH(int, lastUpdateCheck);
    QTemporaryDir d;
    writeFile(d, file);
    TApplIniFile ini(dirOf(d));
    ini.readAll();
    QCOMPARE(ini.dbConnection, dbConnection);
    QCOMPARE(ini.style, style);
    QCOMPARE(ini.autoNext, autoNext);
    QCOMPARE(ini.lastUpdateCheck, lastUpdateCheck);
}

void TestApplIniFile::keysWithoutRegardToCase()
{
    QTemporaryDir d;
    // Section and key names match in lower or mixed case alike.
    writeFile(d, "[database]\nuser=rossi\nServer=srv\nDbPath=C:\\x.fdb\n[Application]\nstyle=2\n");
    TApplIniFile ini(dirOf(d));
    ini.readAll();
    QCOMPARE(ini.user, QStringLiteral("rossi"));
    QCOMPARE(ini.server, QStringLiteral("srv"));
    QCOMPARE(ini.dbPath, QStringLiteral("C:\\x.fdb"));
    QCOMPARE(ini.style, 2);
    // writing overwrites the keys found, whatever their spelling, and adds none twice
    ini.user = QStringLiteral("BIANCHI");
    QVERIFY(ini.writeAll());
    const QByteArray text = readFile(d);
    // "=BIANCHI" appears exactly once and "rossi" is gone, so the lower-case key was replaced
    // rather than a second USER line added.
    QCOMPARE(text.count("=BIANCHI"), 1);
    QVERIFY(!text.contains("rossi"));
}

void TestApplIniFile::otherContentKept()
{
    QTemporaryDir d;
    // The ALTRO section is unknown to TApplIniFile, yet it must survive a read followed by a
    // write.
    writeFile(d, "[DATABASE]\nUSER=X\n[ALTRO]\nCHIAVE=valore\n");
    TApplIniFile ini(dirOf(d));
    ini.readAll();
    QVERIFY(ini.writeAll());
    QVERIFY(readFile(d).contains("CHIAVE=valore"));
}

// A line that opens a section and never closes it stands alone: the keys after it are not filed
// under a name made of the lines that follow, and writing the file twice gives the same text.
void TestApplIniFile::unclosedSectionLine()
{
    QTemporaryDir d;
    writeFile(d, "[DATABASE]\r\nUSER=X\r\n[APPLICATION\r\nSTYLE=6\r\n[ALTRO]\r\nCHIAVE=valore\r\n");
    TApplIniFile ini(dirOf(d));
    ini.readAll();
    QCOMPARE(ini.user, QStringLiteral("X"));
    QVERIFY(ini.writeAll());
    const QByteArray once = readFile(d);
    QVERIFY(once.contains("CHIAVE=valore"));
    for (const QByteArray &line : once.split('\n'))
        QVERIFY2(!line.startsWith('[') || line.endsWith("]\r") || line.endsWith(']'), line.constData());
    TApplIniFile again(dirOf(d));
    again.readAll();
    QVERIFY(again.writeAll());
    // A second read and write of the file produces exactly the same bytes as the first.
    QCOMPARE(readFile(d), once);
}

QTEST_GUILESS_MAIN(TestApplIniFile)
#include "tst_applinifile.moc"
