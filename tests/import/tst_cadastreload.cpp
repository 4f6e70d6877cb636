// The load of the land registry's supply into the cadastral archive, on a real database: the
// four checks before anything is written, the rows of each record type tied to their unit, one
// unit of work with the emptying, the generators after a run that does not commit, Stop.
#include "support/rowtext.h"
#include "support/testdb.h"

#include "core/progress.h"
#include "data/tdm.h"
#include "import/cadastreload.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace cadastre;

namespace {

struct TestProgress : Progress {
    QList<int> maxima;
    int value = -1;
    int values = 0;
    // Set to 100, the first setValue of 100 or more makes the next stopRequested() answer true;
    // the default of -1 never stops.
    int stopAtValue = -1;   // Stop once a value this high has been shown (-1: never)
    // Counts the calls to stopRequested(); progressPace checks that the loader asks at least as
    // often as it shows a value.
    int questions = 0;
    // Every maximum is kept in order, so a test can see the value set while the lines are counted
    // and the one set for the writing.
    void setMaximum(int max) override { maxima << max; }
    void setValue(int v) override
    {
        value = v;
        ++values;
    }
    void reset() override {}
    // Answers from the last value shown, not from the number of questions: with stopAtValue 100
    // and values 50 then 150 shown, the answers are false and then true.
    bool stopRequested() override
    {
        ++questions;
        return stopAtValue >= 0 && value >= stopAtValue;
    }
};

// The archive before each run: two units, one with an identifier, an address and a holder, the
// other with a company; the generators where those rows left them.
const QStringList OldArchive{
    "insert into UIU (ID_UIU, CATEGORIA) values (1, 'A/1')",
    "insert into UIU (ID_UIU, CATEGORIA) values (2, 'A/2')",
    "insert into IDENTIF (ID_IDENTIF, ID_UIU, FOGLIO, PARTICELLA) values (1, 1, 'F1', 'P1')",
    "insert into INDIRIZZI (ID_INDIRIZZO, ID_UIU, DENOMINAZIONE) values (1, 1, 'VIA VECCHIA')",
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, COGNOME) values (1, 1, 'VECCHI')",
    "insert into INTESTATI (ID_INTESTATI, ID_UIU, DENOMINAZIONE) values (2, 2, 'DITTA VECCHIA')",
    "SET GENERATOR GEN_UIU_ID TO 2",
    "SET GENERATOR GEN_IDENTIF_ID TO 1",
    "SET GENERATOR GEN_INDIRIZZI_ID TO 1",
    "SET GENERATOR GEN_INTESTATI_ID TO 2",
};
// That archive as archive() shows it.
const QStringList Old{"U:1|A/1|~|~", "U:2|A/2|~|~", "I:1|1|F1|P1", "A:1|1|VIA VECCHIA",
                      "H:1|1|VECCHI|~|~|~", "H:2|2|~|~|~|DITTA VECCHIA"};
// In the order generators() reads them, matching the SET GENERATOR statements of OldArchive: UIU
// 2, IDENTIF 1, INDIRIZZI 1, INTESTATI 2.
const QString OldGenerators = QStringLiteral("2 1 1 2");

// Each instance has its own database file with ENTI row 1 and OldArchive committed, then a data
// module attached to it as the application attaches; prompter and desktop are scripted, and
// messages() reads what was shown through the prompter.
struct Fixture {
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;

