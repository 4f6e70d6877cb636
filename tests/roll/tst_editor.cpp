// The record editor and the municipality dialog, shown for real by the workspace and by the
// data module's edit-in-dialog service, typed into with the keyboard on a real database.
#include "support/showings.h"
#include "support/rollstation.h"
#include "support/testdb.h"

#include "admin/dlgenti.h"
#include "admin/dlgsellocalita.h"
#include "data/tdm.h"
#include "roll/dlgannualita.h"
#include "roll/dlgruolo.h"
#include "ui/captionbar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

// A complete record of 2010 (key 1) and a company of 2009 for the fiscal-code lookup.
const char *const kSetup[] = {
    "insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
    "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
    "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, STATO, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, "
    "TITOLO_OCCUPAZIONE, NATURA_OCCUPAZIONE, OCC_DATA_INIZIO, IMM_DEST_USO, TIPO_ASSENZA, CAT_COD_COMUNE) values "
    "(1, 2, 'C', 1, 'RSSMRA70A01H501U', 'ROSSI', 'MARIO', '1', '2', '2009-01-15', '1', '2', 'D704')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_PERSONA, OCC_CODICE_FISCALE, OCC_RAGSOC, OCC_COMUNE_SEDE, "
    "OCC_COMUNE_SEDE_COD, OCC_PROV_SEDE) values (50, 1, 2, '09876543210', 'BETA SPA', 'FORLI', 'D704', 'FC')",
    "SET GENERATOR GEN_RUOLO_ID TO 1000",
    "SET GENERATOR GEN_ANNUALITA_ID TO 2",
    // the database refuses one surname and one town, as a real refusal of a save
    "CREATE EXCEPTION E_RIFIUTO 'valore rifiutato dal database'",
    "CREATE TRIGGER T_RUOLO_RIFIUTO FOR RUOLO BEFORE INSERT OR UPDATE AS BEGIN "
    "IF (NEW.OCC_COGNOME = 'RIFIUTATO') THEN EXCEPTION E_RIFIUTO; END",
    "CREATE TRIGGER T_ENTI_RIFIUTO FOR ENTI BEFORE UPDATE AS BEGIN "
    "IF (NEW.ENTE_CITTA = 'RIFIUTATA') THEN EXCEPTION E_RIFIUTO; END",
};

// Each test builds its own Fixture, so no database rows or editor state carry over from one test
// to the next.
struct Fixture : RollStation {
    explicit Fixture(const QStringList &more = {})
    {
        QStringList setup;
        for (const char *s : kSetup)
            setup << QString::fromUtf8(s);
        // The extra statements run after kSetup, so an ALTER or update in them finds the tables
        // and rows seeded above; 2010 is the year whose records the workspace works on.
        open(setup + more, 2010, 8);
    }

    // "Apri" on the record with this key, through the real editor.
    void openRecord(int ruoloId)
    {
        // QVERIFY here returns only from this helper; on a failed locate the test is already
        // marked failed, and apri is never reached.
        QVERIFY(dm->IBttRUOLO->locate(QStringLiteral("RUOLO_ID"), ruoloId));
        // apri acts on the current row of IBttRUOLO, which is why the key is located first.
        ws->apri();
    }
};

}  // namespace

// Each private slot is one test; a _data slot supplies the rows for the test of the same name.
class TestEditor : public QObject {
    Q_OBJECT

private slots:
    void editsTakeTheirColumnWidth_data();
    void editsTakeTheirColumnWidth();
    void everyTextEditFollowsTheDatabase();
    void refusedSaveKeepsTheEditor_data();
    void refusedSaveKeepsTheEditor();
    void invalidDates_data();
    void invalidDates();
    void escAsks();
    void codesOutsideTheList();
    void typingInThePickedFieldOpensThePicker();
    void buttonsFromTheKeyboard();
    void enteWidthsAndRefusedSave();
    void checkCharacterNotice_data();
    void checkCharacterNotice();
    void enteEscAsksOnlyWhenSomethingWasTyped();
};

