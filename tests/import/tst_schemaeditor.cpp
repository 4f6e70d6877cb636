// The import schema editor on a real database: its checks, its columns, its guards, and what
// leaving it keeps or drops.
#include "support/testdb.h"

#include "data/tdm.h"
#include "import/dlgmodimport.h"
#include "ui/captionbar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// DELIM: delimited, two fields; FISSO: fixed width, one field (with an Ordine left from a
// delimited past); VUOTO: no layout, no fields.
const QStringList sampleSchemas = {
    "insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME, TIPO, SEPCHAR) values (1, 'DELIM', '1', ';')",
    "insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME, TIPO) values (2, 'FISSO', '2')",
    "insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME) values (3, 'VUOTO')",
    "insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, NOME_CAMPO) values (10, 1, 1, 'OCC_COGNOME')",
    "insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, NOME_CAMPO) values (11, 1, 2, 'OCC_NOME')",
    "insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, INIZIO, LUNGHEZZA, NOME_CAMPO, FORMATO) "
    "values (20, 2, 7, 1, 16, 'OCC_CODICE_FISCALE', 'GGMMAAAA')",
    "SET GENERATOR GEN_SPEC_IMPORT_ID TO 10",
    "SET GENERATOR GEN_SPEC_IMPORT_ITEM_ID TO 100",
};

// Bundles one test's world: a fresh database, a scratch folder, scripted answers for questions and
// file choices, the data module and the editor. Members are destroyed in reverse order, so the
// editor goes before the data module it was given, and the data module goes before the prompter,
// desktop, folder and database it points to.
struct Station {
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TdlgModImport> dlg;