    // code: ENTI.ENTE_CODICE; the column is widened first for a code longer than it holds.
    explicit Fixture(const QString &code = QStringLiteral("D704"))
    {
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        // A code longer than 4 characters, such as "D7040", needs the wider column; the change is
        // committed in its own transaction before the insert that uses it.
        if (code.size() > 4) {
            fb::Transaction ddl(c);
            ddl.start();
            c.executeImmediate(ddl, QStringLiteral("alter table ENTI alter ENTE_CODICE type varchar(10)"));
            ddl.commit();
        }
        // The ENTI row and the old archive go in one transaction, committed and detached before
        // the data module attaches, so the module starts from committed rows only.
        fb::Transaction tr(c);
        tr.start();
        fb::Statement ente(c, tr);
        ente.prepare(QStringLiteral("insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, :C)"));
        ente.setParam(QStringLiteral("C"), code);
        ente.execute();
        for (const QString &s : OldArchive)
            c.executeImmediate(tr, s);
        tr.commit();
        c.detach();
        // The folder path is passed with a trailing slash.
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->setWriteSettingsOnExit(false);
        dm->connectDatabase(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
        dm->OpenWorkingData();
        // The cadastre is opened before the load, as the main window opens it around the dialog.
        dm->OpenCadastre();   // as the main window does around the dialog
    }

    QString file(const QByteArray &bytes)
    {
        // Every call writes the same fornitura.txt, truncating what an earlier call left; the
        // bytes go in unchanged, so the "\r\n" line ends reach the loader as written.
        const QString path = folder.filePath(QStringLiteral("fornitura.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        return path;
    }

    // The committed archive, read by an attachment of its own, each table in the order of its
    // keys: "U:ID_UIU|CATEGORIA|SUPERFICIE|ID_IMMOBILE", "I:ID_IDENTIF|ID_UIU|FOGLIO|PARTICELLA",
    // "A:ID_INDIRIZZO|ID_UIU|DENOMINAZIONE", "H:ID_INTESTATI|ID_UIU|COGNOME|NOME|DNASCITA|DENOMINAZIONE"
    // ("~" for null, dates yyyy-MM-dd).
    QStringList archive() const
    {
        // A separate attachment sees only committed rows, so a load's uncommitted work is
        // invisible here; load() and stop() commit the data module first to show that nothing was
        // left pending.
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        fb::Transaction tr(c);
        tr.start();
        QStringList out;
        const QList<QPair<QString, QString>> tables{
            {"U:", "select ID_UIU, CATEGORIA, SUPERFICIE, ID_IMMOBILE from UIU order by 1"},
            {"I:", "select ID_IDENTIF, ID_UIU, FOGLIO, PARTICELLA from IDENTIF order by 1"},
            {"A:", "select ID_INDIRIZZO, ID_UIU, DENOMINAZIONE from INDIRIZZI order by 1"},
            {"H:", "select ID_INTESTATI, ID_UIU, COGNOME, NOME, DNASCITA, DENOMINAZIONE from INTESTATI order by 1"}};
        // Tables in the order U, I, A, H, each sorted by key; inTableOrder puts the expected rows
        // in the same order.
        for (const auto &t : tables) {
            fb::Statement q(c, tr);
            q.prepare(t.second);
            q.execute();
            while (q.fetch())
                out << t.first + rowText(q);
        }
        return out;
    }
    // The four generators, "UIU IDENTIF INDIRIZZI INTESTATI", as the data module's attachment
    // sees them: the one the next load draws from (another attachment may still see the values
    // of the last commit).
    QString generators() const
    {
        QStringList out;
        // gen_id with an increment of 0 reads a generator without moving it, and readValue reads
        // it in the data module's attachment.
        for (const char *g : {"GEN_UIU_ID", "GEN_IDENTIF_ID", "GEN_INDIRIZZI_ID", "GEN_INTESTATI_ID"})
            out << dm->readValue(QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(QLatin1String(g))).toString();
        return out.join(QLatin1Char(' '));
    }
    QStringList messages() const
    {
        QStringList out;
        // Texts are trimmed, so leading or trailing whitespace in a prompt does not affect the
        // comparisons.
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
};

// Lines of the municipality D704.
QByteArray unitLine(const QByteArray &categoria, const QByteArray &immobile = "555", const QByteArray &superficie = "85")
{
    // Field 4 (counted from 0), "1", is the record type; the expected rows show immobile stored as
    // ID_IMMOBILE and superficie as SUPERFICIE, an empty superficie becoming null, as in
    // "U:4|C/6|~|556".
    return "D704|0|" + immobile + "|X|1|" + categoria + "|Y|" + superficie + "|8|9|10|11|12|L|E|S|I1|I2|P1|P2|P3|P4\r\n";
}
// Groups "S|F<n>|P<n>|D|SUB|E" for n = 1..groups, plus the given fields.
QByteArray identifierLine(int groups, const QByteArray &tail = QByteArray())
{
    // Record type 2; each group stores its F<n> and P<n> as FOGLIO and PARTICELLA in one IDENTIF
    // row; tail comes after the last group, so "|S" opens a group that ends after its first field.
    QByteArray l = "D704|0|1|X|2";
    for (int g = 1; g <= groups; ++g)
        l += "|S|F" + QByteArray::number(g) + "|P" + QByteArray::number(g) + "|D|SUB|E";
    return l + tail + "\r\n";
}
QByteArray addressLine(const QByteArray &street)
{
    // Record type 3; street is stored as DENOMINAZIONE of an INDIRIZZI row.
    return "D704|0|1|X|3|CT|VIA|" + street + "|C|1|2|3|x|y|LOCALITA|KM|47121\r\n";
}
QByteArray personLine(const QByteArray &cognome, const QByteArray &nome, const QByteArray &nascita)
{
    // Record type 5; nascita is day, month and year, so "05031970" becomes 1970-03-05, while an
    // empty or impossible date becomes null.
    return "D704|0|1|X|5|9001|" + cognome + "|" + nome + "|M|" + nascita + "|FORLI'|CF\r\n";
}
// Record type 6; the name is stored as DENOMINAZIONE, with COGNOME, NOME and DNASCITA null.
QByteArray companyLine(const QByteArray &name) { return "D704|0|1|X|6|9002|" + name + "|SEDE|CF\r\n"; }

// The opening of every failure message; the expected texts add "\r" and the reason, which names
// the line.
const QString Failed = QString::fromUtf8(FailedText);

// Rows of archive() in its order: the tables one after the other, each as listed.
QStringList inTableOrder(QStringList rows)
{
    // Sorted by the position of each row's first letter in "UIAH"; the sort is stable, so rows of
    // one table keep the order given, which must already be key order. For example, in Old +
    // added, "U:3|A/3|85|555" moves ahead of "I:1|1|F1|P1".
    const QString order = QStringLiteral("UIAH");
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const QString &a, const QString &b) { return order.indexOf(a.at(0)) < order.indexOf(b.at(0)); });
    return rows;
}

}  // namespace

class TestCadastreLoad : public QObject {
    Q_OBJECT

private slots:
    void checks_data();
    void checks();
    void load_data();
    void load();
    void generatorsAfterAFailedEmptying();
    void stop_data();
    void stop();
    void progressPace();
};

void TestCadastreLoad::checks_data()
{
    QTest::addColumn<QString>("code");
    // The null array and "-" are told apart from an empty file, which is the non-null "" of "an
    // empty file".
    QTest::addColumn<QByteArray>("file");   // null: no file of that name; "-": an empty name
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    const QByteArray valid = unitLine("A/3") + personLine("ROSSI", "MARIO", "05031970");
    // Codes of 3, 5 and 0 characters fail alike; the row with no file shows that the code is
    // checked before the file.
    QTest::newRow("code of 3 characters") << "D70" << valid << int(Outcome::Kind::EnteCodeInvalid)
                                          << QString::fromUtf8(EnteCodeText);
    QTest::newRow("code of 5 characters") << "D7040" << valid << int(Outcome::Kind::EnteCodeInvalid)
                                          << QString::fromUtf8(EnteCodeText);
    QTest::newRow("no code") << "" << valid << int(Outcome::Kind::EnteCodeInvalid) << QString::fromUtf8(EnteCodeText);
    QTest::newRow("code of 3, no file: the code first") << "D70" << QByteArray() << int(Outcome::Kind::EnteCodeInvalid)
                                                        << QString::fromUtf8(EnteCodeText);
    QTest::newRow("missing file") << "D704" << QByteArray() << int(Outcome::Kind::NoFile)
                                  << QString::fromUtf8(NoFileText);
    QTest::newRow("empty name") << "D704" << QByteArray("-") << int(Outcome::Kind::NoFile)
                                << QString::fromUtf8(NoFileText);
    // A file of one line is treated like an empty file.
    QTest::newRow("a single valid line") << "D704" << unitLine("A/3") << int(Outcome::Kind::NoData)
                                         << QString::fromUtf8(NoDataText);
    QTest::newRow("an empty file") << "D704" << QByteArray("") << int(Outcome::Kind::NoData)
                                   << QString::fromUtf8(NoDataText);
    // The first line's code is compared with ENTE_CODICE in its exact case: "d704" against "D704"
    // fails, as does a first line "D70" shorter than the code.
    QTest::newRow("first line with the code in another case")
        << "D704" << ("d704" + valid.mid(4)) << int(Outcome::Kind::OtherEnte) << QString::fromUtf8(OtherEnteText);
    QTest::newRow("another municipality's code in lower case")
        << "d704" << valid << int(Outcome::Kind::OtherEnte) << QString::fromUtf8(OtherEnteText);
    QTest::newRow("first line shorter than the code") << "D704" << QByteArray("D70\r\n") + valid
                                                      << int(Outcome::Kind::OtherEnte) << QString::fromUtf8(OtherEnteText);
}

// Each check stops the load before anything is written, the emptying asked for included.
void TestCadastreLoad::checks()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, file);
    QFETCH(int, kind);
    QFETCH(QString, message);

    Fixture f(code);
    // A null array gives a path to manca.txt, which is never written; "-" gives an empty path;
    // anything else is written to fornitura.txt.
    const QString path = file.isNull()                  ? f.folder.filePath(QStringLiteral("manca.txt"))
                         : file == QByteArrayLiteral("-") ? QString()
                                                         : f.file(file);
    TestProgress progress;
    // Emptying is asked for, so an unchanged archive and unchanged generators prove that every
    // check runs before the emptying.
    const Outcome out = loadArchive(*f.dm, path, true, &progress);
    QCOMPARE(int(out.kind), kind);
    QCOMPARE(f.messages(), QStringList{message});
    QCOMPARE(f.archive(), Old);
    QCOMPARE(f.generators(), OldGenerators);
    // No progress value was shown, so the checks come before the writing starts.
    QCOMPARE(progress.values, 0);
}