// Each row types more characters than the column holds, and "kept" is the part that fits; for
// example the postcode "4712100" stops at five characters, "47121".
void TestEditor::editsTakeTheirColumnWidth_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("domicile province") << "DOM_PROV" << "MILANO" << "MI";
    QTest::newRow("domicile municipality") << "DOM_CITTA" << "F2051" << "F205";
    QTest::newRow("administrative municipality") << "CAT_COD_AMM" << "D7041" << "D704";
    QTest::newRow("cadastral municipality") << "CAT_COD_COMUNE" << "D704XY" << "D704X";
    QTest::newRow("postcode") << "DOM_CAP" << "4712100" << "47121";
    QTest::newRow("seat's province") << "OCC_PROV_SEDE" << "FORLI-CESENA" << "FORLI";
}

void TestEditor::editsTakeTheirColumnWidth()
{
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Fixture f;
    Showings s(f.editor.get());
    QString shown;
    // The step runs while the editor is shown by openRecord below, so it has to be queued before
    // that call; it reads the text the edit accepted, then saves.
    s.then([&] {
        QLineEdit *e = f.edit(column.toLatin1().constData());
        Fixture::type(e, typed);
        shown = e->text();
        f.editor->bSalva->click();
    });
    // The checks after this line depend on the queued step having already run inside openRecord.
    f.openRecord(1);
    QCOMPARE(shown, kept);
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(f.messages(), QStringList());
    // Reads the saved column back from the database, so the test checks what was stored and not
    // only what the widget shows.
    QCOMPARE(f.stored(QStringLiteral("select %1 from RUOLO where RUOLO_ID = 1").arg(column)).toString(), kept);
}

void TestEditor::everyTextEditFollowsTheDatabase()
{
    // a column widened in the database is wider in the editor too
    Fixture f({QStringLiteral("ALTER TABLE RUOLO ALTER DOM_INDIRIZZO TYPE VARCHAR(120)")});
    Showings s(f.editor.get());
    QMap<QString, int> widths;
    s.then([&] {
        for (auto it = f.editor->editors.cbegin(); it != f.editor->editors.cend(); ++it) {
            auto *e = qobject_cast<QLineEdit *>(it.value());
            // Only unmasked line edits are measured; a masked edit such as a date takes its length
            // from the mask, not from the column.
            if (e && e->inputMask().isEmpty())
                widths.insert(it.key(), e->maxLength());
        }
        // reject closes without saving, so record 1 stays as seeded.
        f.editor->reject();
    });
    f.openRecord(1);
    // 22 is the count of unmasked text edits in the editor; adding a field or giving one a mask
    // changes this number.
    QCOMPARE(widths.size(), 22);
    // A separate connection reads the system tables of the same database file, so the widths are
    // compared with the declared metadata and not with anything the editor computed.
    fb::Connection c;
    c.attach(testdb::embedded(f.db.path()));
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        // The relation field only names its domain through RDB$FIELD_SOURCE, and the character
        // length is stored on that domain, hence the join.
        const int declared = testdb::scalar(c, QStringLiteral("select F.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS RF "
                                                              "join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                                              "where RF.RDB$RELATION_NAME = 'RUOLO' and RF.RDB$FIELD_NAME = '%1'")
                                                   .arg(it.key()))
                                 .toInt();
        // A length of zero or null would leave the width check without meaning; the message names
        // the column.
        QVERIFY2(declared > 0, qPrintable(it.key()));
        QCOMPARE(it.value(), declared);
    }
    // DOM_INDIRIZZO was widened to 120 by this test's own statement, so this proves the width is
    // read while the program runs.
    QCOMPARE(widths.value(QStringLiteral("DOM_INDIRIZZO")), 120);
}

// Nuovo saves through an insert and Apri through an update; the trigger fires BEFORE INSERT OR
// UPDATE, so the save is refused in both cases.
void TestEditor::refusedSaveKeepsTheEditor_data()
{
    QTest::addColumn<bool>("newRecord");
    QTest::newRow("Nuovo") << true;
    QTest::newRow("Apri") << false;
}