    // The setup statements run on the database file before the data module connects, so it opens
    // on them. The default is the three sample schemas; an empty list leaves both tables empty.
    explicit Station(const QStringList &setup = sampleSchemas)
    {
        for (const QString &s : setup)
            testdb::execute(testdb::embedded(db.path()), s);
        // The data module gets the scratch folder with a trailing separator, plus the scripted
        // prompter and desktop, so every question and file request lands in them instead of on
        // screen.
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->connectDatabase(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
        // Working data is opened only after the connection, so IBttIMPORT and IBttIMPORT_ITEMS are
        // ready before any editor is built on them.
        dm->OpenWorkingData();
    }
    // The editor, shown and active, on the named schema.
    TdlgModImport *open(const QString &schema = QString())
    {
        // With no name, the schema list keeps the row the data module already has current.
        // Otherwise IBttIMPORT is moved to the row with that NOME before the editor exists, so the
        // editor opens on it.
        if (!schema.isEmpty())
            dm->IBttIMPORT->locate(QStringLiteral("NOME"), schema);
        // Assigning a new editor destroys any earlier one this station held.
        dlg = std::make_unique<TdlgModImport>(dm.get());
        dlg->show();
        dlg->activateWindow();
        // A window that never becomes active only gives a warning, so the test goes on and fails
        // later on the key or focus checks that need it.
        if (!QTest::qWaitForWindowActive(dlg.get()))
            qWarning("the editor did not become active");
        return dlg.get();
    }
    // What this workstation sees (its own uncommitted work included) and what is committed.
    QVariant seen(const QString &sql) { return dm->readValue(sql); }
    QVariant stored(const QString &sql) const
    {
        // A separate attachment of its own, so it cannot see this workstation's uncommitted work.
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        return testdb::scalar(c, sql);
    }
    // Counts go through seen, so rows stored in the editor but not yet committed are included.
    int schemaCount() { return seen(QStringLiteral("select count(*) from SPEC_IMPORT")).toInt(); }
    int fieldCount(int schema)
    {
        return seen(QStringLiteral("select count(*) from SPEC_IMPORT_ITEM where ID_SPEC_IMPORT = %1").arg(schema)).toInt();
    }
    // Every prompter text is trimmed, in the order shown, so comparisons ignore leading and
    // trailing blanks and line ends in the message constants.
    QStringList messages() const
    {
        QStringList out;
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
    Dataset *fields() const { return dm->IBttIMPORT_ITEMS; }
    Dataset *schemas() const { return dm->IBttIMPORT; }
};

// Converts the editor's and data module's message constants, which are UTF-8 C strings, for
// comparison with what the prompter received.
QString t(const char *s) { return QString::fromUtf8(s); }

// Types into the field row's cell through its editor, as the keyboard does.
void typeCell(TdlgModImport *dlg, int column, const QString &text)
{
    QTableView *grid = dlg->fieldGrid;
    // Uses the grid's current row, or row 0 when there is none, in the given column. After
    // Aggiungi the current row is the new field.
    const QModelIndex at = grid->model()->index(grid->currentIndex().isValid() ? grid->currentIndex().row() : 0, column);
    grid->setCurrentIndex(at);
    // An editor is opened only when the cell has none, so a second call on the same cell reuses
    // the open one.
    if (!grid->indexWidget(at))
        grid->edit(at);
    auto *edit = qobject_cast<QLineEdit *>(grid->indexWidget(at));
    // QVERIFY2 returns only from this helper; the calling test keeps running and fails on its
    // later checks.
    QVERIFY2(edit, "no editor on the cell");
    // Selecting everything makes typed text replace the content. For an empty text, Backspace
    // erases the selection and leaves the cell empty.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

void chooseCell(TdlgModImport *dlg, int column, const QString &code)
{
    QTableView *grid = dlg->fieldGrid;
    // Unlike typeCell, there is no fallback to row 0: the field row must already be current.
    const QModelIndex at = grid->model()->index(grid->currentIndex().row(), column);
    grid->setCurrentIndex(at);
    if (!grid->indexWidget(at))
        grid->edit(at);
    auto *box = qobject_cast<QComboBox *>(grid->indexWidget(at));
    QVERIFY2(box, "no drop-down on the cell");
    // findData returns -1 for a code the drop-down lacks, which leaves nothing chosen.
    box->setCurrentIndex(box->findData(code));
}

// Which of the three position columns the grid shows.
QStringList shownFieldColumns(TdlgModImport *dlg)
{
    QStringList out;
    // Only the columns before ColNomeCampo are looked at; their header texts give the shown
    // position columns in grid order.
    for (int c = 0; c < TdlgModImport::ColNomeCampo; ++c)
        if (!dlg->fieldGrid->isColumnHidden(c))
            out << dlg->fieldGrid->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Runs step on the schema editor as soon as openSchemaEditor shows it; a step that leaves it
// open gets it closed, so that a failing test never hangs.
void whenEditorShown(std::function<void(TdlgModImport *)> step, std::shared_ptr<bool> ran, int triesLeft = 500)
{
    // Each try waits 10 ms and schedules the next one, so the editor gets at least 500 tries,
    // about five seconds, to appear.
    QTimer::singleShot(10, qApp, [=] {
        // openSchemaEditor shows the editor modally, so this timer fires inside its event loop and
        // finds it as the active modal widget.
        auto *dlg = qobject_cast<TdlgModImport *>(QApplication::activeModalWidget());
        if (!dlg) {
            // When the tries run out it stops without a word; ran stays false, and the caller's
            // QVERIFY(*ran) reports it.
            if (triesLeft > 0)
                whenEditorShown(step, ran, triesLeft - 1);
            return;
        }
        *ran = true;
        step(dlg);
        // The call is qualified, so QDialog's own done runs and not any override the editor has.
        // The dialog then closes even with a row still in edit, and openSchemaEditor returns.
        if (dlg->isVisible())
            dlg->QDialog::done(QDialog::Rejected);
    });
}

// The four ways a row goes into edit. They are stored as int in the data tables, and escape also
// uses -1 and -2 beside them.
enum Edit { SchemaModifica, NuovoSchema, FieldAggiungi, FieldModifica };

// Puts a row in edit as the clerk does, with something typed.
void startEdit(Station &f, TdlgModImport *dlg, int edit)
{
    // Each case types something, so the row differs from what is stored. Schema Modifica on DELIM
    // appends X after End, giving DELIMX; Aggiungi types 9 in Ordine, field Modifica types 8.
    switch (edit) {
    case SchemaModifica:
        dlg->modificaSchema();
        QTest::keyClick(dlg->cNome, Qt::Key_End);
        QTest::keyClicks(dlg->cNome, QStringLiteral("X"));
        break;
    case NuovoSchema:
        dlg->nuovoSchema();
        QTest::keyClicks(dlg->cNome, QStringLiteral("NUOVO"));
        break;
    case FieldAggiungi:
        dlg->aggiungiCampo();
        typeCell(dlg, TdlgModImport::ColOrdine, QStringLiteral("9"));
        break;
    case FieldModifica:
        dlg->modificaCampo();
        typeCell(dlg, TdlgModImport::ColOrdine, QStringLiteral("8"));
        break;
    }
    // These checks return only from the helper, so a failed start shows up in the caller's own
    // checks.
    QVERIFY(dlg->isEditing());
    QVERIFY(f.messages().isEmpty());
}

}  // namespace

class TestSchemaEditor : public QObject {
    Q_OBJECT

private slots:
    // Each _data slot fills the rows that Qt Test runs its slot of the same name with, once per
    // row.
    void schemaValidation_data();
    void schemaValidation();
    void columnRule_data();
    void columnRule();
    void fieldValidation_data();
    void fieldValidation();
    void pendingEditGuard_data();
    void pendingEditGuard();
    void closeRefusedWhileEditing_data();
    void closeRefusedWhileEditing();
    void leaving_data();
    void leaving();
    void deletedSchemaStaysDeleted_data();
    void deletedSchemaStaysDeleted();
    void noSchemaAtAll();
    void heldRows_data();
    void heldRows();
    void escape_data();
    void escape();
    void keyboard();
    void failedSaveKeepsWhatWasTyped();
};

void TestSchemaEditor::schemaValidation_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("sepchar");
    QTest::addColumn<QString>("warning");   // empty: stored
    // Only the first missing item is reported: a row missing both name and layout gets only the
    // name warning. A blank separator counts as given, and fixed width (tipo 2) needs none.
    QTest::newRow("blank name") << "   " << "1" << ";" << "Nome non impostato";
    QTest::newRow("no name, no layout: the first only") << "" << "" << "" << "Nome non impostato";
    QTest::newRow("<Scegliere>") << "A" << "" << ";" << "Tipo tracciato non impostato";
    QTest::newRow("delimited without separator") << "A" << "1" << "" << "Separatore non impostato";
    QTest::newRow("delimited, a blank separator") << "A" << "1" << " " << "";
    QTest::newRow("fixed width without separator") << "A" << "2" << "" << "";
}

void TestSchemaEditor::schemaValidation()
{
    QFETCH(QString, nome);
    QFETCH(QString, tipo);
    QFETCH(QString, sepchar);
    QFETCH(QString, warning);
    Station f;
    TdlgModImport *dlg = f.open();
    // Nuovo schema puts a new row in edit right away, so its id can be read before anything is
    // typed and used later to find the stored row.
    dlg->nuovoSchema();
    const QVariant id = f.schemas()->value(QStringLiteral("ID_SPEC_IMPORT"));
    QTest::keyClicks(dlg->cNome, nome);
    dlg->cTipo->setCurrentIndex(dlg->cTipo->findData(tipo));
    QTest::keyClicks(dlg->cSepchar, sepchar);
    dlg->salvaSchema();
    // On a refusal there is exactly one warning, the row stays in edit and the fields keep the
    // typed text. For example, "   " is still in cNome and is not trimmed.
    if (!warning.isEmpty()) {
        QCOMPARE(f.messages(), QStringList{warning});
        QVERIFY(f.schemas()->isEditing());
        QCOMPARE(dlg->cNome->text(), nome);
        QCOMPARE(dlg->cSepchar->text(), sepchar);
        return;
    }
    QCOMPARE(f.messages(), QStringList());
    QVERIFY(!f.schemas()->isEditing());
    // Read through seen, since storing a schema in the editor is expected to leave it uncommitted
    // until the editor is left.
    const QString where = QStringLiteral(" from SPEC_IMPORT where ID_SPEC_IMPORT = %1").arg(id.toInt());
    QCOMPARE(f.seen(QStringLiteral("select NOME") + where).toString(), nome);
    QCOMPARE(f.seen(QStringLiteral("select TIPO") + where).toString(), tipo);
    // The blank-separator row expects " " to come back unchanged.
    QCOMPARE(f.seen(QStringLiteral("select SEPCHAR") + where).toString(), sepchar);
}

void TestSchemaEditor::columnRule_data()
{
    // The rule the rows check: delimited shows Ordine only, fixed width shows Pos. Inizio and
    // Lunghezza, and a schema without layout shows all three only when it is the first one the
    // editor meets; after another schema it keeps that schema's columns.
    QTest::addColumn<QStringList>("visits");   // the first is current when the editor opens
    QTest::addColumn<QString>("then");         // "": nothing; "salva 2" / "annulla 2": layout changed to fixed
    QTest::addColumn<QStringList>("shown");
    const QStringList delimited{"Ordine"}, fixed{"Pos. Inizio", "Lunghezza"}, all{"Ordine", "Pos. Inizio", "Lunghezza"};
    QTest::newRow("opened on a delimited schema") << QStringList{"DELIM"} << "" << delimited;
    QTest::newRow("opened on a fixed-width schema") << QStringList{"FISSO"} << "" << fixed;
    QTest::newRow("opened on one without layout") << QStringList{"VUOTO"} << "" << all;
    QTest::newRow("fixed after delimited") << QStringList{"DELIM", "FISSO"} << "" << fixed;
    QTest::newRow("delimited after fixed") << QStringList{"FISSO", "DELIM"} << "" << delimited;
    QTest::newRow("no layout keeps the delimited columns") << QStringList{"DELIM", "VUOTO"} << "" << delimited;
    QTest::newRow("no layout keeps the fixed columns") << QStringList{"FISSO", "VUOTO"} << "" << fixed;
    QTest::newRow("saved as fixed width") << QStringList{"DELIM"} << "salva 2" << fixed;
    QTest::newRow("changed, then Annulla") << QStringList{"DELIM"} << "annulla 2" << delimited;
    QTest::newRow("empty list") << QStringList{} << "" << all;
}

void TestSchemaEditor::columnRule()
{
    QFETCH(QStringList, visits);
    QFETCH(QString, then);
    QFETCH(QStringList, shown);
    // An empty visit list also means an empty database, so the editor opens with no schema at all.
    Station f(visits.isEmpty() ? QStringList{} : sampleSchemas);
    // value(0) on an empty list gives an empty name, so open leaves the current row alone.
    TdlgModImport *dlg = f.open(visits.value(0));
    for (const QString &name : visits.mid(1)) {
        // Finds the list row of the name by scanning the dataset's NOME column; the list model is
        // taken to follow the dataset's row order.
        int row = 0;
        while (f.schemas()->value(row, f.schemas()->fieldIndex(QStringLiteral("NOME"))).toString() != name)
            ++row;
        // Moving through the list widget, not through locate, so the editor's own reaction to a
        // change of row is what gets checked.
        dlg->schemaList->setCurrentIndex(dlg->schemaList->model()->index(row, 0));   // the clerk moves in the list
        QCOMPARE(f.schemas()->value(QStringLiteral("NOME")).toString(), name);
    }
    if (!then.isEmpty()) {
        // The layout is switched to fixed width (2). Salva keeps the switch and its columns;
        // Annulla must bring back the delimited ones.
        dlg->modificaSchema();
        dlg->cTipo->setCurrentIndex(dlg->cTipo->findData(QStringLiteral("2")));
        if (then.startsWith(QLatin1String("salva")))
            dlg->salvaSchema();
        else
            dlg->annullaSchema();
        QVERIFY(!dlg->isEditing());
    }
    QCOMPARE(shownFieldColumns(dlg), shown);
}

void TestSchemaEditor::fieldValidation_data()
{
    QTest::addColumn<QString>("schema");
    // A null string means the cell is left alone; an empty string means it is emptied with
    // Backspace. The Ordine-emptied row depends on that difference.
    QTest::addColumn<bool>("existing");   // Modifica on its first field instead of Aggiungi
    QTest::addColumn<QString>("ordine");  // typed; a cell not given is not touched
    QTest::addColumn<QString>("inizio");
    QTest::addColumn<QString>("lunghezza");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("complete");
    const QString none;   // untouched
    QTest::newRow("delimited, Ordine 0") << "DELIM" << false << "0" << none << none << "OCC_NOME" << false;
    QTest::newRow("delimited, Ordine empty") << "DELIM" << false << none << none << none << "OCC_NOME" << false;
    QTest::newRow("delimited, Ordine emptied") << "DELIM" << true << "" << none << none << none << false;
    QTest::newRow("delimited, no target column") << "DELIM" << false << "3" << none << none << none << false;
    QTest::newRow("delimited, complete") << "DELIM" << false << "3" << none << none << "OCC_RAGSOC" << true;
    QTest::newRow("fixed, Lunghezza 0") << "FISSO" << false << none << "1" << "0" << "OCC_NOME" << false;
    // Modifica on FISSO's only field, whose Ordine 7 is left from a delimited past, with Lunghezza
    // 0: the stale Ordine does not make the row complete.
    QTest::newRow("fixed, Lunghezza 0 whatever Ordine holds") << "FISSO" << true << none << none << "0" << none << false;
    QTest::newRow("fixed, Pos. Inizio empty") << "FISSO" << false << none << none << "5" << "OCC_NOME" << false;
    QTest::newRow("fixed, complete") << "FISSO" << false << none << "17" << "5" << "OCC_NOME" << true;
    // A schema without layout is held to the fixed-width rules, so Ordine 4 alone in the next row
    // is refused.
    QTest::newRow("no layout: fixed-width rules, complete") << "VUOTO" << false << none << "1" << "2" << "OCC_NOME" << true;
    QTest::newRow("no layout: Ordine is not enough") << "VUOTO" << false << "4" << none << none << "OCC_NOME" << false;
}

void TestSchemaEditor::fieldValidation()
{
    QFETCH(QString, schema);
    QFETCH(bool, existing);
    QFETCH(QString, ordine);
    QFETCH(QString, inizio);
    QFETCH(QString, lunghezza);
    QFETCH(QString, column);
    QFETCH(bool, complete);
    Station f;
    TdlgModImport *dlg = f.open(schema);
    // The id of the schema the editor opened on, used to count its fields before and after.
    const int id = f.schemas()->value(QStringLiteral("ID_SPEC_IMPORT")).toInt();
    const int before = f.fieldCount(id);
    if (existing)
        dlg->modificaCampo();
    else
        dlg->aggiungiCampo();
    QVERIFY(f.fields()->isEditing());
    // References to the fetched strings are enough: they outlive the loop.
    const struct {
        int col;
        const QString &typed;
    } cells[] = {{TdlgModImport::ColOrdine, ordine}, {TdlgModImport::ColInizio, inizio}, {TdlgModImport::ColLunghezza, lunghezza}};
    for (const auto &c : cells)
        if (!c.typed.isNull()) {
            // A data row may only type into columns the current layout shows; VUOTO shows all
            // three.
            QVERIFY2(!dlg->fieldGrid->isColumnHidden(c.col), "a hidden column cannot be typed in");
            typeCell(dlg, c.col, c.typed);
        }
    if (!column.isNull())
        chooseCell(dlg, TdlgModImport::ColNomeCampo, column);
    dlg->salvaCampo();
    // An incomplete row gets exactly "Dati incompleti" and stays in edit; a complete one gets no
    // message and leaves edit.
    QCOMPARE(f.messages(), complete ? QStringList() : QStringList{QStringLiteral("Dati incompleti")});
    QCOMPARE(f.fields()->isEditing(), !complete);
    // The count grows by one only for a complete new field. A completed Modifica changes a row
    // that already exists, so the count stays as it was.
    QCOMPARE(f.fieldCount(id), before + (complete && !existing ? 1 : 0));
    // After a refusal the typed Lunghezza must still be in the row, for example "0" on FISSO.
    if (!complete && !lunghezza.isNull())   // what was typed stays
        QCOMPARE(f.fields()->value(QStringLiteral("LUNGHEZZA")).toString(), lunghezza);
    if (complete) {
        // The target column comes from the fixed codes in the data rows, so it goes into the query
        // as it stands.
        const QString where = QStringLiteral(" from SPEC_IMPORT_ITEM where ID_SPEC_IMPORT = %1 and NOME_CAMPO = '%2'").arg(id).arg(column);
        QCOMPARE(f.seen(QStringLiteral("select count(*)") + where).toInt(), 1);
        if (!inizio.isNull())
            QCOMPARE(f.seen(QStringLiteral("select INIZIO") + where).toString(), inizio);
    }
}

void TestSchemaEditor::pendingEditGuard_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("command");
    // Four edits times four commands give sixteen rows, each expecting the same refusal.
    const QList<QPair<int, const char *>> edits = {
        {SchemaModifica, "schema Modifica"}, {NuovoSchema, "Nuovo schema"}, {FieldAggiungi, "Aggiungi"}, {FieldModifica, "field Modifica"}};
    for (const auto &e : edits)
        for (const char *command : {"Nuovo schema", "Elimina schema", "Esporta", "Importa"})
            QTest::addRow("%s, then %s", e.second, command) << e.first << QString::fromLatin1(command);
}

void TestSchemaEditor::pendingEditGuard()
{
    QFETCH(int, edit);
    QFETCH(QString, command);
    Station f;
    TdlgModImport *dlg = f.open(QStringLiteral("DELIM"));
    startEdit(f, dlg, edit);
    const int schemas = f.schemaCount();
    const QVariant current = f.schemas()->value(QStringLiteral("ID_SPEC_IMPORT"));
    // A file path is queued in case Esporta or Importa asks for one; any request would show in
    // desktop.requests, which must stay empty.
    f.desktop.answerNext(QStringLiteral("/nowhere/schema.isch"));
    // Maps the row's command name to its action; any other name falls to Importa.
    QAction *a = command == QLatin1String("Nuovo schema")     ? dlg->aNuovoSchema
                 : command == QLatin1String("Elimina schema") ? dlg->aEliminaSchema
                 : command == QLatin1String("Esporta")        ? dlg->aEsporta
                                                              : dlg->aImporta;
    a->trigger();
    QCOMPARE(f.messages(), QStringList{t(TdlgModImport::PendingEditText)});
    QVERIFY(dlg->isEditing());
    // A refused command neither adds nor removes a schema and does not move off the current one.
    QCOMPARE(f.schemaCount(), schemas);
    QCOMPARE(f.schemas()->value(QStringLiteral("ID_SPEC_IMPORT")), current);
    QVERIFY(f.desktop.requests.isEmpty());   // no file chosen
}

void TestSchemaEditor::closeRefusedWhileEditing_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("way");
    // Two edits times three ways out give six rows.
    for (const auto &e : QList<QPair<int, const char *>>{{SchemaModifica, "schema in edit"}, {FieldAggiungi, "field added"}})
        for (const char *way : {"Salva ed esci", "Esci senza salvare", "close box"})
            QTest::addRow("%s, %s", e.second, way) << e.first << QString::fromLatin1(way);
}

