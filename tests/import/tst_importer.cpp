// The import of a municipality's file through a schema, on a real database: the unit of work
// with the deletion and the normalisation, the reading of lines, the conversion of values into
// the roll's columns, the check that writes nothing and agrees with the import, Stop.
#include "support/rowtext.h"
#include "support/testdb.h"

#include "core/importline.h"
#include "core/progress.h"
#include "data/tdm.h"
#include "import/importer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace importing;

namespace {

// Keys of the ANNUALITA rows the fixture inserts: key 1 is year 2009 and key 2 is year 2010.
// stored() and count() filter RUOLO by these keys.
constexpr int Year2009 = 1;
constexpr int Year2010 = 2;

// Records what the importer reports instead of showing it: the last maximum and value, how many
// times each was set, and a stop flag that the importer reads through stopRequested().
struct TestProgress : Progress {
    // Starts at -1, so a test can tell a maximum that was never set from a maximum of 0.
    int maximum = -1;
    int maximumCalls = 0;
    int value = 0;
    int values = 0;
    // Set before runImport to make every stopRequested() answer true. stopRollsBack uses it to
    // stop the import from the start.
    bool stop = false;
    void setMaximum(int max) override
    {
        maximum = max;
        ++maximumCalls;
    }
    void setValue(int v) override
    {
        value = v;
        ++values;
    }
    void reset() override {}
    bool stopRequested() override { return stop; }
};

// One field of a schema: "ORDINE,INIZIO,LUNGHEZZA,NOME_CAMPO,FORMATO".
using Fields = QStringList;

// Each test builds its own Fixture: a fresh database seeded with SQL, a temporary folder for the
// files, a scripted prompter whose texts the tests read, and a Tdm connected to that database with
// year 2010 made current.
struct Fixture {
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    // Chooses whether the data module and the extra attachments from attachment() go through the
    // server or the embedded engine.
    bool tcp = false;

