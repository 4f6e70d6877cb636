// korvalen-cli killed (SIGKILL) at random moments of each unit of work it runs, embedded and
// through the private server: afterwards the database opens and validates, its tables hold what
// they held before the run or what a whole run leaves, never a part; no key generator lags
// behind its table; the supply folder holds under the files' names either the earlier run's
// files or the whole new run's, never a mix; and the next run of the same command succeeds and
// clears what the killed one left. The restore and the supply file are also
// killed in place of each file rename or link they make (killatrename.cpp, preloaded), where a
// random moment hardly falls.
//
// The moments come from a seeded generator; the seed is printed, and KORVALEN_KILL_SEED repeats
// a run. KORVALEN_KILLS sets the number of kills of each case (10 by default).
#include "support/testdb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <csignal>

#include <sys/types.h>

namespace {

const QString Sysdba = QStringLiteral("SYSDBA");
const QString SchemaName = QStringLiteral("Rivalta Ligure TARSU delimitato");

QString sample(const char *name) { return QDir(QStringLiteral(KORVALEN_SAMPLES)).filePath(QString::fromLatin1(name)); }

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A table with a key drawn from a generator: the generator must never stand below the keys.
struct Keyed {
    const char *table, *key, *generator;
};
constexpr Keyed KeyedTables[] = {{"RUOLO", "RUOLO_ID", "GEN_RUOLO_ID"},
                                 {"ANNUALITA", "ANNUALITA_ID", "GEN_ANNUALITA_ID"},
                                 {"UIU", "ID_UIU", "GEN_UIU_ID"},
                                 {"IDENTIF", "ID_IDENTIF", "GEN_IDENTIF_ID"},
                                 {"INDIRIZZI", "ID_INDIRIZZO", "GEN_INDIRIZZI_ID"},
                                 {"INTESTATI", "ID_INTESTATI", "GEN_INTESTATI_ID"}};

// The tables a unit of work touches, and some it must not.
const QStringList WatchedTables = {QStringLiteral("ENTI"),      QStringLiteral("ANNUALITA"), QStringLiteral("RUOLO"),
                                   QStringLiteral("SPEC_IMPORT"), QStringLiteral("UIU"),     QStringLiteral("IDENTIF"),
                                   QStringLiteral("INDIRIZZI"), QStringLiteral("INTESTATI")};

// The supply file's names, <ENTE>_<ANNO>_<n>.TXT.
const QRegularExpression FinalName(QStringLiteral("^M999_2010_[0-9]+\\.TXT$"), QRegularExpression::CaseInsensitiveOption);

// A lock folder of its own for each embedded run. A process killed while it holds the engine's
// shared trace mutex (in <lock folder>/fb12_trace) leaves it held for good, and every later
// embedded attach with that folder waits for ever: this test's, and any other program's on the
// machine had the runs used the common /tmp/firebird. A killed run's folder is never used again.
QString freshLockDir()
{
    static QTemporaryDir base;
    static int made = 0;
    const QString dir = base.filePath(QStringLiteral("lock%1").arg(++made));
    QDir().mkpath(dir);
    return dir;
}

// One way of reaching a database file: embedded (the bare path) or the private server.
struct Way {
    bool tcp = false;

