// Import schemas to and from their files on a real database: through the editor's commands
// (the data module's datasets, file choosers and messages) and through the command line's
// functions; a file that cannot be stored whole stores nothing.
#include "support/testdb.h"

#include "data/tdm.h"
#include "import/schemaexchange.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace importing;

namespace {

// Members are destroyed in reverse order of declaration, so dm, which is given the addresses of
// prompter and desktop and works in folder and db, goes first; dm must stay declared after them.
struct Fixture {
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    // Id of the schema that the constructor inserts, taken from the generator; tests read it back
    // through committed() and compare an imported copy's id against it.
    int schemaId = 0;

    // One schema with a name holding the characters a file must escape and two fields, one of
    // them with empty numbers; the editor's datasets stand on it.
    Fixture()
    {
        // The folder path with its trailing slash is the module's base. The export command
        // proposes its file under DocumentiRepository there, as roundTripThroughTheEditor checks.
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->setWriteSettingsOnExit(false);
        dm->connectDatabase(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
        dm->execute(QStringLiteral("insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')"));
        // The id is drawn from the generator before the insert, so the same number can be bound as
        // :ID into the schema and into both of its fields.
        schemaId = dm->readValue(QStringLiteral("select GEN_ID(GEN_SPEC_IMPORT_ID, 1) from RDB$DATABASE")).toInt();
        // The name holds &, <, >, quotes and an accented letter. The file must escape all of them.
        // The proposed file name turns each <, > and " into -, so this name becomes Tributi A&B
        // -2010- -più-.
        dm->execute(QStringLiteral("insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME, TIPO, SEPCHAR, FILTRO) "
                                   "values (:ID, 'Tributi A&B <2010> \"più\"', '1', ';', 'r')"),
                    {{QStringLiteral("ID"), schemaId}});
        // In this first field INIZIO, LUNGHEZZA and FORMATO stay null. committed() shows this
        // field as 2|-1|-1|OCC_COGNOME|~, while an imported copy shows 2|0|0|OCC_COGNOME|~: only
        // the empty numbers come back as 0.
        dm->execute(QStringLiteral("insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, NOME_CAMPO) "
                                   "values (GEN_ID(GEN_SPEC_IMPORT_ITEM_ID, 1), :ID, 2, 'OCC_COGNOME')"),
                    {{QStringLiteral("ID"), schemaId}});
        dm->execute(QStringLiteral("insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, INIZIO, "
                                   "LUNGHEZZA, NOME_CAMPO, FORMATO) values (GEN_ID(GEN_SPEC_IMPORT_ITEM_ID, 1), :ID, 3, "
                                   "5, 8, 'OCC_DATA_INIZIO', 'GGMMAAAA')"),
                    {{QStringLiteral("ID"), schemaId}});
        // The rows are committed before the datasets open, so committed() and count() see them
        // from any attachment.
        dm->commit();
        dm->OpenWorkingData();
        // The export command acts on the current schema, so the dataset is moved onto the one just
        // inserted.
        dm->IBttIMPORT->locate(QStringLiteral("ID_SPEC_IMPORT"), schemaId);
    }

    // A schema and its fields as committed, read by an attachment of its own.
    QStringList committed(int id) const
    {
        // A separate attachment sees only committed rows, so a schema that the import left
        // uncommitted would not show here.
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        fb::Transaction tr(c);
        tr.start();
        fb::Statement q(c, tr);
        QStringList out;
        q.prepare(QStringLiteral("select NOME, TIPO, SEPCHAR, FILTRO from SPEC_IMPORT where ID_SPEC_IMPORT = %1").arg(id));
        q.execute();
        while (q.fetch())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}
                       .join(QLatin1Char('|'));
        // coalesce turns null into -1 or ~, which tells a null number from a stored 0. Ordering by
        // the item id keeps the fields in insertion order.
        q.prepare(QStringLiteral("select coalesce(ORDINE, -1), coalesce(INIZIO, -1), coalesce(LUNGHEZZA, -1), NOME_CAMPO, "
                                 "coalesce(FORMATO, '~') from SPEC_IMPORT_ITEM where ID_SPEC_IMPORT = %1 "
                                 "order by ID_SPEC_IMPORT_ITEM")
                      .arg(id));
        q.execute();
        while (q.fetch()) {
            QStringList cells;
            for (int i = 0; i < 5; ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    int count(const char *table) const
    {
        // Counts through the module's own connection; after a refused import it proves that no row
        // was added.
        return dm->readValue(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
    }
    QStringList messages() const
    {
        QStringList out;
        // Texts are trimmed so the comparisons do not depend on surrounding spaces or line breaks.
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
};

// The schema line, then one line per field in insertion order, as committed() joins them for an
// imported copy.
const QStringList Expected{QStringLiteral("Tributi A&B <2010> \"più\"|1|;|r"), QStringLiteral("2|0|0|OCC_COGNOME|~"),
                           QStringLiteral("3|5|8|OCC_DATA_INIZIO|GGMMAAAA")};

}  // namespace

class TestSchemaExchange : public QObject {
    Q_OBJECT

private slots:
    void roundTripThroughTheEditor();
    void roundTripOnTheCommandLine();
    void refusedFileStoresNothing_data();
    void refusedFileStoresNothing();
    void writeFailureIsTold();
};

// "Esporta" proposes the repository folder, adds the suffix, writes; "Importa" adds a second
// schema with the same values (empty numbers as 0), committed, and makes it current.
void TestSchemaExchange::roundTripThroughTheEditor()
{
    Fixture f;
    // The chooser's answer points into an existing subfolder and has no suffix; the export adds
    // .isch to it.
    QDir(f.folder.path()).mkdir(QStringLiteral("scelti"));
    const QString chosen = f.folder.filePath(QStringLiteral("scelti/tributi"));
    f.desktop.answerNext(chosen);
    QVERIFY(ExportSchema(*f.dm));
    QCOMPARE(f.desktop.requests.size(), 1);
    QCOMPARE(f.desktop.requests[0].kind, QStringLiteral("saveFile"));
    // the name proposed without the characters a file's name cannot hold on every system
    QCOMPARE(f.desktop.requests[0].args[1],
             f.folder.path() + QStringLiteral("/DocumentiRepository/Tributi A&B -2010- -più-.isch"));
    QCOMPARE(f.desktop.requests[0].args[2], QStringLiteral("Schema importazione (*.isch)"));
    // The export creates the proposed folder even though the file was written elsewhere.
    QVERIFY(QDir(f.folder.filePath(QStringLiteral("DocumentiRepository"))).exists());
    QVERIFY(QFile::exists(chosen + QStringLiteral(".isch")));
    QCOMPARE(f.messages(), QStringList{"Schema esportato correttamente."});

    // Cleared so the import's message is the only one compared.
    f.prompter.clear();
    f.desktop.answerNext(chosen + QStringLiteral(".isch"));
    QVERIFY(ImportSchema(*f.dm));
    QCOMPARE(f.messages(), QStringList{"Schema importato correttamente."});
    // The import makes the new schema current, so its id is read from the dataset.
    const int added = f.dm->IBttIMPORT->value(QStringLiteral("ID_SPEC_IMPORT")).toInt();
    QVERIFY(added != f.schemaId);
    QCOMPARE(f.dm->IBttIMPORT_ITEMS->recordCount(), 2);
    QCOMPARE(f.committed(added), Expected);
    // The original schema keeps its own row and its two fields.
    QCOMPARE(f.committed(f.schemaId).size(), 3);
}

void TestSchemaExchange::roundTripOnTheCommandLine()
{
    Fixture f;
    const QString path = f.folder.filePath(QStringLiteral("tributi.isch"));
    QString error;
    QVERIFY2(exportSchemaTo(*f.dm, f.schemaId, path, &error), qPrintable(error));
    const std::optional<int> added = importSchemaFrom(*f.dm, path, &error);
    QVERIFY2(added, qPrintable(error));
    QCOMPARE(f.committed(*added), Expected);
    // An id with no schema fails with an error text, and, like the calls above, shows nothing
    // through the prompter.
    QVERIFY(!exportSchemaTo(*f.dm, 9999, path, &error));
    QCOMPARE(error, QStringLiteral("Schema non trovato"));
    QVERIFY(f.messages().isEmpty());
}

void TestSchemaExchange::refusedFileStoresNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    // head holds a valid schema and a valid first field. Each row's fault therefore lies in the
    // second field, and the counts prove that the first field was not kept either.
    const QByteArray head("<schema nome=\"S\" tipo=\"1\" sepchar=\";\" filtro=\"\">\r\n"
                          "  <item ordine=\"1\" inizio=\"0\" lunghezza=\"0\" nome_campo=\"OCC_NOME\" formato=\"\" />\r\n");
    // ordine is not an integer. The message names the value, the attribute, the field's position
    // and the field's name.
    QTest::newRow("a word for a number")
        << head + "  <item ordine=\"x\" inizio=\"0\" lunghezza=\"0\" nome_campo=\"OCC_COGNOME\" formato=\"\" />\r\n</schema>\r\n"
        << QStringLiteral("Il valore \"x\" dell'attributo ordine del campo 2 (OCC_COGNOME) non è un numero intero: "
                          "lo schema non è stato importato.");
    // An empty lunghezza in a file is refused, even though the editor's round trip stores null
    // numbers as 0.
    QTest::newRow("an empty number")
        << head + "  <item ordine=\"2\" inizio=\"0\" lunghezza=\"\" nome_campo=\"OCC_COGNOME\" formato=\"\" />\r\n</schema>\r\n"
        << QStringLiteral("Il valore \"\" dell'attributo lunghezza del campo 2");
    // The root element is named Schema, not schema, so the file is not recognised at all.
    QTest::newRow("no schema element") << QByteArray("<Schema nome=\"S\" />\r\n") << QStringLiteral("Formato file non valido");
    // A 40-character field name passes the file's checks but is refused by the database; only the
    // start of the message is compared.
    QTest::newRow("a value the database refuses")
        << head + "  <item ordine=\"2\" inizio=\"0\" lunghezza=\"0\" nome_campo=\"" + QByteArray(40, 'N') +
               "\" formato=\"\" />\r\n</schema>\r\n"
        << QStringLiteral("Lo schema non è stato importato: ");
}

// Whatever stops a file, nothing of it is stored: not the schema, not the fields before the fault.
void TestSchemaExchange::refusedFileStoresNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    Fixture f;
    const QString path = f.folder.filePath(QStringLiteral("rotto.isch"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    f.desktop.answerNext(path);
    // The editor's command returns false and tells exactly one message.
    QVERIFY(!ImportSchema(*f.dm));
    QCOMPARE(f.messages().size(), 1);
    QVERIFY2(f.messages().first().startsWith(message), qPrintable(f.messages().first()));
    // Only the fixture's one schema and its two fields remain.
    QCOMPARE(f.count("SPEC_IMPORT"), 1);
    QCOMPARE(f.count("SPEC_IMPORT_ITEM"), 2);
    QCOMPARE(f.dm->IBttIMPORT->recordCount(), 1);
    // Neither dataset is left in edit mode after the failed import.
    QVERIFY(!f.dm->IBttIMPORT->isEditing());
    QVERIFY(!f.dm->IBttIMPORT_ITEMS->isEditing());

    QString error;
    // The same file through the command line fails with the same text as its error, and it also
    // stores nothing.
    QVERIFY(!importSchemaFrom(*f.dm, path, &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QCOMPARE(f.count("SPEC_IMPORT"), 1);
    QCOMPARE(f.count("SPEC_IMPORT_ITEM"), 2);
}

// A cancelled choice does nothing; a file that cannot be written is told, not hidden.
void TestSchemaExchange::writeFailureIsTold()
{
    Fixture f;
    // No answer is queued for the desktop, so both commands return false without a message.
    QVERIFY(!ExportSchema(*f.dm));
    QVERIFY(!ImportSchema(*f.dm));
    QVERIFY(f.messages().isEmpty());
    // The folder manca is never created, so the file cannot be written.
    f.desktop.answerNext(f.folder.filePath(QStringLiteral("manca/tributi.isch")));
    QVERIFY(!ExportSchema(*f.dm));
    QCOMPARE(f.messages().size(), 1);
    QVERIFY2(f.messages().first().startsWith(QStringLiteral("Impossibile scrivere il file")), qPrintable(f.messages().first()));
    QString error;
    // The command-line export reports the same failure as its error text.
    QVERIFY(!exportSchemaTo(*f.dm, f.schemaId, f.folder.filePath(QStringLiteral("manca/x.isch")), &error));
    QVERIFY(error.startsWith(QStringLiteral("Impossibile scrivere il file")));
}

QTEST_GUILESS_MAIN(TestSchemaExchange)
#include "tst_schemaexchange.moc"