void TestCadastreLoad::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("emptyFirst");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("archive");   // afterwards
    QTest::addColumn<QString>("message");       // the one message shown begins with it

    using K = Outcome::Kind;
    // Four lines read; each new row takes the value after its generator's: unit 3 after 2, address
    // 2 after 1, holders 3 and 4 after 2, all tied to unit 3.
    QTest::newRow("a unit, two holders and an address: all with its key")
        << unitLine("A/3") + personLine("ROSSI", "MARIO", "05031970") + companyLine("EDILIZIA SRL") + addressLine("VIA ROMA")
        << false << int(K::Loaded)
        << Old + QStringList{"U:3|A/3|85|555", "A:2|3|VIA ROMA", "H:3|3|ROSSI|MARIO|1970-03-05|~", "H:4|3|~|~|~|EDILIZIA SRL"}
        << QStringLiteral("Importazione dell'archivio catasto terminata: 4 righe lette.");
    // Each record goes to the last unit above it: the one-group identifier to unit 3 (I:2), the
    // two groups and the person after C/6 to unit 4 (I:3, I:4, H:3); C/6's empty superficie is
    // stored as null.
    QTest::newRow("each record with the unit before it")
        << unitLine("A/3") + identifierLine(1) + unitLine("C/6", "556", "") + identifierLine(2) + personLine("BIANCHI", "", "")
        << false << int(K::Loaded)
        << Old + QStringList{"U:3|A/3|85|555", "U:4|C/6|~|556", "I:2|3|F1|P1", "I:3|4|F1|P1", "I:4|4|F2|P2",
                             "H:3|4|BIANCHI|~|~|~"}
        << QStringLiteral("Importazione dell'archivio catasto terminata");
    // Twelve groups on one line store only the first ten: keys 2 to 11 with F1/P1 up to F10/P10,
    // all under unit 3.
    QStringList ten = Old;
    ten << "U:3|A/3|85|555";
    for (int g = 1; g <= 10; ++g)
        ten << QStringLiteral("I:%1|3|F%2|P%2").arg(g + 1).arg(g);
    QTest::newRow("twelve identifier groups store ten") << unitLine("A/3") + identifierLine(12) << false << int(K::Loaded)
                                                        << ten << QStringLiteral("Importazione dell'archivio catasto");
    QTest::newRow("an identifier record ending inside its second group: nothing kept, the emptying neither")
        << unitLine("A/3") + identifierLine(1) + identifierLine(1, "|S") + unitLine("A/4") << true << int(K::Failed) << Old
        << Failed + QStringLiteral("\rRiga 3: il gruppo 2 del record di tipo 2 è incompleto: manca il campo 12 (FOGLIO)");
    // An impossible date leaves DNASCITA null and does not fail the load.
    QTest::newRow("31 February: no date of birth")
        << unitLine("A/3") + personLine("ROSSI", "ANNA", "31022000") << false << int(K::Loaded)
        << Old + QStringList{"U:3|A/3|85|555", "H:3|3|ROSSI|ANNA|~|~"} << QStringLiteral("Importazione");
    QTest::newRow("a blank line fails") << unitLine("A/3") + "\r\n" + addressLine("VIA ROMA") << true << int(K::Failed)
                                        << Old << Failed + QStringLiteral("\rRiga 2: la riga è vuota");
    // The "\r\n" after the last record makes a third, empty line, which fails like any other; the
    // message then states that the archive was left as it was.
    QTest::newRow("a blank last line fails") << unitLine("A/3") + addressLine("VIA ROMA") + "\r\n" << false
                                             << int(K::Failed) << Old
                                             << Failed + QStringLiteral("\rRiga 3: la riga è vuota\rNessun dato è stato "
                                                                        "importato: l'archivio catasto è rimasto com'era.");
    QTest::newRow("a number that is none fails") << unitLine("A/3") + unitLine("A/4", "555", "85,5") << false
                                                 << int(K::Failed) << Old
                                                 << Failed + QStringLiteral("\rRiga 2: il campo 7 (SUPERFICIE) non è un numero intero");
    // An identifier, a person and a type 4 record come before the first unit: all are skipped, and
    // the summary reports 2 records, since type 4 is not among those counted. Five lines are read.
    QTest::newRow("records before the first unit are skipped, whatever the archive holds")
        << identifierLine(1) + personLine("PRIMA", "", "") + "D704|0|1|X|4\r\n" + unitLine("A/3") + addressLine("VIA ROMA")
        << false << int(K::Loaded) << Old + QStringList{"U:3|A/3|85|555", "A:2|3|VIA ROMA"}
        << QStringLiteral("Importazione dell'archivio catasto terminata: 5 righe lette.\rUnità immobiliari: 1\r"
                          "Identificativi catastali: 0\rIndirizzi: 1\rIntestatari: 0\r"
                          "Record precedenti la prima unità immobiliare, non importati: 2");
    // With the archive emptied the generators start again, so the new rows are numbered from 1.
    QTest::newRow("empty-first: only the new rows, numbered from 1")
        << unitLine("A/3") + identifierLine(1) + addressLine("VIA ROMA") + personLine("ROSSI", "MARIO", "") +
               unitLine("A/4") + companyLine("DITTA")
        << true << int(K::Loaded)
        << QStringList{"U:1|A/3|85|555", "U:2|A/4|85|555", "I:1|1|F1|P1", "A:1|1|VIA ROMA", "H:1|1|ROSSI|MARIO|~|~",
                       "H:2|2|~|~|~|DITTA"}
        << QStringLiteral("Importazione dell'archivio catasto terminata: 6 righe lette.\rUnità immobiliari: 2\r"
                          "Identificativi catastali: 1\rIndirizzi: 1\rIntestatari: 2");
    // A type 4 record with extra fields and an unknown type "Z" are read without error and add
    // nothing.
    QTest::newRow("type 4 and unknown types change nothing")
        << unitLine("A/3") + "D704|0|1|X|4|a|b\r\nD704|0|1|X|Z\r\n" << false << int(K::Loaded)
        << Old + QStringList{"U:3|A/3|85|555"} << QStringLiteral("Importazione");
}