void TestSchemaEditor::closeRefusedWhileEditing()
{
    QFETCH(int, edit);
    QFETCH(QString, way);
    Station f;
    TdlgModImport *dlg = f.open(QStringLiteral("DELIM"));
    startEdit(f, dlg, edit);
    // The close box is the caption bar's button, clicked like the two exit buttons, so all three
    // go through the same refusal.
    if (way == QLatin1String("close box"))
        QTest::mouseClick(dlg->captionBar()->closeButton, Qt::LeftButton);
    else
        QTest::mouseClick(way == QLatin1String("Salva ed esci") ? dlg->bSalvaEdEsci : dlg->bEsciSenzaSalvare, Qt::LeftButton);
    QCOMPARE(f.messages(), QStringList{t(TdlgModImport::CloseRefusedText)});
    QVERIFY(dlg->isVisible());
    QVERIFY(dlg->isEditing());
    // What was typed survives the refusal: DELIMX in the name, or the 9 typed in the new field's
    // Ordine.
    if (edit == SchemaModifica)
        QCOMPARE(dlg->cNome->text(), QStringLiteral("DELIMX"));
    else
        QCOMPARE(f.fields()->value(QStringLiteral("ORDINE")).toInt(), 9);
}

void TestSchemaEditor::leaving_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("Esci senza salvare") << false;
    QTest::newRow("Salva ed esci") << true;
}