    // 2010 holds one record; 2009 one of a natural person with a company name, which the
    // normalisation clears.
    explicit Fixture(bool overTcp = false, const QStringList &extra = {}) : tcp(overTcp)
    {
        // The seed goes through a raw attachment and is committed before the data module connects,
        // so the data module finds the rows already there.
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        fb::Transaction tr(c);
        tr.start();
        // One municipality, two years and two roll rows: 100 in 2010 with a surname, and 200 in
        // 2009 with OCC_PERSONA = 1 and a company name. The generator is moved to 1000, so keys
        // drawn from it come after 100 and 200, and stored() lists new rows after the seeded one.
        QStringList sql{QStringLiteral("insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')"),
                        QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)"),
                        QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)"),
                        QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_COGNOME) values (100, 2, 'GIÀ')"),
                        QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_PERSONA, OCC_RAGSOC) "
                                       "values (200, 1, 1, 'DITTA')"),
                        QStringLiteral("SET GENERATOR GEN_RUOLO_ID TO 1000")};
        // Extra statements, such as the exception and trigger from databaseFaultNamesTheLine, run
        // after the seed rows and are committed with them.
        sql << extra;
        for (const QString &s : sql)
            c.executeImmediate(tr, s);
        tr.commit();
        c.detach();
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->setWriteSettingsOnExit(false);
        if (tcp)
            dm->connectDatabase(ConnectionSettings::remote(testdb::server(), db.path()),
                                {QStringLiteral("SYSDBA"), testdb::sysdbaPassword()});
        else
            dm->connectDatabase(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
        dm->OpenWorkingData();
        // Makes 2010 the current year in the data module's year table. unitOfWork compares the
        // roll list IBttRUOLO with the rows of that year.
        dm->IBttANNUALITA->locate(QStringLiteral("ANNO"), 2010);
    }

    // A schema stored and committed as the editor would; answers its key.
    int schema(const QString &tipo, const QString &sep, const QString &filtro, const Fields &fields)
    {
        // Takes the next key from GEN_SPEC_IMPORT_ID, so a later schema always gets a larger key.
        // lookups relies on this when it expects qMin(id, second).
        const int id = dm->readValue(QStringLiteral("select GEN_ID(GEN_SPEC_IMPORT_ID, 1) from RDB$DATABASE")).toInt();
        dm->execute(QStringLiteral("insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME, TIPO, SEPCHAR, FILTRO) "
                                   "values (:ID, 'PROVA', :T, :S, :F)"),
                    {{QStringLiteral("ID"), id}, {QStringLiteral("T"), tipo}, {QStringLiteral("S"), sep},
                     {QStringLiteral("F"), filtro}});
        for (const QString &f : fields) {
            // Each field string must have five comma-separated parts, and the last may be empty.
            // For example, "1,0,0,OCC_COGNOME," gives order 1, start 0, length 0, column
            // OCC_COGNOME and an empty format.
            const QStringList p = f.split(QLatin1Char(','));
            dm->execute(QStringLiteral("insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, INIZIO, "
                                       "LUNGHEZZA, NOME_CAMPO, FORMATO) values (GEN_ID(GEN_SPEC_IMPORT_ITEM_ID, 1), :ID, "
                                       ":O, :I, :L, :N, :F)"),
                        {{QStringLiteral("ID"), id}, {QStringLiteral("O"), p[0].toInt()}, {QStringLiteral("I"), p[1].toInt()},
                         {QStringLiteral("L"), p[2].toInt()}, {QStringLiteral("N"), p[3]}, {QStringLiteral("F"), p[4]}});
        }
        // Committed so that the import and the separate attachments of stored() can see the
        // schema.
        dm->commit();
        return id;
    }

    // Writes the bytes exactly as given, with no encoding applied, so tests control line ends,
    // Ctrl-Z and Windows-1252 bytes. Truncate lets the same name be written again, as
    // stopRollsBack does with ruolo.txt.
    QString file(const QByteArray &bytes, const QString &name = QStringLiteral("ruolo.txt"))
    {
        const QString path = folder.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        return path;
    }

    // Every request targets 2010 (key 2). deleteFirst asks the importer to delete that year's rows
    // before importing.
    Request request(int schemaId, const QString &path, bool deleteFirst = false)
    {
        Request r;
        r.year = {Year2010, 2010};
        r.schemaId = schemaId;
        r.file = path;
        r.deleteFirst = deleteFirst;
        return r;
    }

    // Another attachment, the way the data module's own goes.
    fb::ConnectParams attachment() const
    {
        // Over TCP the attachment goes through the server using the database's remote name.
        // Otherwise it opens the same file embedded.
        return tcp ? testdb::remote(db.remoteName(), QStringLiteral("SYSDBA"), testdb::sysdbaPassword())
                   : testdb::embedded(db.path());
    }

    // The committed rows of a year, in the order of their keys, as "COL1|COL2" ("~" for null,
    // dates as yyyy-MM-dd), read by an attachment of its own.
    QStringList stored(int yearId, const QString &columns) const
    {
        // Each call opens a new attachment and transaction, so it sees only committed data. Rows
        // that sit uncommitted in the data module's session do not appear.
        fb::Connection c;
        c.attach(attachment());
        fb::Transaction tr(c);
        tr.start();
        fb::Statement q(c, tr);
        // The column list is spliced into the SQL as given, and rowText turns each fetched row
        // into one "A|B" string.
        q.prepare(QStringLiteral("select %1 from RUOLO where ANNUALITA_ID = %2 order by RUOLO_ID").arg(columns).arg(yearId));
        q.execute();
        QStringList out;
        while (q.fetch())
            out << rowText(q);
        return out;
    }
    int count(int yearId) const
    {
        // Counts through its own attachment, so this too sees only committed rows.
        fb::Connection c;
        c.attach(attachment());
        return testdb::scalar(c, QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = %1").arg(yearId)).toInt();
    }
    QStringList messages() const
    {
        // Collects every text the prompter was asked to show, trimmed. The tests expect one text
        // per import.
        QStringList out;
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
};

// Values of SPEC_IMPORT.TIPO. "1" splits lines on SEPCHAR and picks fields by order. "2" cuts
// lines by start and length. lines_data shows that "3" writes nothing.
const QString Delimited = QStringLiteral("1");
const QString Fixed = QStringLiteral("2");

}  // namespace

class TestImporter : public QObject {
    Q_OBJECT

private slots:
    void unitOfWork_data();
    void unitOfWork();
    void lines_data();
    void lines();
    void columnConversion_data();
    void columnConversion();
    void checkAgreesWithImport();
    void databaseFaultNamesTheLine_data();
    void databaseFaultNamesTheLine();
    void stopRollsBack();
    void lookups();
};