void TestCadastreLoad::load()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, emptyFirst);
    QFETCH(int, kind);
    QFETCH(QStringList, archive);
    QFETCH(QString, message);

    Fixture f;
    TestProgress progress;
    // Every row writes to the same fornitura.txt in a fresh Fixture.
    const Outcome out = loadArchive(*f.dm, f.file(file), emptyFirst, &progress);
    QCOMPARE(int(out.kind), kind);
    // nothing of a failed load is left in the session either: a later commit adds nothing
    f.dm->commit();
    QCOMPARE(f.archive(), inTableOrder(archive));
    QCOMPARE(f.messages().size(), 1);
    // Only the beginning is compared, since the rest of a success message carries the counts.
    QVERIFY2(f.messages().first().startsWith(message), qPrintable(f.messages().first()));
    if (kind == int(Outcome::Kind::Loaded)) {
        // Every row with a DATA_INS must carry today's date; rows whose DATA_INS is null are not
        // counted by <>.
        QCOMPARE(f.dm->readValue(QStringLiteral("select count(*) from UIU where DATA_INS <> current_date")).toInt(), 0);
        // The counters add up to the rows written: in the first row of load_data, 10 expected rows
        // minus the 6 of Old gives 4.
        QCOMPARE(out.units + out.identifiers + out.addresses + out.holders,
                 qint64(archive.size() - (emptyFirst ? 0 : Old.size())));
    } else if (emptyFirst) {
        QCOMPARE(f.generators(), OldGenerators);
    }
}