void TestSchemaEditor::leaving()
{
    // Fields added and the schema renamed through openSchemaEditor: kept or dropped as a whole.
    QFETCH(bool, save);
    Station f;
    // Making DELIM (id 1) current before openSchemaEditor, which opens the editor on it.
    f.schemas()->locate(QStringLiteral("NOME"), QStringLiteral("DELIM"));
    auto ran = std::make_shared<bool>(false);
    whenEditorShown(
        [&](TdlgModImport *dlg) {
            for (const char *column : {"OCC_RAGSOC", "INDIRIZZO"}) {
                dlg->aggiungiCampo();
                // Both new fields get Ordine 5; the check only asks for a non-zero Ordine and a
                // target column, so the same number twice is accepted.
                typeCell(dlg, TdlgModImport::ColOrdine, QStringLiteral("5"));
                chooseCell(dlg, TdlgModImport::ColNomeCampo, QString::fromLatin1(column));
                dlg->salvaCampo();
            }
            dlg->modificaSchema();
            dlg->cNome->setText(QStringLiteral("RINOMINATO"));
            dlg->salvaSchema();
            // DELIM's two fields plus the two added. The check runs inside the step, so a failure
            // returns from the step only, and the editor is closed for it.
            QCOMPARE(f.fieldCount(1), 4);
            QTest::mouseClick(save ? dlg->bSalvaEdEsci : dlg->bEsciSenzaSalvare, Qt::LeftButton);
        },
        ran);
    // Blocks in the editor's modal loop; the step above runs inside it, which is why it can
    // capture f by reference.
    openSchemaEditor(*f.dm, nullptr);
    QVERIFY(*ran);
    QCOMPARE(f.messages(), QStringList());   // the button says it all: no question
    // Read on a separate attachment: Salva ed esci commits everything, and Esci senza salvare
    // drops the new fields and the new name together.
    QCOMPARE(f.stored(QStringLiteral("select count(*) from SPEC_IMPORT_ITEM where ID_SPEC_IMPORT = 1")).toInt(), save ? 4 : 2);
    QCOMPARE(f.stored(QStringLiteral("select NOME from SPEC_IMPORT where ID_SPEC_IMPORT = 1")).toString(),
             save ? QStringLiteral("RINOMINATO") : QStringLiteral("DELIM"));
    // the data module's lists show the same, on the same schema
    QCOMPARE(f.schemas()->value(QStringLiteral("ID_SPEC_IMPORT")).toInt(), 1);
    // After either exit the data module's field list holds 4 or 2 rows, agreeing with what is
    // committed.
    QCOMPARE(f.fields()->recordCount(), save ? 4 : 2);
}