// Each row is added twice, once with the importer in the session's transaction and once in its own
// (ownTransaction), and both expect the same outcome.
void TestImporter::unitOfWork_data()
{
    QTest::addColumn<bool>("deleteFirst");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("year2010");   // OCC_COGNOME|OCC_DATA_INIZIO afterwards
    QTest::addColumn<QString>("ragsoc2009");     // the other year's company name afterwards
    QTest::addColumn<QString>("message");        // a part of the one message shown
    QTest::addColumn<bool>("ownTransaction");

    for (const bool own : {false, true}) {
        const char *const where = own ? ", own transaction" : ", session's transaction";

        // Delimited fields pick by order, starting at 1, and ignore start and length: field 1 goes
        // to the surname and field 2 to the start date.
        const Fields good{QStringLiteral("1,0,0,OCC_COGNOME,"), QStringLiteral("2,0,0,OCC_DATA_INIZIO,")};
        const QByteArray lines("ROSSI;01/02/2005\r\nBIANCHI; \r\nVERDI;03/04/2006\r\n");
        // An empty schema keeps the deletion: 2010 ends with no rows, and the 2009 company name
        // ends null, as after a committed normalisation.
        QTest::addRow("deletion confirmed, schema without fields: the deletion stays%s", where)
            << true << Fields{} << lines << int(Outcome::Kind::SchemaEmpty) << QStringList{} << QStringLiteral("~")
            << QStringLiteral("Lo schema selezionato è vuoto") << own;
        // The failure leaves the seeded 2010 row and the 2009 "DITTA", so the normalisation is
        // rolled back as well. The message joins its parts with "\r".
        QTest::addRow("a blank date rolls back the import and the deletion%s", where)
            << true << good << lines << int(Outcome::Kind::Failed) << QStringList{QStringLiteral("GIÀ|~")}
            << QStringLiteral("DITTA")
            << QStringLiteral("Importazione non riuscita: nessun record è stato importato e i dati eliminati prima "
                              "dell'importazione sono stati ripristinati.\rRiga 2, colonna «Data inizio occupazione», "
                              "valore \" \": non è una data valida")
            << own;
        // Without deletion the seeded row stays and the new rows follow it. Dates in d/M/yyyy are
        // stored as ISO dates, and the 2009 company name is cleared even though only 2010 is
        // imported.
        QTest::addRow("imported and normalised, the other year included%s", where)
            << false << good << QByteArray("ROSSI;01/02/2005\r\nVERDI;03/04/2006") << int(Outcome::Kind::Imported)
            << QStringList{QStringLiteral("GIÀ|~"), QStringLiteral("ROSSI|2005-02-01"), QStringLiteral("VERDI|2006-04-03")}
            << QStringLiteral("~") << QStringLiteral("Importazione dati terminata") << own;
        // A null QByteArray means no file is written, and unitOfWork points the request at
        // gone.txt.
        QTest::addRow("the file gone since it was chosen: nothing deleted%s", where)
            << true << good << QByteArray() << int(Outcome::Kind::FileMissing) << QStringList{QStringLiteral("GIÀ|~")}
            << QStringLiteral("DITTA") << QStringLiteral("I dati presenti non sono stati eliminati.") << own;
        // A non-null empty QByteArray writes a zero-length file. The deletion is committed, no
        // record is added, and the message gains a second line.
        QTest::addRow("an empty file after the deletion: the user is told nothing was imported%s", where)
            << true << good << QByteArray("") << int(Outcome::Kind::Imported) << QStringList{} << QStringLiteral("~")
            << QStringLiteral("Importazione dati terminata\rNessun record è stato importato") << own;
        // STATO is not among the columns an import fills, so the schema is refused and the
        // deletion is undone.
        QTest::addRow("a column no import fills: refused before any line, deletion undone%s", where)
            << true << Fields{QStringLiteral("1,0,0,OCC_COGNOME,"), QStringLiteral("2,0,0,STATO,")} << lines
            << int(Outcome::Kind::Failed) << QStringList{QStringLiteral("GIÀ|~")} << QStringLiteral("DITTA")
            << QStringLiteral("Il campo \"STATO\"") << own;
    }
}

// The deletion, the records and the normalisation are committed together, or rolled back
// together, and the user is told which.
void TestImporter::unitOfWork()
{
    QFETCH(bool, deleteFirst);
    QFETCH(Fields, fields);
    QFETCH(QByteArray, file);
    QFETCH(int, kind);
    QFETCH(QStringList, year2010);
    QFETCH(QString, ragsoc2009);
    QFETCH(QString, message);
    QFETCH(bool, ownTransaction);

    Fixture f;
    const int id = f.schema(Delimited, QStringLiteral(";"), QString(), fields);
    TestProgress progress;
    // no bytes at all: a file that is not there
    Request request = f.request(id, file.isNull() ? f.folder.filePath(QStringLiteral("gone.txt")) : f.file(file), deleteFirst);
    request.ownTransaction = ownTransaction;
    const Outcome out = runImport(*f.dm, request, &progress);
    QCOMPARE(int(out.kind), kind);
    // nothing of a failed import is left in the session either: a later commit adds nothing
    f.dm->commit();
    QCOMPARE(f.stored(Year2010, QStringLiteral("OCC_COGNOME, OCC_DATA_INIZIO")), year2010);
    QCOMPARE(f.stored(Year2009, QStringLiteral("OCC_RAGSOC")), QStringList{ragsoc2009});
    // Whatever the outcome, the prompter shows exactly one message.
    QCOMPARE(f.messages().size(), 1);
    QVERIFY2(f.messages().first().contains(message), qPrintable(f.messages().first()));
    // the roll's list shows what the database holds
    QCOMPARE(f.dm->IBttRUOLO->recordCount(), year2010.size());
}