void TestEditor::refusedSaveKeepsTheEditor()
{
    QFETCH(bool, newRecord);
    Fixture f;
    Showings s(f.editor.get());
    QStringList second;
    // First showing: it types a complete record whose surname the trigger refuses, then saves;
    // E_RIFIUTO turns the save down.
    s.then([&] {
        Fixture::type(f.edit("OCC_CODICE_FISCALE"), QStringLiteral("BNCLGU80A01D704X"));
        Fixture::type(f.edit("OCC_COGNOME"), QStringLiteral("RIFIUTATO"));
        Fixture::type(f.edit("OCC_NOME"), QStringLiteral("LUIGI"));
        Fixture::type(f.edit("DOM_PROV"), QStringLiteral("FC"));
        Fixture::type(f.edit("OCC_DATA_INIZIO"), QStringLiteral("01022009"));
        // The entry at index 3 carries the data "3", which is what the expected list and the final
        // query check.
        f.combo("TITOLO_OCCUPAZIONE")->setCurrentIndex(3);
        f.editor->bSalva->click();
    });
    // Second showing, after the refusal: it collects what the editor still holds, replaces the
    // surname with an accepted one and saves again.
    s.then([&] {
        // shown again with everything typed
        for (const char *c : {"OCC_CODICE_FISCALE", "OCC_COGNOME", "OCC_NOME", "DOM_PROV", "OCC_DATA_INIZIO"})
            second << f.edit(c)->text();
        second << f.combo("TITOLO_OCCUPAZIONE")->currentData().toString();
        Fixture::type(f.edit("OCC_COGNOME"), QStringLiteral("BIANCHI"));
        f.editor->bSalva->click();
    });
    if (newRecord)
        f.ws->nuovo();
    else
        f.openRecord(1);
    // Two showings: the editor was shown again after the refused save instead of closing.
    QCOMPARE(s.shown, 2);
    QCOMPARE(s.unexpected, 0);
    // The date is typed as the digits "01022009" into the mask; it shows as 01/02/2009 and is
    // stored as 2009-02-01 in the query below.
    QCOMPARE(second, (QStringList{"BNCLGU80A01D704X", "RIFIUTATO", "LUIGI", "FC", "01/02/2009", "3"}));
    const QStringList m = f.messages();
    // At least one message must carry the text of E_RIFIUTO; on failure all messages are printed,
    // joined by "|".
    QVERIFY2(std::any_of(m.begin(), m.end(), [](const QString &t) { return t.contains(QLatin1String("valore rifiutato dal database")); }),
             qPrintable(m.join('|')));
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO where OCC_CODICE_FISCALE = 'BNCLGU80A01D704X' and "
                                     "OCC_COGNOME = 'BIANCHI' and OCC_NOME = 'LUIGI' and DOM_PROV = 'FC' and "
                                     "OCC_DATA_INIZIO = '2009-02-01' and TITOLO_OCCUPAZIONE = '3'"))
                 .toInt(),
             1);
    // ANNUALITA_ID 2 is the year 2010. Nuovo adds a row beside record 1, giving 2; Apri rewrites
    // record 1, so the count stays 1.
    QCOMPARE(f.stored(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = 2")).toInt(), newRecord ? 2 : 1);
    // After the refusal and the successful retry, the dataset is back in Browse and is not left in
    // an insert or edit state.
    QCOMPARE(f.dm->IBttRUOLO->state(), Dataset::State::Browse);
}

// A stored date that is not valid marks a row whose date must be refused; a valid one is the date
// the column must hold after the save.
void TestEditor::invalidDates_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("keys");     // typed into the mask
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QDate>("stored");     // invalid: refused
    QTest::addColumn<bool>("withTab");     // leave the field with Tab instead of Enter
    QTest::newRow("31/04/2009 in Fine") << "OCC_DATA_FINE" << "31042009" << "31/04/2009" << QDate() << false;
    QTest::newRow("31/02/2009 in Inizio") << "OCC_DATA_INIZIO" << "31022009" << "31/02/2009" << QDate() << false;
    QTest::newRow("05/03/09 in Inizio") << "OCC_DATA_INIZIO" << "050309" << "05/03/09" << QDate() << true;
    QTest::newRow("29/02/2008 in Fine") << "OCC_DATA_FINE" << "29022008" << "29/02/2008" << QDate(2008, 2, 29) << false;
    QTest::newRow("05/03/0909: a real day, not a year of the roll") << "OCC_DATA_INIZIO" << "05030909" << "05/03/0909"
                                                                    << QDate() << false;
    QTest::newRow("29/02/2008 in Inizio, Tab") << "OCC_DATA_INIZIO" << "29022008" << "29/02/2008" << QDate(2008, 2, 29)
                                               << true;
}