void TestSchemaEditor::deletedSchemaStaysDeleted_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes, then Esci senza salvare") << true;
    QTest::newRow("No") << false;
}

void TestSchemaEditor::deletedSchemaStaysDeleted()
{
    QFETCH(bool, yes);
    Station f;
    f.schemas()->locate(QStringLiteral("NOME"), QStringLiteral("DELIM"));
    // The only question asked in this test is the deletion's confirmation, and this answer goes to
    // it.
    f.prompter.answerNext(yes ? Prompter::Answer::Yes : Prompter::Answer::No);
    auto ran = std::make_shared<bool>(false);
    whenEditorShown(
        [&](TdlgModImport *dlg) {
            // a field added first goes with the deletion's commit
            dlg->aggiungiCampo();
            typeCell(dlg, TdlgModImport::ColOrdine, QStringLiteral("3"));
            chooseCell(dlg, TdlgModImport::ColNomeCampo, QStringLiteral("SCALA"));
            dlg->salvaCampo();
            dlg->eliminaSchema();
            // With Yes the deletion is committed even though the editor is left without saving,
            // taking the SCALA field added just before. With No, leaving without saving drops
            // SCALA and DELIM keeps its two fields.
            dlg->esciSenzaSalvare();
        },
        ran);
    openSchemaEditor(*f.dm, nullptr);
    QVERIFY(*ran);
    QCOMPARE(f.prompter.shown.size(), 1);
    const PromptMessage &box = f.prompter.shown[0];
    QCOMPARE(box.caption, QStringLiteral("Elimina"));
    QCOMPARE(box.text.trimmed(), QStringLiteral("Eliminare lo schema?"));
    QVERIFY(box.buttons == PromptMessage::Buttons::YesNo);
    QVERIFY(box.defaultNo);
    QCOMPARE(f.stored(QStringLiteral("select count(*) from SPEC_IMPORT where ID_SPEC_IMPORT = 1")).toInt(), yes ? 0 : 1);
    QCOMPARE(f.stored(QStringLiteral("select count(*) from SPEC_IMPORT_ITEM where ID_SPEC_IMPORT = 1")).toInt(), yes ? 0 : 2);
    // FISSO's field (id 2) is untouched in both rows.
    QCOMPARE(f.stored(QStringLiteral("select count(*) from SPEC_IMPORT_ITEM where ID_SPEC_IMPORT = 2")).toInt(), 1);
    QCOMPARE(f.stored(QStringLiteral("select count(*) from SPEC_IMPORT")).toInt(), yes ? 2 : 3);
}