    QString name(const QString &path) const { return tcp ? testdb::server() + QLatin1Char(':') + path : path; }
    fb::ConnectParams params(const QString &path) const
    {
        return tcp ? testdb::remote(name(path), Sysdba, testdb::sysdbaPassword()) : testdb::embedded(path);
    }
    QStringList connection(const QString &path) const
    {
        QStringList a{QStringLiteral("--database"), path, QStringLiteral("--user"), Sysdba};
        if (tcp)
            a << QStringLiteral("--server") << testdb::server();
        return a;
    }
    void start(QProcess &cli, const QStringList &args,
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        env.insert(QStringLiteral("KORVALEN_PASSWORD"), tcp ? testdb::sysdbaPassword() : QStringLiteral("x"));
        if (!tcp)
            env.insert(QStringLiteral("FIREBIRD_LOCK"), freshLockDir());
        cli.setProcessEnvironment(env);
        cli.setProcessChannelMode(QProcess::MergedChannels);
        cli.start(QStringLiteral(KORVALEN_CLI), args);
    }
};

// What the watched tables hold: each table's rows in key order, hashed; and the generators
// that stand below the largest key of their table.
struct State {
    QStringList tables;
    QStringList laggingGenerators;
    bool operator==(const State &o) const { return tables == o.tables; }
};

State stateOf(const Way &way, const QString &path)
{
    State s;
    fb::Connection conn;
    conn.attach(way.params(path));
    fb::Transaction tr(conn);
    tr.start();
    for (const QString &table : WatchedTables) {
        fb::Statement q(conn, tr);
        q.prepare(QStringLiteral("select * from %1 order by 1").arg(table));
        q.execute();
        QCryptographicHash hash(QCryptographicHash::Sha1);
        int rows = 0;
        while (q.fetch()) {
            for (int i = 0; i < q.columnCount(); ++i) {
                const QVariant v = q.value(i);
                hash.addData(v.isNull() ? QByteArray("\x01<null>") : "\x01" + v.toString().toUtf8());
            }
            hash.addData("\n");
            ++rows;
        }
        s.tables << QStringLiteral("%1:%2:%3").arg(table).arg(rows).arg(QString::fromLatin1(hash.result().toHex().left(12)));
    }
    for (const Keyed &k : KeyedTables) {
        fb::Statement q(conn, tr);
        q.prepare(QStringLiteral("select gen_id(%1, 0), (select coalesce(max(%2), 0) from %3) from RDB$DATABASE")
                      .arg(QLatin1String(k.generator), QLatin1String(k.key), QLatin1String(k.table)));
        q.execute();
        if (q.fetch() && q.value(0).toLongLong() < q.value(1).toLongLong())
            s.laggingGenerators << QStringLiteral("%1 = %2 < max(%3.%4) = %5")
                                       .arg(QLatin1String(k.generator))
                                       .arg(q.value(0).toLongLong())
                                       .arg(QLatin1String(k.table), QLatin1String(k.key))
                                       .arg(q.value(1).toLongLong());
    }
    tr.commit();
    return s;
}

// Through the server, a killed program's attachment goes when the server has seen it die and
// undone its work: until then nothing else may be judged.
bool othersGone(const Way &way, const QString &path)
{
    if (!way.tcp)
        return true;
    for (int tries = 0; tries < 600; ++tries) {
        fb::Connection conn;
        conn.attach(way.params(path));
        const int others = testdb::scalar(conn, QStringLiteral("select count(*) from MON$ATTACHMENTS where "
                                                               "MON$ATTACHMENT_ID <> CURRENT_CONNECTION and "
                                                               "MON$SYSTEM_FLAG = 0"))
                               .toInt();
        if (others == 0)
            return true;
        conn.detach();
        QThread::msleep(50);
    }
    return false;
}

// gfix -v -full: what it found wrong, nothing when the database is sound. Pages that a killed
// engine had taken and not yet linked are orphans, which the validation counts as warnings and
// frees: lost room, no lost or broken data. Those go to *warnings.
QString validation(const Way &way, const QString &path, int *warnings)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), Sysdba};
    if (way.tcp)
        args << QStringLiteral("-password") << testdb::sysdbaPassword();
    args << way.name(path);
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"), args);
    if (!gfix.waitForFinished(120000))
        return QStringLiteral("gfix did not end");
    const QString said = QString::fromLocal8Bit(gfix.readAll()).trimmed();
    if (gfix.exitStatus() != QProcess::NormalExit || gfix.exitCode() != 0)
        return QStringLiteral("gfix exit %1: %2").arg(gfix.exitCode()).arg(said);
    // "Summary of validation errors", then "Number of <what> errors|warnings : N" lines
    static const QRegularExpression count(QStringLiteral("^\\s*Number of .* (errors|warnings)\\s*:\\s*([0-9]+)\\s*$"));
    QStringList wrong;
    for (const QString &line : said.split(u'\n')) {
        const QRegularExpressionMatch m = count.match(line);
        if (m.hasMatch() && m.captured(1) == QLatin1String("warnings"))
            *warnings += m.captured(2).toInt();
        else if (!line.trimmed().isEmpty() && line.trimmed() != QLatin1String("Summary of validation errors"))
            wrong << line.trimmed();
    }
    return wrong.join(u'\n');
}