// Valid date: leaving the field moves the focus, no prompt appears and the save closes the editor.
// Invalid date: the focus stays, one prompt quotes the text, and the save is refused with a second
// prompt.
void TestEditor::invalidDates()
{
    QFETCH(QString, column);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QDate, stored);
    QFETCH(bool, withTab);
    Fixture f;
    // The column's value before editing, used at the end to prove a refused date changed nothing.
    const QVariant before = f.stored(QStringLiteral("select %1 from RUOLO where RUOLO_ID = 1").arg(column));
    Showings s(f.editor.get());
    bool keptFocus = false, open = false;
    QString text;
    int refusals = 0;
    s.then([&] {
        QLineEdit *e = f.edit(column.toLatin1().constData());
        Fixture::type(e, keys);
        QTest::keyClick(e, withTab ? Qt::Key_Tab : Qt::Key_Return);
        // Checked right after Tab or Return, so it shows whether leaving the field was allowed.
        keptFocus = f.editor->focusWidget() == e;
        text = e->displayText().trimmed();
        // Prompts are counted before the save, to tell the field's own refusal apart from the
        // save's.
        refusals = f.prompter.shown.size();
        QTest::mouseClick(f.editor->bSalva, Qt::LeftButton);
        open = f.editor->isVisible();
        // A valid date closes the editor on save; reject is only needed when it is still open.
        if (open)
            f.editor->reject();
    });
    f.openRecord(1);
    QCOMPARE(s.unexpected, 0);
    if (stored.isValid()) {
        QVERIFY(!keptFocus);
        QCOMPARE(refusals, 0);
        QVERIFY(!open);
        QCOMPARE(f.stored(QStringLiteral("select %1 from RUOLO where RUOLO_ID = 1").arg(column)).toDate(), stored);
        return;
    }
    QVERIFY(keptFocus);
    QCOMPARE(text, shown);
    QCOMPARE(refusals, 1);
    // The first prompt quotes the text exactly as shown, for example "31/04/2009".
    QVERIFY2(f.prompter.shown[0].text.contains(shown), qPrintable(f.prompter.shown[0].text));
    QVERIFY(open);                       // the save refused it too
    // The second prompt comes from the refused save.
    QCOMPARE(f.prompter.shown.size(), 2);
    QCOMPARE(f.stored(QStringLiteral("select %1 from RUOLO where RUOLO_ID = 1").arg(column)), before);
}

void TestEditor::escAsks()
{
    Fixture f;
    Showings s(f.editor.get());
    bool openAfterNo = false, openAfterPopup = false;
    // Starts at -1, so a step that never ran cannot pass as a count.
    int questionsAfterPopup = -1;
    QString kept;
    s.then([&] {
        QLineEdit *e = f.edit("OCC_COGNOME");
        Fixture::type(e, QStringLiteral("VERDI"));
        // answerNext sets the reply to the next question the prompter is asked.
        f.prompter.answerNext(Prompter::Answer::No);
        QTest::keyClick(e, Qt::Key_Escape);
        openAfterNo = f.editor->isVisible();
        kept = e->text();
        // Esc in an open drop-down closes only the drop-down
        QComboBox *c = f.combo("NATURA_OCCUPAZIONE");
        c->setFocus();
        c->showPopup();
        // The key goes to the popup's view, which is what receives it while the list is open.
        QTest::keyClick(c->view(), Qt::Key_Escape);
        openAfterPopup = f.editor->isVisible() && !c->view()->isVisible();
        questionsAfterPopup = f.prompter.shown.size();
        // and Esc answered Yes from a date leaves without saving
        f.prompter.answerNext(Prompter::Answer::Yes);
        QTest::keyClick(f.edit("OCC_DATA_FINE"), Qt::Key_Escape);
    });
    f.openRecord(1);
    QCOMPARE(s.unexpected, 0);
    QVERIFY(openAfterNo);
    QCOMPARE(kept, QStringLiteral("VERDI"));
    QVERIFY(openAfterPopup);
    // Still only the question from the first Esc: closing the list asked nothing.
    QCOMPARE(questionsAfterPopup, 1);
    // Two questions in all: the first Esc and the Esc from the date.
    QCOMPARE(f.prompter.shown.size(), 2);
    for (const PromptMessage &m : f.prompter.shown) {
        QCOMPARE(m.text, QStringLiteral("Si vuole uscire senza salvare?"));
        QCOMPARE(m.caption, QStringLiteral("Avviso"));
        // Each question defaults to No, so a stray Enter keeps the editor open.
        QVERIFY(m.defaultNo);
    }
    QVERIFY(!f.editor->isVisible());
    // ROSSI is the seeded surname; VERDI was typed but never saved.
    QCOMPARE(f.stored(QStringLiteral("select OCC_COGNOME from RUOLO where RUOLO_ID = 1")).toString(), QStringLiteral("ROSSI"));
}