void TestSchemaEditor::noSchemaAtAll()
{
    // An empty database: no schema and no field.
    Station f{QStringList()};
    TdlgModImport *dlg = f.open();
    // With no schema there is nothing to add a field to, so Aggiungi starts no edit.
    dlg->aAggiungi->trigger();
    QVERIFY(!dlg->isEditing());
    QCOMPARE(f.fields()->recordCount(), 0);
    dlg->aNuovoSchema->trigger();
    // Nuovo schema adds the row at once; seen already counts it before anything is saved.
    QCOMPARE(f.schemaCount(), 1);
    QVERIFY(f.schemas()->isEditing());
    QVERIFY(!dlg->aAggiungi->isEnabled());   // one row in edit at a time
    // Annulla leaves edit but keeps the new schema, nameless, in both the table and the list.
    dlg->annullaSchema();   // the nameless schema stays
    QCOMPARE(f.schemaCount(), 1);
    QCOMPARE(dlg->schemaList->model()->rowCount(), 1);
    // Salva ed esci accepts without checking the nameless schema and asks nothing.
    dlg->salvaEdEsci();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(f.messages(), QStringList());
}

void TestSchemaEditor::heldRows_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("held");
    // Three commands, each tried with its rows held by another attachment and with them free.
    for (const char *command : {"schema Modifica", "field Modifica", "field Elimina"}) {
        QTest::addRow("%s, row held elsewhere", command) << QString::fromLatin1(command) << true;
        QTest::addRow("%s, row free", command) << QString::fromLatin1(command) << false;
    }
}