void TestImporter::lines_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");   // OCC_COGNOME|OCC_NOME|CAT_SEZIONE of the new records

    // Fixed layout with start 1 and length 60 takes each line whole, up to 60 characters.
    const Fields whole{QStringLiteral("0,1,60,OCC_COGNOME,")};
    // The filter keeps lines that begin with "ab" in any case. "xab" and "a" do not begin with it,
    // so they are dropped.
    QTest::newRow("filter, without regard to case") << Fixed << QStringLiteral("ab") << whole
                                                    << QByteArray("AB123\r\nab123\r\nxab\r\na\r\nAb9")
                                                    << QStringList{"AB123|~|~", "ab123|~|~", "Ab9|~|~"};
    QTest::newRow("without a filter an empty line is a record")
        << Fixed << QString() << whole << QByteArray("A\r\n\r\nB\r\n") << QStringList{"A|~|~", "~|~|~", "B|~|~"};
    // Bytes from 0x1A onward are never read, the rest of that line included, so "C" and "D" never
    // become records.
    QTest::newRow("Ctrl-Z ends the input") << Fixed << QString() << whole << QByteArray("A\r\nB\x1a" "C\r\nD\r\n")
                                           << QStringList{"A|~|~", "B|~|~"};
    QTest::newRow("Windows-1252 text") << Fixed << QString() << whole << QByteArray("CITT\xc0 \x80 \x93X\x94\r\n")
                                       << QStringList{QStringLiteral("CITTÀ € “X”|~|~")};
    // Starts count from 1. Start 8 with length 5 on "ABCDEFGHIJ" begins at "H", and only "HIJ"
    // remains. Start 10 with length 1 gives "J", and start 11 lies past the end, so it stays null.
    QTest::newRow("fixed width: short line, start beyond it")
        << Fixed << QString()
        << Fields{QStringLiteral("0,8,5,OCC_COGNOME,"), QStringLiteral("0,11,1,OCC_NOME,"),
                  QStringLiteral("0,10,1,CAT_SEZIONE,")}
        << QByteArray("ABCDEFGHIJ") << QStringList{"HIJ|~|J"};
    // Order 0 stores the text "inizio" on every line, and order -1 stores null. Quotes are not
    // honoured: "\"A;B\";C;D" splits into "\"A", "B\"", "C" and "D", so order 3 gives "C".
    QTest::newRow("delimited: placeholder, beyond, negative")
        << Delimited << QString()
        << Fields{QStringLiteral("0,0,0,OCC_NOME,"), QStringLiteral("3,0,0,OCC_COGNOME,"),
                  QStringLiteral("-1,0,0,CAT_SEZIONE,")}
        << QByteArray("X;Y;Z\r\nX;Y;\r\n\"A;B\";C;D") << QStringList{"Z|inizio|~", "~|inizio|~", "C|inizio|~"};
    // For "A;B" field 2 wins. For "C" there is no field 2, so "C" stays. For "D;;" field 2 is
    // present but empty, so it stores null over "D".
    QTest::newRow("two fields into one column: the later wins, no value sets nothing")
        << Delimited << QString() << Fields{QStringLiteral("1,0,0,OCC_COGNOME,"), QStringLiteral("2,0,0,OCC_COGNOME,")}
        << QByteArray("A;B\r\nC\r\nD;;") << QStringList{"B|~|~", "C|~|~", "~|~|~"};
    // CAT_SEZIONE keeps only five characters here, "ABCDE", and the text bound for OCC_COGNOME is
    // trimmed to "spazi".
    QTest::newRow("text cut to the column's width")
        << Delimited << QString() << Fields{QStringLiteral("1,0,0,CAT_SEZIONE,"), QStringLiteral("2,0,0,OCC_COGNOME,")}
        << QByteArray("ABCDEFGH;  spazi  ") << QStringList{"spazi|~|ABCDE"};
    // OCC_PERSONA 2 clears both names. 1, or no value at all, keeps them.
    QTest::newRow("normalised: other subjects lose the names")
        << Delimited << QString()
        << Fields{QStringLiteral("1,0,0,OCC_COGNOME,"), QStringLiteral("2,0,0,OCC_NOME,"), QStringLiteral("3,0,0,OCC_PERSONA,")}
        << QByteArray("ROSSI;MARIO;2\r\nVERDI;ANNA;1\r\nBIANCHI;LUCA") << QStringList{"~|~|~", "VERDI|ANNA|~", "BIANCHI|LUCA|~"};
    // An unknown layout still ends as Imported, with zero records.
    QTest::newRow("any other layout: nothing written")
        << QStringLiteral("3") << QString() << whole << QByteArray("A\r\nB\r\n") << QStringList{};
}