void TestEditor::codesOutsideTheList()
{
    // Record 1 gets a unit type 'f' and an absence type '9' that are not entries of their lists;
    // record 2 has 'T', which is one.
    Fixture f({QStringLiteral("update RUOLO set CAT_TIPO_UNITA = 'f', TIPO_ASSENZA = '9' where RUOLO_ID = 1"),
               QStringLiteral("insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_CODICE_FISCALE, CAT_TIPO_UNITA) "
                              "values (2, 2, 'VRDLCU75B02D704K', 'T')")});
    Showings s(f.editor.get());
    QString unitShown, absenceShown;
    QStringList unitEntries;
    s.then([&] {
        unitShown = f.combo("CAT_TIPO_UNITA")->currentText();
        absenceShown = f.combo("TIPO_ASSENZA")->currentText();
        f.editor->bSalva->click();
    });
    f.openRecord(1);
    // A code that is not in the list is shown as itself followed by "(non in elenco)".
    QCOMPARE(unitShown, QStringLiteral("f (non in elenco)"));
    QCOMPARE(absenceShown, QStringLiteral("9 (non in elenco)"));
    QCOMPARE(f.messages(), QStringList());   // not a problem for the checks: saved as complete
    // One concatenated select checks three columns at once: 'f', '9' and the seeded STATO 'C' are
    // all saved unchanged.
    QCOMPARE(f.stored(QStringLiteral("select CAT_TIPO_UNITA || TIPO_ASSENZA || STATO from RUOLO where RUOLO_ID = 1")).toString(),
             QStringLiteral("f9C"));

    // another record does not inherit the entry
    s.then([&] {
        QComboBox *c = f.combo("CAT_TIPO_UNITA");
        unitShown = c->currentText();
        for (int i = 0; i < c->count(); ++i)
            unitEntries << c->itemText(i);
        f.editor->reject();
    });
    f.openRecord(2);
    QCOMPARE(unitShown, QStringLiteral("Terreni"));
    // Record 2's list has only its regular entries: the 'f' entry added for record 1 is gone.
    QCOMPARE(unitEntries, (QStringList{"<Scegliere>", "Fabbricati", "Terreni"}));

    // choosing another entry replaces it
    s.then([&] {
        QComboBox *c = f.combo("TIPO_ASSENZA");
        // findData picks the entry by its stored code "1", not by its position.
        c->setCurrentIndex(c->findData(QStringLiteral("1")));
        f.editor->bSalva->click();
    });
    f.openRecord(1);
    QCOMPARE(s.unexpected, 0);
    // The unit type stays 'f' because it was not touched; the absence type is now '1'.
    QCOMPARE(f.stored(QStringLiteral("select CAT_TIPO_UNITA || TIPO_ASSENZA from RUOLO where RUOLO_ID = 1")).toString(),
             QStringLiteral("f1"));
}