// Setting a generator is not undone by a roll back: a failed run that emptied the archive puts
// the four back, so that the next run, without emptying, does not collide with the old rows.
void TestCadastreLoad::generatorsAfterAFailedEmptying()
{
    Fixture f;
    const QByteArray good = unitLine("A/3") + identifierLine(1) + addressLine("VIA ROMA") + personLine("ROSSI", "MARIO", "");
    // The short line "D704|0|1" after four good records makes the run fail after the emptying had
    // begun.
    QCOMPARE(int(loadArchive(*f.dm, f.file(good + "D704|0|1\r\n"), true, nullptr).kind), int(Outcome::Kind::Failed));
    QCOMPARE(f.archive(), Old);
    QCOMPARE(f.generators(), OldGenerators);

    // Cleared so that the message joined below belongs to the second run only.
    f.prompter.clear();
    const Outcome out = loadArchive(*f.dm, f.file(good), false, nullptr);
    QVERIFY2(out.kind == Outcome::Kind::Loaded, qPrintable(f.messages().join(QLatin1Char(' '))));
    // The keys continue from the old generators, 3, 2, 2 and 3, with no collision with Old.
    const QStringList added{"U:3|A/3|85|555", "I:2|3|F1|P1", "A:2|3|VIA ROMA", "H:3|3|ROSSI|MARIO|~|~"};
    QCOMPARE(f.archive(), inTableOrder(Old + added));
}