// Lines as the real import reads them.
void TestImporter::lines()
{
    QFETCH(QString, tipo);
    QFETCH(QString, filter);
    QFETCH(Fields, fields);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);

    Fixture f;
    const int id = f.schema(tipo, QStringLiteral(";"), filter, fields);
    // The progress argument may be nullptr.
    const Outcome out = runImport(*f.dm, f.request(id, f.file(file)), nullptr);
    QCOMPARE(int(out.kind), int(Outcome::Kind::Imported));
    QCOMPARE(out.imported, qint64(rows.size()));
    QStringList got = f.stored(Year2010, QStringLiteral("OCC_COGNOME, OCC_NOME, CAT_SEZIONE"));
    // Without deletion the seeded row with key 100 comes first.
    QCOMPARE(got.takeFirst(), QStringLiteral("GIÀ|~|~"));
    QCOMPARE(got, rows);
}

void TestImporter::columnConversion_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("stored");   // "~" null; empty when the line is a fault
    QTest::addColumn<QString>("reason");

    const QString start = QStringLiteral("OCC_DATA_INIZIO");
    const QString notDate = QStringLiteral("non è una data valida");
    const QString notNumber = QStringLiteral("non è un numero intero");
    // Without a format, day-first dates with "/", "-" or "." and ISO dates are accepted, with
    // surrounding spaces trimmed.
    QTest::newRow("d/M/yyyy") << start << QString() << QByteArray("1/2/2005") << "2005-02-01" << QString();
    QTest::newRow("dd-MM-yyyy") << start << QString() << QByteArray(" 01-02-2005 ") << "2005-02-01" << QString();
    QTest::newRow("d.M.yyyy") << start << QString() << QByteArray("1.12.2005") << "2005-12-01" << QString();
    QTest::newRow("yyyy-MM-dd") << start << QString() << QByteArray("2005-02-01") << "2005-02-01" << QString();
    QTest::newRow("no calendar date") << start << QString() << QByteArray("31/02/2005") << QString() << notDate;
    QTest::newRow("two-digit year as text") << start << QString() << QByteArray("01/02/05") << QString() << notDate;
    QTest::newRow("mixed separators") << start << QString() << QByteArray("01/02-2005") << QString() << notDate;
    QTest::newRow("empty text into a date") << start << QString() << QByteArray("") << QString() << notDate;
    QTest::newRow("word into a date") << start << QString() << QByteArray("MAI") << QString() << notDate;
    // GGMMAAAA reads digits with no separators. Unlike the unformatted case, a date that does not
    // exist stores null instead of raising a fault.
    QTest::newRow("GGMMAAAA") << start << "GGMMAAAA" << QByteArray("01022005") << "2005-02-01" << QString();
    QTest::newRow("GGMMAAAA, no date: null") << start << "GGMMAAAA" << QByteArray("31022005") << "~" << QString();
    // With GGMMAA, the year "49" becomes 2049.
    QTest::newRow("GGMMAA 49") << start << "GGMMAA" << QByteArray("010149") << "2049-01-01" << QString();
    // Into a text column, the date is written again in the format's layout: "01.02.2005" becomes
    // "01/02/2005".
    QTest::newRow("date into text") << "CAT_FOGLIO" << "GG/MM/AAAA" << QByteArray("01.02.2005") << "01/02/2005" << QString();
    // The date is first written as "01/02/50" and then cut to CAT_SEZIONE's width, leaving
    // "01/02".
    QTest::newRow("date into a short text: cut") << "CAT_SEZIONE" << "GGMMAA" << QByteArray("010250") << "01/02"
                                                 << QString();
    QTest::newRow("empty text into text: null") << "OCC_NOME" << QString() << QByteArray("  ") << "~" << QString();
    QTest::newRow("number") << "OCC_PERSONA" << QString() << QByteArray("2") << "2" << QString();
    QTest::newRow("signed number") << "OCC_PERSONA" << QString() << QByteArray("-12") << "-12" << QString();
    QTest::newRow("letters into a number") << "OCC_PERSONA" << QString() << QByteArray("F") << QString() << notNumber;
    QTest::newRow("empty text into a number") << "OCC_PERSONA" << QString() << QByteArray("") << QString() << notNumber;
    // 2147483648 is one above the largest 32-bit signed integer.
    QTest::newRow("beyond 32 bits") << "OCC_PERSONA" << QString() << QByteArray("2147483648") << QString() << notNumber;
    // A date format on a number column gives a fault when the date parses and null when it does
    // not.
    QTest::newRow("date into a number") << "OCC_PERSONA" << "GGMMAAAA" << QByteArray("01022005") << QString() << notNumber;
    QTest::newRow("no date into a number: null") << "OCC_PERSONA" << "GGMMAAAA" << QByteArray("x") << "~" << QString();
    QTest::newRow("euro sign") << "OCC_NOME" << QString() << QByteArray("5 \x80") << "5 €" << QString();
    // The reason names the byte in decimal and in hexadecimal.
    QTest::newRow("byte Windows-1252 leaves undefined")
        << "OCC_NOME" << QString() << QByteArray("A\x81Z") << QString()
        << QStringLiteral("contiene il carattere di codice 129 (0x81)");
    // The cut to the column's width comes before the byte check, so a byte that is cut away raises
    // no fault.
    QTest::newRow("the last of them, cut away by the width: stored")
        << "CAT_SEZIONE" << QString() << QByteArray("ABCDE\x9D" "F") << "ABCDE" << QString();
    QTest::newRow("the last of them, within the width")
        << "CAT_SEZIONE" << QString() << QByteArray("A\x9D" "B") << QString()
        << QStringLiteral("contiene il carattere di codice 157 (0x9d)");
}