const QString ClerksFile = QStringLiteral("nota.txt");

// What a supply folder holds before the run: three files of an earlier run of the year, which
// the run replaces with two, and a file of the clerk's, which it leaves alone.
const QMap<QString, QByteArray> &earlierRun()
{
    static const QMap<QString, QByteArray> files = {{QStringLiteral("M999_2010_1.TXT"), "vecchio 1"},
                                                    {QStringLiteral("M999_2010_2.TXT"), "vecchio 2"},
                                                    {QStringLiteral("M999_2010_3.TXT"), "vecchio 3"},
                                                    {ClerksFile, "mia"}};
    return files;
}

// The supply files under their final names in a folder, by name.
QMap<QString, QByteArray> finalFiles(const QString &dir)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files))
        if (FinalName.match(fi.fileName()).hasMatch())
            out.insert(fi.fileName(), bytesOf(fi.absoluteFilePath()));
    return out;
}

}  // namespace

class TestKillUnits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAnywhere_data();
    void killedAnywhere();
    void killedAtEachRename_data();
    void killedAtEachRename();

private:
    QStringList command(const QString &unit, const QString &outDir) const;
    // A copy of the pristine database of its own, under a name the server has never opened (a
    // file it still holds is never replaced under it), and an empty supply folder beside it.
    QString freshCopy(QString *outDir);
    bool runWhole(const QString &path, const QString &outDir, QString *said, const QProcessEnvironment &env = {});
    // The case's whole run on a fresh copy: what the tables hold before and after, its files,
    // how long it takes.
    void measure();
    // What a run ended at the given moment left behind; then the next run.
    // verdict: "before" or "after", what the tables held.
    void judge(const QString &path, const QString &outDir, const QString &moment, int *warnings, QString *verdict = nullptr);

    std::unique_ptr<testdb::FreshDatabase> pristine_;
    QString folder_;   // beside the pristine database, where the private server reaches too
    QString rollFile_, cadastreFile_, backupFile_;
    quint32 seed_ = 0;
    int kills_ = 10;

    // the case at hand
    QString unit_, tag_;
    Way way_;
    int copies_ = 0;
    State before_, after_;
    QMap<QString, QByteArray> filesBefore_, supplyFiles_;
    qint64 duration_ = 0;
};