void TestCadastreLoad::stop_data()
{
    QTest::addColumn<bool>("emptyFirst");
    QTest::newRow("adding") << false;
    QTest::newRow("emptying first") << true;
}

// Stop rolls everything back, the emptying included, and puts the generators back.
void TestCadastreLoad::stop()
{
    QFETCH(bool, emptyFirst);

    Fixture f;
    QByteArray file;
    for (int i = 0; i < 500; ++i)
        file += unitLine("A/" + QByteArray::number(i)) + personLine("ROSSI", "MARIO", "");
    TestProgress progress;
    // The stop comes with the first question after a value of 100 or more; a final value below
    // 1000 proves the load stopped before its end.
    progress.stopAtValue = 100;
    const Outcome out = loadArchive(*f.dm, f.file(file), emptyFirst, &progress);
    QCOMPARE(int(out.kind), int(Outcome::Kind::Stopped));
    QVERIFY(progress.value >= 100 && progress.value < 1000);
    // If a stopped run left uncommitted rows, this commit would make them visible to archive().
    f.dm->commit();
    QCOMPARE(f.archive(), Old);
    if (emptyFirst)
        QCOMPARE(f.generators(), OldGenerators);
    QCOMPARE(f.messages().size(), 1);
    // a stop asked for is not told as an error
    QCOMPARE(f.messages().first(), QString::fromUtf8(cadastre::StoppedText));
}

// The counter: the lines counted first (no value shown), then the line reached, at a steady pace.
void TestCadastreLoad::progressPace()
{
    Fixture f;
    QByteArray file;
    for (int i = 0; i < 1000; ++i)
        file += unitLine("A/" + QByteArray::number(i));
    TestProgress progress;
    const Outcome out = loadArchive(*f.dm, f.file(file), true, &progress);
    QCOMPARE(int(out.kind), int(Outcome::Kind::Loaded));
    QCOMPARE(out.lines, qint64(1000));
    QCOMPARE(out.units, qint64(1000));
    // 0 is set while the lines are counted, then 1000, the number of lines, for the writing.
    QCOMPARE(progress.maxima, (QList<int>{0, 1000}));
    QCOMPARE(progress.value, 1000);
    // At least one value but fewer than one per line: the counter is updated less often than once
    // per line.
    QVERIFY(progress.values >= 1 && progress.values < 1000);   // not line by line
    QVERIFY(progress.questions >= progress.values);
    QCOMPARE(progressText(12, 1000), QStringLiteral("Lettura 12 di 1000"));

    // Stop while the lines are counted: nothing started.
    f.prompter.clear();
    // Asked for at the first question, during the counting, before any value is shown and before
    // the emptying.
    struct AlwaysStop : TestProgress {
        bool stopRequested() override { return true; }
    } stopping;
    QCOMPARE(int(loadArchive(*f.dm, f.file(file), true, &stopping).kind), int(Outcome::Kind::Stopped));
    QVERIFY(stopping.values == 0);
    // What the first run left: 1000 units and no other rows, hence generators 1000 0 0 0,
    // untouched by the stopped run.
    QCOMPARE(f.archive().size(), 1000);
    QCOMPARE(f.generators(), QStringLiteral("1000 0 0 0"));
}

QTEST_MAIN(TestCadastreLoad)
#include "tst_cadastreload.moc"