// Each value into its column through the import and through the check: they agree, value
// for value.
void TestImporter::columnConversion()
{
    QFETCH(QString, column);
    QFETCH(QString, format);
    QFETCH(QByteArray, value);
    QFETCH(QString, stored);
    QFETCH(QString, reason);

    Fixture f;
    // The value is field 1 of a line that also has a field 2, so even an empty value counts as a
    // present field.
    const int id = f.schema(Delimited, QStringLiteral(";"), QString(), {QStringLiteral("1,0,0,%1,%2").arg(column, format)});
    const QString path = f.file(value + ";FINE\r\n");

    // The check writes nothing. Its single accepted line counts either as a fault or as a line it
    // would import.
    const CheckReport check = checkFile(*f.dm, id, path, nullptr);
    QCOMPARE(int(check.kind), int(Outcome::Kind::Imported));
    QCOMPARE(check.accepted, qint64(1));
    QCOMPARE(check.faultCount, qint64(reason.isEmpty() ? 0 : 1));
    QCOMPARE(check.wouldImport, qint64(reason.isEmpty() ? 1 : 0));

    const Outcome out = runImport(*f.dm, f.request(id, path), nullptr);
    QStringList rows = f.stored(Year2010, column);
    // Drops the seeded row with key 100, so only what the import added is compared.
    rows.removeFirst();   // the record that was there
    if (reason.isEmpty()) {
        QCOMPARE(int(out.kind), int(Outcome::Kind::Imported));
        QCOMPARE(rows, QStringList{stored});
        const QString preview = check.preview.value(0).value(0);
        // The preview shows an empty string for null and shows dates as dd/MM/yyyy.
        QCOMPARE(preview.isEmpty() ? QStringLiteral("~") : preview,
                 column == QLatin1String("OCC_DATA_INIZIO") && stored != QLatin1String("~")
                     ? QDate::fromString(stored, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"))
                     : stored);
    } else {
        QCOMPARE(int(out.kind), int(Outcome::Kind::Failed));
        QVERIFY(rows.isEmpty());
        QVERIFY(out.fault);
        QCOMPARE(out.fault->line, qint64(1));
        QCOMPARE(out.fault->column, column);
        // The fault carries the field's decoded text, not the raw bytes.
        QCOMPARE(out.fault->value, decodeField(value));
        QVERIFY2(out.fault->reason.startsWith(reason), qPrintable(out.fault->reason));
        QCOMPARE(check.faults.value(0).reason, out.fault->reason);
        QCOMPARE(check.faults.value(0).line, qint64(1));
    }
}

// Three bad lines among good ones, behind a filter: the check names exactly those, the import
// fails at the first of them and leaves nothing.
void TestImporter::checkAgreesWithImport()
{
    Fixture f;
    const int id = f.schema(Delimited, QStringLiteral(";"), QStringLiteral("R"),
                            {QStringLiteral("2,0,0,OCC_COGNOME,"), QStringLiteral("3,0,0,OCC_DATA_INIZIO,GGMMAAAA"),
                             QStringLiteral("4,0,0,OCC_PERSONA,"), QStringLiteral("5,0,0,OCC_DATA_FINE,")});
    const QByteArray file("TESTA\r\n"                        // 1 filtered
                          "R;ROSSI;01022005;1;1/3/2005\r\n"  // 2
                          "R;BIANCHI;;2;;X\r\n"              // 3: empty text into a date
                          "X;NON LETTA;;;\r\n"               // 4 filtered
                          "R;VERDI;99999999;1\r\n"           // 5: no date (null), no end date
                          "R;NERI;01022005;F\r\n"            // 6: letters into a number
                          "r;GIALLI\r\n"                     // 7
                          "R;BLU;;1;31/04/2005\r\n"          // 8: no such day
                          "R;ROSA\r\n");                     // 9
    const QString path = f.file(file);

    TestProgress progress;
    // As the assertions show, the last two arguments keep at most 2 faults and preview 3 lines.
    const CheckReport check = checkFile(*f.dm, id, path, &progress, 2, 3);
    QCOMPARE(int(check.kind), int(Outcome::Kind::Imported));
    QCOMPARE(check.accepted, qint64(7));
    QCOMPARE(check.wouldImport, qint64(4));
    // faultCount counts every fault, even those beyond the ones kept in faults.
    QCOMPARE(check.faultCount, qint64(3));
    QCOMPARE(check.faults.size(), 2);   // the first maxFaults
    QCOMPARE(check.faults[0].line, qint64(3));
    QCOMPARE(check.faults[0].column, QStringLiteral("OCC_DATA_FINE"));
    QCOMPARE(check.faults[1].line, qint64(6));
    QCOMPARE(check.faults[1].column, QStringLiteral("OCC_PERSONA"));
    QCOMPARE(check.faults[1].value, QStringLiteral("F"));
    QCOMPARE(checkFile(*f.dm, id, path, nullptr).faults.value(2).line, qint64(8));
    QCOMPARE(check.columns, (QStringList{"OCC_COGNOME", "OCC_DATA_INIZIO", "OCC_PERSONA", "OCC_DATA_FINE"}));
    QCOMPARE(check.previewLines, (QList<qint64>{2, 3, 5}));
    QCOMPARE(check.preview.value(0), (QStringList{"ROSSI", "01/02/2005", "1", "01/03/2005"}));
    // Maximum 0 with a value of 7: the progress gets no total, only the count of accepted lines.
    QCOMPARE(progress.maximum, 0);
    QCOMPARE(progress.value, 7);
    QCOMPARE(f.count(Year2010), 1);

    // without the bad lines the same file imports
    const Outcome out = runImport(*f.dm, f.request(id, path, true), nullptr);
    QCOMPARE(int(out.kind), int(Outcome::Kind::Failed));
    QVERIFY(out.fault);
    QCOMPARE(out.fault->line, check.faults[0].line);
    QCOMPARE(out.fault->column, check.faults[0].column);
    QCOMPARE(out.fault->reason, check.faults[0].reason);
    QCOMPARE(f.stored(Year2010, QStringLiteral("OCC_COGNOME")), QStringList{"GIÀ"});

    QList<QByteArray> good = file.split('\n');
    good.removeAt(7);
    good.removeAt(5);
    good.removeAt(2);
    const QString cleaned = f.file(good.join('\n'), QStringLiteral("pulito.txt"));
    QCOMPARE(checkFile(*f.dm, id, cleaned, nullptr).faultCount, qint64(0));
    QCOMPARE(int(runImport(*f.dm, f.request(id, cleaned, true), nullptr).kind), int(Outcome::Kind::Imported));
    // The deletion is committed this time, so only the four imported rows remain. "99999999" under
    // GGMMAAAA stored a null start date.
    QCOMPARE(f.stored(Year2010, QStringLiteral("OCC_COGNOME, OCC_DATA_INIZIO, OCC_PERSONA, OCC_DATA_FINE")),
             (QStringList{"ROSSI|2005-02-01|1|2005-03-01", "VERDI|~|1|~", "GIALLI|~|~|~", "ROSA|~|~|~"}));
}

void TestImporter::databaseFaultNamesTheLine_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("embedded: the line") << false << qint64(5) << QStringLiteral("NO_BOOM");
    QTest::newRow("TCP: the lines of the batch") << true << qint64(1) << QStringLiteral("da 1 a 16");
}