// One database for every case: the municipality (M999), year 2009 with 6000 complete records and
// 2010 with 9000 (two supply files), the import schema of the delimited sample, and the
// cadastral sample 50 times in the archive; a backup of it taken before the schema and the
// archive. A roll file of 6000 records and a cadastral supply of 11920 lines.
void TestKillUnits::initTestCase()
{
    seed_ = qEnvironmentVariableIsSet("KORVALEN_KILL_SEED") ? qEnvironmentVariable("KORVALEN_KILL_SEED").toUInt()
                                                             : QRandomGenerator::system()->generate();
    if (qEnvironmentVariableIsSet("KORVALEN_KILLS"))
        kills_ = qMax(1, qEnvironmentVariableIntValue("KORVALEN_KILLS"));
    qInfo("seed %u (KORVALEN_KILL_SEED=%u repeats these moments), %d kills a case", seed_, seed_, kills_);

    pristine_ = std::make_unique<testdb::FreshDatabase>();
    QVERIFY(pristine_->isValid());
    folder_ = QFileInfo(pristine_->path()).absolutePath();
    const fb::ConnectParams p = testdb::embedded(pristine_->path());
    testdb::execute(p, QStringLiteral("insert into ENTI (ENTE_ID, ENTE_DENOMINAZIONE_1, ENTE_CITTA, ENTE_PROV, ENTE_CODICE, "
                                      "ENTE_CODICE_FISCALE) values (1, 'Comune di Rivalta Ligure', 'Rivalta Ligure', 'GE', "
                                      "'M999', '00606620409')"));
    testdb::execute(p, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (gen_id(GEN_ANNUALITA_ID, 1), 2009)"));
    testdb::execute(p, QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (gen_id(GEN_ANNUALITA_ID, 1), 2010)"));
    testdb::execute(p, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 15000) DO BEGIN "
        "INSERT INTO RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
        "TITOLO_OCCUPAZIONE, NATURA_OCCUPAZIONE, OCC_DATA_INIZIO, IMM_DEST_USO, CAT_COD_AMM, CAT_COD_COMUNE, "
        "CAT_TIPO_UNITA, CAT_FOGLIO, CAT_PARTICELLA) VALUES (gen_id(GEN_RUOLO_ID, 1), IIF(:I < 6000, 1, 2), 'C', "
        "'RSSMRA70A01D704K', 'rossi ' || :I, 'Niccolo', '1', '2', DATE '2009-01-01', '1', 'M999', "
        "IIF(MOD(:I, 2) = 0, 'M999', 'C573'), 'F', :I, '1'); I = I + 1; END END"));

    const Way embedded;
    auto run = [&](const QStringList &args) {
        QProcess cli;
        embedded.start(cli, args + embedded.connection(pristine_->path()));
        const bool ok = cli.waitForFinished(120000) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
        if (!ok)
            qWarning("%s", cli.readAll().right(600).constData());
        return ok;
    };
    backupFile_ = QDir(folder_).filePath(QStringLiteral("prima.fbk"));
    QVERIFY(run({QStringLiteral("backup"), QStringLiteral("--out"), backupFile_}));
    QVERIFY(run({QStringLiteral("schema"), QStringLiteral("import"), sample("tarsu2009_delimitato.isch")}));
    // an archive larger than the one the kills load: a key generator set back and left there
    // stands below its table's keys
    const QString larger = QDir(folder_).filePath(QStringLiteral("catasto-prima.txt"));
    QVERIFY(writeBytes(larger, bytesOf(sample("catasto_M999.txt")).repeated(50)));
    QVERIFY(run({QStringLiteral("import-cadastre"), QStringLiteral("--file"), larger}));

    // the delimited sample's 40 records, 150 times
    QByteArray roll;
    for (const QByteArray &line : bytesOf(sample("tarsu2009_delimitato.txt")).split('\n'))
        if (line.startsWith("D;"))
            roll += line.trimmed() + "\r\n";
    rollFile_ = QDir(folder_).filePath(QStringLiteral("ruolo.txt"));
    QVERIFY(writeBytes(rollFile_, roll.repeated(150)));
    cadastreFile_ = QDir(folder_).filePath(QStringLiteral("catasto.txt"));
    QVERIFY(writeBytes(cadastreFile_, bytesOf(sample("catasto_M999.txt")).repeated(40)));
}

QStringList TestKillUnits::command(const QString &unit, const QString &outDir) const
{
    if (unit == QLatin1String("import"))
        return {QStringLiteral("import"), QStringLiteral("--year"), QStringLiteral("2010"), QStringLiteral("--schema"),
                SchemaName, QStringLiteral("--file"), rollFile_, QStringLiteral("--replace")};
    if (unit == QLatin1String("cadastre"))
        return {QStringLiteral("import-cadastre"), QStringLiteral("--file"), cadastreFile_, QStringLiteral("--empty")};
    if (unit == QLatin1String("copy"))
        return {QStringLiteral("copy-year"), QStringLiteral("--from"), QStringLiteral("2009"), QStringLiteral("--to"),
                QStringLiteral("2010"), QStringLiteral("--append")};
    if (unit == QLatin1String("restore"))
        return {QStringLiteral("restore"), QStringLiteral("--from"), backupFile_};
    return {QStringLiteral("supply"), QStringLiteral("--year"), QStringLiteral("2010"), QStringLiteral("--out"), outDir};
}

QString TestKillUnits::freshCopy(QString *outDir)
{
    const QString base = QDir(folder_).filePath(QStringLiteral("%1-%2").arg(tag_).arg(copies_++));
    QDir().mkpath(base);
    *outDir = QDir(base).filePath(QStringLiteral("DaInviare"));
    QDir().mkpath(*outDir);
    const QString path = QDir(base).filePath(QStringLiteral("korvalen.fdb"));
    if (!QFile::copy(pristine_->path(), path))
        return QString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    // the supply folder holds an earlier, longer run of the year and a clerk's own file
    if (unit_ == QLatin1String("supply"))
        for (auto it = earlierRun().begin(); it != earlierRun().end(); ++it)
            if (!writeBytes(QDir(*outDir).filePath(it.key()), it.value()))
                return QString();
    return path;
}