// "Comune della sede" is filled only by its picker: a letter typed there opens the picker with
// its search started, and goes nowhere else.
void TestEditor::typingInThePickedFieldOpensThePicker()
{
    Fixture f;
    Showings s(f.editor.get());
    QString searched;
    // Replacing runPicker means no modal picker runs; the stub records the search the picker was
    // given and returns false, as a cancel would.
    f.editor->runPicker = [&] {
        searched = f.picker->pendingLetters();
        return false;
    };
    QString ragsoc;
    s.then([&] {
        QLineEdit *seat = f.edit("OCC_COMUNE_SEDE");
        seat->setFocus();
        QTest::keyClick(seat, Qt::Key_R);
        // An empty company name shows that the letter did not reach any other field.
        ragsoc = f.edit("OCC_RAGSOC")->text();
        f.editor->reject();
    });
    f.ws->nuovo();
    QCOMPARE(s.unexpected, 0);
    // Key_R without Shift reaches the picker's search as lower-case "r".
    QCOMPARE(searched, QStringLiteral("r"));
    QCOMPARE(ragsoc, QString());
}

void TestEditor::buttonsFromTheKeyboard()
{
    Fixture f;
    Showings s(f.editor.get());
    // Opened here so the picker stub can read the current row and move it.
    f.dm->IBqrComuni->open();
    QStringList pickedFor;
    // The stub records the code the picker starts on, then moves to H501 and returns true, as if
    // that row had been chosen.
    f.editor->runPicker = [&] {
        pickedFor << f.dm->IBqrComuni->value(QStringLiteral("CODICE")).toString();
        f.dm->IBqrComuni->locate(QStringLiteral("CODICE"), QStringLiteral("H501"));
        return true;
    };
    QStringList values, hints;
    QWidget *afterEnter = nullptr;
    s.then([&] {
        QLineEdit *amm = f.edit("CAT_COD_AMM");
        // F4 on the administrative code with "d704" typed starts the picker on D704 and writes
        // back the chosen H501.
        Fixture::type(amm, QStringLiteral("d704"));
        QTest::keyClick(amm, Qt::Key_F4);
        values << amm->text();
        QTest::keyClick(f.edit("CAT_COD_COMUNE"), Qt::Key_F4);
        values << f.edit("CAT_COD_COMUNE")->text();
        // The seat's field receives the name of the chosen row, "Roma", while the code fields
        // receive the code.
        QTest::keyClick(f.edit("OCC_COMUNE_SEDE"), Qt::Key_F4);
        values << f.edit("OCC_COMUNE_SEDE")->text();
        QLineEdit *cf = f.edit("OCC_CODICE_FISCALE");
        // F4 on a fiscal code finds the 2009 company seeded in kSetup and fills in its name, BETA
        // SPA.
        Fixture::type(cf, QStringLiteral("09876543210"));
        QTest::keyClick(cf, Qt::Key_F4);
        values << f.edit("OCC_RAGSOC")->text();
        for (const char *c : {"OCC_CODICE_FISCALE", "OCC_COMUNE_SEDE", "CAT_COD_AMM", "CAT_COD_COMUNE"})
            hints << f.edit(c)->toolTip();
        amm->setFocus();
        // Return moves the focus on to the next field, CAT_COD_COMUNE, instead of saving or
        // closing.
        QTest::keyClick(amm, Qt::Key_Return);
        afterEnter = f.editor->focusWidget();
        f.editor->reject();
    });
    f.ws->nuovo();
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(pickedFor.size(), 3);   // the seat's municipality starts on the first of the list
    QCOMPARE(pickedFor.mid(0, 2), (QStringList{"D704", "D704"}));
    QCOMPARE(values, (QStringList{"H501", "H501", "Roma", "BETA SPA"}));
    for (const QString &h : hints)
        QVERIFY2(h.contains(QLatin1String("F4")), qPrintable(h));
    QVERIFY(hints[0].startsWith(QStringLiteral("Usare il pulsante per vedere se il codice è già in archivio")));
    QCOMPARE(afterEnter, f.editor->editors.value(QStringLiteral("CAT_COD_COMUNE")));
}