// A row the database refuses (here a trigger's exception) fails the import at its line, or at
// the lines written in one statement with it.
void TestImporter::databaseFaultNamesTheLine()
{
    QFETCH(bool, tcp);
    QFETCH(qint64, line);
    QFETCH(QString, reason);
    if (tcp)
        REQUIRE_TEST_SERVER();
    // The trigger refuses any row whose surname is BOOM, raising NO_BOOM.
    Fixture f(tcp, {QStringLiteral("create exception NO_BOOM 'BOOM non ammesso'"),
                    QStringLiteral("create trigger RUOLO_NO_BOOM for RUOLO before insert as begin "
                                   "if (new.OCC_COGNOME = 'BOOM') then exception NO_BOOM; end")});
    const int id = f.schema(Delimited, QStringLiteral(";"), QString(), {QStringLiteral("1,0,0,OCC_COGNOME,")});
    QByteArray file;
    for (int i = 1; i <= 40; ++i)
        file += (i == 5 ? QByteArray("BOOM") : "N" + QByteArray::number(i)) + "\r\n";
    const Outcome out = runImport(*f.dm, f.request(id, f.file(file), true), nullptr);
    QCOMPARE(int(out.kind), int(Outcome::Kind::Failed));
    QVERIFY(out.fault);
    QCOMPARE(out.fault->line, line);
    QVERIFY2(out.fault->reason.contains(reason), qPrintable(out.fault->reason));
    QVERIFY2(f.messages().value(0).contains(QStringLiteral("Riga %1").arg(line)), qPrintable(f.messages().value(0)));
    // With deleteFirst set, the seeded row still survives, so the deletion was rolled back too.
    QCOMPARE(f.stored(Year2010, QStringLiteral("OCC_COGNOME")), QStringList{"GIÀ"});
}