void TestSchemaEditor::heldRows()
{
    QFETCH(QString, command);
    QFETCH(bool, held);
    Station f;
    TdlgModImport *dlg = f.open(QStringLiteral("DELIM"));
    // A second attachment stands for another workstation. Its no-op updates hold row locks until
    // its transaction ends, which happens only when tr is destroyed at the end of the test.
    fb::Connection other;
    other.attach(testdb::embedded(f.db.path()));
    fb::Transaction tr(other);
    tr.start();
    if (held) {
        fb::Statement q(other, tr);
        // Schema commands hold DELIM's own row; field commands hold every field row of schema 1.
        q.prepare(command.startsWith(QLatin1String("schema")) ? QStringLiteral("update SPEC_IMPORT set NOME = NOME where ID_SPEC_IMPORT = 1")
                                                              : QStringLiteral("update SPEC_IMPORT_ITEM set ORDINE = ORDINE where ID_SPEC_IMPORT = 1"));
        q.execute();
    }
    if (command == QLatin1String("schema Modifica"))
        dlg->modificaSchema();
    else if (command == QLatin1String("field Modifica"))
        dlg->modificaCampo();
    else
        dlg->eliminaCampo();
    // A held row gets exactly Tdm's record-in-use message and nothing else.
    QCOMPARE(f.messages(), held ? QStringList{t(Tdm::RecordInUseText)} : QStringList());
    const bool deleting = command == QLatin1String("field Elimina");
    // A free Modifica leaves a row in edit; Elimina never does, held or not.
    QCOMPARE(dlg->isEditing(), !held && !deleting);
    // A free Elimina removes one of DELIM's two fields at once, leaving 1, with no question asked.
    QCOMPARE(f.fieldCount(1), held || !deleting ? 2 : 1);   // deleted at once, without asking
}

void TestSchemaEditor::escape_data()
{
    QTest::addColumn<int>("edit");          // -1: none; -2: none, but a field stored before
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");  // empty: none asked
    QTest::addColumn<bool>("editingAfter");
    QTest::addColumn<bool>("openAfter");
    // Two questions: one discards a row in edit, one leaves the editor when there is unsaved work.
    // Worked rows: field typed then No keeps the pending row, 3 fields; Yes drops it, back to 2.
    const QString discard = t(TdlgModImport::DiscardRowText), leave = t(TdlgModImport::LeaveText);
    QTest::newRow("schema in edit, nothing typed") << int(SchemaModifica) << false << true << "" << false << true;
    QTest::newRow("schema typed, No") << int(SchemaModifica) << true << false << discard << true << true;
    QTest::newRow("schema typed, Yes") << int(SchemaModifica) << true << true << discard << false << true;
    QTest::newRow("field typed, No") << int(FieldAggiungi) << true << false << discard << true << true;
    QTest::newRow("field typed, Yes") << int(FieldAggiungi) << true << true << discard << false << true;
    QTest::newRow("nothing stored: leaves") << -1 << false << true << "" << false << false;
    QTest::newRow("a field stored, No") << -2 << false << false << leave << false << true;
    QTest::newRow("a field stored, Yes") << -2 << false << true << leave << false << false;
}

void TestSchemaEditor::escape()
{
    QFETCH(int, edit);
    QFETCH(bool, typed);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(bool, editingAfter);
    QFETCH(bool, openAfter);
    Station f;
    TdlgModImport *dlg = f.open(QStringLiteral("DELIM"));
    // Stores a field without leaving the editor, so there is work that leaving would drop and Esc
    // must ask about it.
    if (edit == -2) {
        dlg->aggiungiCampo();
        typeCell(dlg, TdlgModImport::ColOrdine, QStringLiteral("4"));
        chooseCell(dlg, TdlgModImport::ColNomeCampo, QStringLiteral("SCALA"));
        dlg->salvaCampo();
        QVERIFY(!dlg->isEditing());
    } else if (edit == SchemaModifica) {
        dlg->modificaSchema();
        // End is pressed in every schema row, typed or not, so only the X decides whether the row
        // differs from what is stored.
        QTest::keyClick(dlg->cNome, Qt::Key_End);
        if (typed)
            QTest::keyClicks(dlg->cNome, QStringLiteral("X"));
    } else if (edit == FieldAggiungi) {
        dlg->aggiungiCampo();
        typeCell(dlg, TdlgModImport::ColOrdine, QStringLiteral("6"));
        // the first Esc leaves the cell, keeping what it holds
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(f.fields()->value(QStringLiteral("ORDINE")).toInt(), 6);
        QVERIFY(f.prompter.shown.isEmpty());
    }
    // Queued before the Esc that may ask; in rows with no question it goes unused.
    f.prompter.answerNext(yes ? Prompter::Answer::Yes : Prompter::Answer::No);
    // Esc goes to the focused widget, or to the dialog itself when nothing has focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg, Qt::Key_Escape);
    QCOMPARE(f.messages(), question.isEmpty() ? QStringList() : QStringList{question});
    if (!question.isEmpty())
        QVERIFY(f.prompter.shown[0].defaultNo);
    QCOMPARE(dlg->isEditing(), editingAfter);
    QCOMPARE(dlg->isVisible(), openAfter);
    if (edit == SchemaModifica)
        QCOMPARE(dlg->cNome->text(), editingAfter ? QStringLiteral("DELIMX") : QStringLiteral("DELIM"));
    if (edit == FieldAggiungi)
        QCOMPARE(f.fields()->recordCount(), editingAfter ? 3 : 2);
}