// A wrong check character shows beside the field as it is typed, in the editor and in the
// municipality's data; it is only a notice: the save goes on as before.
void TestEditor::checkCharacterNotice_data()
{
    QTest::addColumn<bool>("ente");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("notice");   // empty: none shown
    // An empty notice means no label is visible; a code that is too short gets no notice at all,
    // since this check does not deal with length.
    QTest::newRow("editor: right letter") << false << "RSSMRA70A01H501S" << "";
    QTest::newRow("editor: wrong letter") << false << "RSSMRA70A01H501U" << "Carattere di controllo errato: atteso S";
    QTest::newRow("editor: lower case") << false << "rssmra70a01h501s" << "";
    QTest::newRow("editor: wrong company digit") << false << "00606620408" << "Cifra di controllo errata: attesa 9";
    QTest::newRow("editor: too short, not its business") << false << "RSSMRA70" << "";
    QTest::newRow("ente: right company number") << true << "00606620409" << "";
    QTest::newRow("ente: wrong company digit") << true << "00606620401" << "Cifra di controllo errata: attesa 9";
}

void TestEditor::checkCharacterNotice()
{
    QFETCH(bool, ente);
    QFETCH(QString, typed);
    QFETCH(QString, notice);
    Fixture f;
    QString shown;
    bool visible = false;
    // Types the code, then finds the label named after the column plus "_notice". Its tool tip
    // holds the whole message, and its text holds a warning sign followed by the part after the
    // last ": ", for example "⚠ atteso S".
    auto look = [&](QWidget *window, const char *column, QLineEdit *edit) {
        Fixture::type(edit, typed);
        auto *label = window->findChild<QLabel *>(QString::fromLatin1(column) + QStringLiteral("_notice"));
        QVERIFY(label);
        shown = label->toolTip();
        visible = label->isVisible();
        // beside the field, only what the character should be: the field keeps its room
        if (visible)
            QCOMPARE(label->text(), QStringLiteral("⚠ ") + shown.section(QStringLiteral(": "), -1));
        // The label must stay narrower than a full sixteen-character code, so the field keeps its
        // room.
        QVERIFY(label->sizeHint().width() < edit->fontMetrics().horizontalAdvance(QStringLiteral("RSSMRA70A01H501S")));
    };
    if (ente) {
        TdlgEnti dlg;
        dlg.setDataModule(f.dm.get());
        Showings s(&dlg);
        s.then([&] {
            look(&dlg, "ENTE_CODICE_FISCALE", dlg.fields.value(QStringLiteral("ENTE_CODICE_FISCALE")));
            dlg.reject();
        });
        // Answers Yes to the leave-without-saving question, should closing after typing ask it.
        f.prompter.answerNext(Prompter::Answer::Yes);
        f.dm->EditInDialog(f.dm->IBttEnti, runModal(&dlg));
    } else {
        Showings s(f.editor.get());
        s.then([&] {
            look(f.editor.get(), "OCC_CODICE_FISCALE", f.edit("OCC_CODICE_FISCALE"));
            // Cancelling after typing asks the same question; Yes closes without saving, so record
            // 1 keeps its seeded code.
            f.prompter.answerNext(Prompter::Answer::Yes);
            f.editor->bAnnulla->click();
        });
        f.openRecord(1);
    }
    QCOMPARE(visible, !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(shown, notice);
}

void TestEditor::enteWidthsAndRefusedSave()
{
    Fixture f;
    TdlgEnti dlg;
    dlg.setDataModule(f.dm.get());
    Showings s(&dlg);
    QStringList typed, second;
    auto field = [&](const char *c) { return dlg.fields.value(QString::fromLatin1(c)); };
    s.then([&] {
        Fixture::type(field("ENTE_DENOMINAZIONE_1"), QStringLiteral("Comune di Forli"));
        Fixture::type(field("ENTE_CODICE_FISCALE"), QStringLiteral("00606620409"));
        // T_ENTI_RIFIUTO fires only BEFORE UPDATE, so this refusal shows that EditInDialog is
        // rewriting the seeded ENTI row.
        Fixture::type(field("ENTE_CITTA"), QStringLiteral("RIFIUTATA"));
        Fixture::type(field("ENTE_PROV"), QStringLiteral("MILANO"));
        Fixture::type(field("ENTE_CODICE"), QStringLiteral("D7041"));
        // MILANO is cut to MI and D7041 to D704, the widths of their columns.
        typed << field("ENTE_PROV")->text() << field("ENTE_CODICE")->text();
        dlg.bSalva->click();
    });
    // Second showing, after the refused save: everything typed is still there; the city is
    // replaced with an accepted one and saved again.
    s.then([&] {
        for (const char *c : {"ENTE_DENOMINAZIONE_1", "ENTE_CODICE_FISCALE", "ENTE_CITTA", "ENTE_PROV", "ENTE_CODICE"})
            second << field(c)->text();
        Fixture::type(field("ENTE_CITTA"), QStringLiteral("Forli"));
        dlg.bSalva->click();
    });
    QVERIFY(f.dm->EditInDialog(f.dm->IBttEnti, runModal(&dlg)));
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(typed, (QStringList{"MI", "D704"}));
    QCOMPARE(second, (QStringList{"Comune di Forli", "00606620409", "RIFIUTATA", "MI", "D704"}));
    const QStringList m = f.messages();
    // Only the refused save produced a message; it starts with the save-error text and continues
    // with the database's reason.
    QCOMPARE(m.size(), 1);
    QVERIFY2(m[0].startsWith(QLatin1String("Errore durante il salvataggio.\rOperazione annullata.")), qPrintable(m[0]));
    QVERIFY2(m[0].contains(QLatin1String("valore rifiutato dal database")), qPrintable(m[0]));
    // ENTI holds a single row, so this scalar select reads it; the concatenation checks four
    // columns at once.
    QCOMPARE(f.stored(QStringLiteral("select ENTE_CITTA || ENTE_PROV || ENTE_CODICE || ENTE_DENOMINAZIONE_1 from ENTI")).toString(),
             QStringLiteral("ForliMID704Comune di Forli"));
}

// Esc in the municipality dialog: nothing typed, it closes at once; something typed, it asks
// first, and "No" keeps the dialog with what was typed.
void TestEditor::enteEscAsksOnlyWhenSomethingWasTyped()
{
    Fixture f;
    TdlgEnti dlg;
    dlg.setDataModule(f.dm.get());
    Showings s(&dlg);
    QString kept;
    auto city = [&] { return dlg.fields.value(QStringLiteral("ENTE_CITTA")); };
    // Nothing was typed, so Esc closes the dialog without asking.
    s.then([&] { QTest::keyClick(city(), Qt::Key_Escape); });
    QVERIFY(f.dm->EditInDialog(f.dm->IBttEnti, runModal(&dlg)));   // ran its course: cancelled
    QCOMPARE(f.prompter.shown.size(), 0);

    // The same Showings object: this step runs at the dialog's next showing.
    s.then([&] {
        Fixture::type(city(), QStringLiteral("Forli"));
        f.prompter.answerNext(Prompter::Answer::No);
        QTest::keyClick(city(), Qt::Key_Escape);
        // The text is read only if No really kept the dialog open; otherwise kept stays empty and
        // the check below fails.
        kept = dlg.isVisible() ? city()->text() : QString();
        f.prompter.answerNext(Prompter::Answer::Yes);
        QTest::keyClick(city(), Qt::Key_Escape);
    });
    QVERIFY(f.dm->EditInDialog(f.dm->IBttEnti, runModal(&dlg)));
    QCOMPARE(s.unexpected, 0);
    QCOMPARE(kept, QStringLiteral("Forli"));
    QCOMPARE(f.prompter.shown.size(), 2);
    QCOMPARE(f.prompter.shown[0].text, QStringLiteral("Si vuole uscire senza salvare?"));
    QVERIFY(f.prompter.shown[0].defaultNo);
    // The seeded row has no ENTE_CITTA, so the test only requires that the typed "Forli" was not
    // saved.
    QVERIFY(f.stored(QStringLiteral("select ENTE_CITTA from ENTI")).toString() != QLatin1String("Forli"));
}

// QTEST_MAIN creates the application object the shown dialogs need and runs each private slot,
// feeding each test the rows of its _data slot.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