// Stop rolls everything back, the deletion included; the counter moves, not per line.
void TestImporter::stopRollsBack()
{
    Fixture f;
    const int id = f.schema(Fixed, QString(), QString(), {QStringLiteral("0,1,10,OCC_COGNOME,")});
    QByteArray file;
    for (int i = 0; i < 1000; ++i)
        file += "R" + QByteArray::number(i) + "\r\n";
    TestProgress progress;
    // The stop is requested before the import begins.
    progress.stop = true;
    const Outcome out = runImport(*f.dm, f.request(id, f.file(file), true), &progress);
    QCOMPARE(int(out.kind), int(Outcome::Kind::Stopped));
    // Only one setMaximum call, with 0, and one setValue call, between 1 and 100, are reported
    // before the import stops.
    QCOMPARE(progress.maximumCalls, 1);
    QCOMPARE(progress.maximum, 0);
    QCOMPARE(progress.values, 1);
    QVERIFY(progress.value > 0 && progress.value <= 100);
    QCOMPARE(f.stored(Year2010, QStringLiteral("OCC_COGNOME")), QStringList{"GIÀ"});
    QCOMPARE(f.messages(), QStringList{"Importazione interrotta dall'Utente: nessun record è stato importato e i dati "
                                       "eliminati prima dell'importazione sono stati ripristinati."});

    // The same progress and prompter are reused, so the counters and texts are reset to see only
    // the second run.
    progress.stop = false;
    progress.values = 0;
    f.prompter.clear();
    QCOMPARE(int(runImport(*f.dm, f.request(id, f.file(file), true), &progress).kind), int(Outcome::Kind::Imported));
    QCOMPARE(progress.value, 1000);
    // There are fewer setValue calls than lines, so progress is reported in steps rather than per
    // line.
    QVERIFY(progress.values < 1000);
    // The deletion removed the seeded row, leaving exactly the 1000 imported ones.
    QCOMPARE(f.count(Year2010), 1000);
    QCOMPARE(f.messages(), QStringList{"Importazione dati terminata"});
}

// The texts the windows and the command line show, and the schema by name.
void TestImporter::lookups()
{
    // Counts are padded to five digits, and longer counts are shown as they are.
    QCOMPARE(progressText(42), QStringLiteral("Record importati: 00042"));
    QCOMPARE(progressText(123456), QStringLiteral("Record importati: 123456"));
    QCOMPARE(targetColumns().size(), 31);
    QCOMPARE(QLatin1String(targetColumns().first().stored), QLatin1String("OCC_CODICE_FISCALE"));
    QCOMPARE(QLatin1String(targetColumns().last().stored), QLatin1String("DOM_KM"));
    QCOMPARE(formats().size(), 5);
    QCOMPARE(columnCaption(QStringLiteral("OCC_PERSONA")), QStringLiteral("Natura del soggetto"));

    Fixture f;
    // No schema exists yet, so key 999 cannot be found. These two runs give the two messages
    // checked below, in this order.
    QCOMPARE(int(runImport(*f.dm, f.request(999, f.file("A")), nullptr).kind), int(Outcome::Kind::SchemaNotFound));
    const int id = f.schema(Fixed, QString(), QString(), {QStringLiteral("0,1,10,OCC_COGNOME,")});
    QCOMPARE(int(runImport(*f.dm, f.request(id, f.folder.filePath("manca.txt")), nullptr).kind),
             int(Outcome::Kind::FileMissing));
    QCOMPARE(f.messages(),
             (QStringList{"Schema non trovato", QStringLiteral("File %1 not trovato").arg(f.folder.filePath("manca.txt"))}));
    bool several = true;
    // With one schema named "PROVA", its key is returned and several is set to false.
    QCOMPARE(schemaIdByName(*f.dm, QStringLiteral("PROVA"), &several), std::optional<int>(id));
    QVERIFY(!several);
    // schema() always stores the name "PROVA". With two such schemas, the smaller key is returned
    // and several is set to true.
    const int second = f.schema(Fixed, QString(), QString(), {});
    QCOMPARE(schemaIdByName(*f.dm, QStringLiteral("PROVA"), &several), std::optional<int>(qMin(id, second)));
    QVERIFY(several);
    // The name must match case for case, and the several argument may be left out.
    QVERIFY(!schemaIdByName(*f.dm, QStringLiteral("prova")));
}

// Runs the test class without a GUI.
QTEST_GUILESS_MAIN(TestImporter)
#include "tst_importer.moc"