bool TestKillUnits::runWhole(const QString &path, const QString &outDir, QString *said, const QProcessEnvironment &env)
{
    QProcess cli;
    way_.start(cli, command(unit_, outDir) + way_.connection(path),
               env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env);
    const bool ok = cli.waitForFinished(120000) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
    *said = QStringLiteral("%1, exit code %2: %3")
                .arg(cli.error() == QProcess::UnknownError ? QStringLiteral("ended") : cli.errorString())
                .arg(cli.exitCode())
                .arg(QString::fromUtf8(cli.readAll()).right(600));
    return ok;
}

void TestKillUnits::measure()
{
    // timed as the runs that are killed start: on a copy nothing has attached to yet
    QString refOut, said;
    const QString reference = freshCopy(&refOut);
    QVERIFY(!reference.isEmpty());
    QElapsedTimer clock;
    clock.start();
    const QMap<QString, QByteArray> earlier = finalFiles(refOut);
    filesBefore_ = earlier;
    QVERIFY2(runWhole(reference, refOut, &said), qPrintable(said));
    duration_ = clock.elapsed();
    QVERIFY(othersGone(way_, reference));
    after_ = stateOf(way_, reference);
    supplyFiles_ = finalFiles(refOut);

    QString untouchedOut;
    const QString untouched = freshCopy(&untouchedOut);
    QVERIFY(!untouched.isEmpty());
    before_ = stateOf(way_, untouched);
    QVERIFY2(before_.laggingGenerators.isEmpty(), qPrintable(before_.laggingGenerators.join(u'\n')));
    if (unit_ == QLatin1String("supply")) {
        QCOMPARE(supplyFiles_.size(), 2);
        QCOMPARE(earlier.size(), 3);
    } else
        QVERIFY2(before_.tables != after_.tables, "the unit of work changes nothing: the test would see no part");
}

void TestKillUnits::judge(const QString &path, const QString &outDir, const QString &moment, int *warnings, QString *verdict)
{
    State left;
    try {
        QVERIFY2(othersGone(way_, path), qPrintable(path));
        left = stateOf(way_, path);
    } catch (const fb::Error &e) {
        QFAIL(qPrintable(QStringLiteral("killed %1: the database does not open: %2").arg(moment, e.message())));
    }
    QVERIFY2(left == before_ || left == after_,
             qPrintable(QStringLiteral("killed %1: a part is left\nbefore %2\nafter  %3\nleft   %4")
                            .arg(moment, before_.tables.join(u' '), after_.tables.join(u' '), left.tables.join(u' '))));
    if (verdict && unit_ == QLatin1String("supply"))
        *verdict = finalFiles(outDir) == supplyFiles_ ? QStringLiteral("new-files") : QStringLiteral("earlier-files");
    else if (verdict)
        *verdict = left == after_ ? QStringLiteral("after") : QStringLiteral("before");
    QVERIFY2(left.laggingGenerators.isEmpty(),
             qPrintable(QStringLiteral("killed %1: %2").arg(moment, left.laggingGenerators.join(u'\n'))));
    const QString invalid = validation(way_, path, warnings);
    QVERIFY2(invalid.isEmpty(), qPrintable(QStringLiteral("killed %1: %2").arg(moment, invalid)));
    const QMap<QString, QByteArray> files = finalFiles(outDir);
    QVERIFY2(files == filesBefore_ || files == supplyFiles_,
             qPrintable(QStringLiteral("killed %1: %2 under final names").arg(moment, files.keys().join(u' '))));

    QString said;
    QVERIFY2(runWhole(path, outDir, &said), qPrintable(QStringLiteral("the run after the kill %1: %2").arg(moment, said)));
    if (unit_ == QLatin1String("supply")) {
        // the new files, the clerk's file as it was, and nothing a killed run left, here or beside
        QCOMPARE(finalFiles(outDir), supplyFiles_);
        QCOMPARE(bytesOf(QDir(outDir).filePath(ClerksFile)), earlierRun().value(ClerksFile));
        QCOMPARE(QDir(outDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList(supplyFiles_.keys()) << ClerksFile);
        QCOMPARE(QFileInfo(outDir).dir().entryList({QStringLiteral(".DaInviare.*")},
                                                   QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }
    QVERIFY(othersGone(way_, path));
}

void TestKillUnits::killedAnywhere_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("tcp");
    for (const char *unit : {"import", "cadastre", "copy", "restore", "supply"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, embedded").arg(QLatin1String(unit)))) << QString::fromLatin1(unit) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, server").arg(QLatin1String(unit)))) << QString::fromLatin1(unit) << true;
    }
}