void TestSchemaEditor::keyboard()
{
    Station f;
    TdlgModImport *dlg = f.open(QStringLiteral("DELIM"));
    // typing starts no edit, in the grid or in the schema's rows
    dlg->fieldGrid->setFocus();
    // Without an edit command, keys in the grid and in the name field change nothing; cNome still
    // reads DELIM.
    QTest::keyClicks(dlg->fieldGrid, QStringLiteral("12"));
    QTest::keyClicks(dlg->cNome, QStringLiteral("zz"));
    QVERIFY(!dlg->isEditing());
    QCOMPARE(dlg->cNome->text(), QStringLiteral("DELIM"));

    // Ins adds a field, its first cell open: letters are refused there
    QTest::keyClick(dlg->fieldGrid, Qt::Key_Insert);
    QVERIFY(f.fields()->isEditing());
    QWidget *cell = QApplication::focusWidget();
    QVERIFY(qobject_cast<QLineEdit *>(cell));
    QTest::keyClicks(cell, QStringLiteral("a7b"));
    // Only the digit is taken from "a7b", so the cell holds 7.
    QCOMPARE(qobject_cast<QLineEdit *>(cell)->text(), QStringLiteral("7"));
    // Enter moves on to the next shown cell and stores nothing
    QTest::keyClick(cell, Qt::Key_Return);
    QVERIFY(f.fields()->isEditing());
    QCOMPARE(f.fieldCount(1), 2);
    // On DELIM only Ordine and the target column are shown, so Enter skips the hidden position
    // columns and lands on ColNomeCampo.
    QCOMPARE(dlg->fieldGrid->currentIndex().column(), int(TdlgModImport::ColNomeCampo));
    QCOMPARE(f.fields()->value(QStringLiteral("ORDINE")).toInt(), 7);
    // F4 opens the drop-down of the target columns
    QTRY_VERIFY(qobject_cast<QComboBox *>(QApplication::focusWidget()));
    auto *box = qobject_cast<QComboBox *>(QApplication::focusWidget());
    QTest::keyClick(box, Qt::Key_F4);
    QTRY_VERIFY(box->view()->isVisible());
    QCOMPARE(box->count(), 31);
    // nothing chosen yet: the first entry shows highlighted, where Enter and Down start
    QVERIFY(box->view()->selectionModel()->isSelected(box->model()->index(0, 0)));
    // Esc closes only the open list; the field row stays in edit.
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QTRY_VERIFY(!box->view()->isVisible());
    box->setCurrentIndex(box->findData(QStringLiteral("OCC_RAGSOC")));
    // Ctrl+S stores it
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!f.fields()->isEditing());
    QCOMPARE(f.fieldCount(1), 3);
    QCOMPARE(f.seen(QStringLiteral("select ORDINE from SPEC_IMPORT_ITEM where NOME_CAMPO = 'OCC_RAGSOC'")).toInt(), 7);
    // The grid shows the description of the chosen target column, not its code OCC_RAGSOC.
    QCOMPARE(dlg->fieldGrid->model()->index(f.fields()->currentIndex(), TdlgModImport::ColNomeCampo).data().toString(),
             QStringLiteral("Denominazione ditta"));
    // F2 in the list edits the schema; Ctrl+N is refused while it is in edit
    dlg->schemaList->setFocus();
    QTest::keyClick(dlg->schemaList, Qt::Key_F2);
    QVERIFY(f.schemas()->isEditing());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg->cNome));
    // Ctrl+N is refused with the pending-edit message while the schema is in edit.
    QTest::keyClick(dlg->cNome, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(f.messages(), QStringList{t(TdlgModImport::PendingEditText)});
    // Nothing was typed in the name, so Esc cancels at once, with no question.
    QTest::keyClick(dlg->cNome, Qt::Key_Escape);
    QVERIFY(!dlg->isEditing());
    QTest::keyClick(dlg->schemaList, Qt::Key_N, Qt::ControlModifier);
    // The three sample schemas plus the new one, with focus moved to its name field.
    QCOMPARE(f.schemaCount(), 4);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg->cNome));
}

void TestSchemaEditor::failedSaveKeepsWhatWasTyped()
{
    QStringList setup = sampleSchemas;
    // Added after the inserts, so the sample rows already satisfy it and only a schema named
    // RIFIUTATO is rejected by the database.
    setup << QStringLiteral("alter table SPEC_IMPORT add constraint CK_NOME check (NOME <> 'RIFIUTATO')");
    Station f(setup);
    TdlgModImport *dlg = f.open();
    dlg->nuovoSchema();
    QTest::keyClicks(dlg->cNome, QStringLiteral("RIFIUTATO"));
    dlg->cTipo->setCurrentIndex(dlg->cTipo->findData(QStringLiteral("2")));
    QTest::keyClicks(dlg->cFiltro, QStringLiteral("AB"));
    dlg->salvaSchema();
    // The database's refusal comes back as one message starting with the editor's own save-error
    // text.
    QCOMPARE(f.messages().size(), 1);
    QVERIFY(f.messages()[0].startsWith(QStringLiteral("Errore durante il salvataggio.")));
    // After the failure the row stays in edit with name, filter and layout as typed.
    QVERIFY(f.schemas()->isEditing());
    QCOMPARE(dlg->cNome->text(), QStringLiteral("RIFIUTATO"));
    QCOMPARE(dlg->cFiltro->text(), QStringLiteral("AB"));
    QCOMPARE(dlg->cTipo->currentData().toString(), QStringLiteral("2"));
    dlg->cNome->setText(QStringLiteral("ACCETTATO"));
    dlg->salvaSchema();
    QVERIFY(!f.schemas()->isEditing());
    // Changing only the name and saving again stores the filter typed before the failure.
    QCOMPARE(f.seen(QStringLiteral("select FILTRO from SPEC_IMPORT where NOME = 'ACCETTATO'")).toString(), QStringLiteral("AB"));
}

// Builds the application object, runs every private slot with its data rows, and returns Qt Test's
// result; the moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestSchemaEditor)
#include "tst_schemaeditor.moc"