// SIGKILL at moments spread over a whole run's length.
void TestKillUnits::killedAnywhere()
{
    QFETCH(QString, unit);
    QFETCH(bool, tcp);
    if (tcp)
        REQUIRE_TEST_SERVER();
    unit_ = unit;
    way_ = Way{tcp};
    tag_ = unit + (tcp ? QStringLiteral("-tcp") : QStringLiteral("-emb"));
    // each case draws its own moments from the seed, whichever cases run
    QRandomGenerator random(seed_ ^ quint32(qHash(QString::fromLatin1(QTest::currentDataTag()))));
    measure();
    if (QTest::currentTestFailed())
        return;

    int inside = 0, warnings = 0;
    QStringList moments;
    for (int k = 0; k < kills_; ++k) {
        QString outDir;
        const QString path = freshCopy(&outDir);
        QVERIFY(!path.isEmpty());
        const qint64 at = qint64(random.bounded(quint32(duration_ + 1)));

        QProcess cli;
        way_.start(cli, command(unit_, outDir) + way_.connection(path));
        QVERIFY(cli.waitForStarted());
        const qint64 pid = cli.processId();
        QThread::msleep(static_cast<unsigned long>(at));
        const bool running = cli.state() == QProcess::Running && !cli.waitForFinished(0);
        if (running)
            ::kill(pid_t(pid), SIGKILL);   // only the program this test started
        if (cli.state() != QProcess::NotRunning)
            QVERIFY(cli.waitForFinished(120000));
        inside += running;
        const QString moment = QStringLiteral("at %1 ms of %2").arg(at).arg(duration_);
        QString left;
        judge(path, outDir, moment, &warnings, &left);
        if (QTest::currentTestFailed())
            return;
        moments << QStringLiteral("%1ms=%2").arg(at).arg(running ? left : QStringLiteral("done(%1)").arg(cli.exitCode()));
    }
    qInfo("%s: a whole run %lld ms; %d of %d kills inside the run: %s; validation warnings (orphan pages) %d",
          qPrintable(tag_), duration_, inside, kills_, qPrintable(moments.join(u' ')), warnings);
}

void TestKillUnits::killedAtEachRename_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("tcp");
    QTest::newRow("restore, embedded") << QStringLiteral("restore") << false;
    QTest::newRow("restore, server") << QStringLiteral("restore") << true;
    QTest::newRow("supply, embedded") << QStringLiteral("supply") << false;
    QTest::newRow("supply, server") << QStringLiteral("supply") << true;
}

// SIGKILL in place of each file rename the run makes, one run for each: the moments between
// renames, which a kill at random hardly ever meets.
void TestKillUnits::killedAtEachRename()
{
    QFETCH(QString, unit);
    QFETCH(bool, tcp);
    if (tcp)
        REQUIRE_TEST_SERVER();
    unit_ = unit;
    way_ = Way{tcp};
    tag_ = unit + (tcp ? QStringLiteral("-tcp-rename") : QStringLiteral("-emb-rename"));
    measure();
    if (QTest::currentTestFailed())
        return;

    int warnings = 0;
    for (int n = 1;; ++n) {
        QVERIFY2(n < 30, "the run never ends by itself");
        QString outDir;
        const QString path = freshCopy(&outDir);
        QVERIFY(!path.isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KILL_AT_RENAME_LIB));
        env.insert(QStringLiteral("KORVALEN_KILL_AT_RENAME"), QString::number(n));
        QString said;
        if (runWhole(path, outDir, &said, env)) {
            qInfo("%s: %d renames", qPrintable(tag_), n - 1);
            QVERIFY(n > 1);
            QCOMPARE(stateOf(way_, path).tables, after_.tables);
            return;
        }
        judge(path, outDir, QStringLiteral("at rename %1").arg(n), &warnings);
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(TestKillUnits)
#include "tst_killunits.moc"
