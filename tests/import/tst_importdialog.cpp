// "Importazione dati tramite schema" on a real database: the choices, the deletion question,
// the progress line, one import at a time, and "Verifica file".
#include "support/testdb.h"

#include "data/tdm.h"
#include "import/dlgimportaconschema.h"
#include "import/importer.h"
#include "ui/captionbar.h"
#include "ui/longjob.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Exact wording of the message that closes a successful import; tests compare it with the
// prompter's trimmed texts, so the dialog's wording and this constant must stay equal.
const char *const DoneText = "Importazione dati terminata";
// The confirmation asked when xEliminaTutto is ticked; finding it in messages() shows the question
// came before anything was deleted or imported.
const char *const DeleteQuestion = "Si è scelto di eliminare i dati presenti. Si conferma?";

// Two years with a roll each; a delimited schema (surname; name; start date, the date as plain
// text so that a value the column cannot take stops the import) and a schema without fields.
const QStringList setup = {
    "insert into ENTI (ENTE_ID, ENTE_CODICE) values (1, 'D704')",
    "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (1, 2009)",
    "insert into ANNUALITA (ANNUALITA_ID, ANNO) values (2, 2010)",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_COGNOME) values (1, 1, 'ROSSINI')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_COGNOME) values (2, 2, 'ROSSI')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_COGNOME) values (3, 2, 'ESPOSITO')",
    "insert into RUOLO (RUOLO_ID, ANNUALITA_ID, OCC_COGNOME) values (4, 2, 'DAVOLI')",
    "insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME, TIPO, SEPCHAR, FILTRO) values (1, 'Tributi delimitato', '1', ';', null)",
    "insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, INIZIO, LUNGHEZZA, NOME_CAMPO, FORMATO) "
    "values (1, 1, 1, 0, 0, 'OCC_COGNOME', '')",
    "insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, INIZIO, LUNGHEZZA, NOME_CAMPO, FORMATO) "
    "values (2, 1, 2, 0, 0, 'OCC_NOME', '')",
    "insert into SPEC_IMPORT_ITEM (ID_SPEC_IMPORT_ITEM, ID_SPEC_IMPORT, ORDINE, INIZIO, LUNGHEZZA, NOME_CAMPO, FORMATO) "
    "values (3, 1, 3, 0, 0, 'OCC_DATA_INIZIO', '')",
    "insert into SPEC_IMPORT (ID_SPEC_IMPORT, NOME, TIPO, SEPCHAR, FILTRO) values (2, 'Schema vuoto', '1', ';', null)",
    "SET GENERATOR GEN_RUOLO_ID TO 1000",
    "SET GENERATOR GEN_ANNUALITA_ID TO 2",
    "SET GENERATOR GEN_SPEC_IMPORT_ID TO 2",
    "SET GENERATOR GEN_SPEC_IMPORT_ITEM_ID TO 3",
};
// Records that setup gives year 2010 (ANNUALITA_ID 2) is three; WholeRoll adds the single 2009
// record. Together they show that the other year and the whole table stay as they were.
constexpr int RollOf2010 = 3;
constexpr int WholeRoll = 4;

// `count` good lines; the lines named in `bad` (from 1) carry a start date the column cannot take.
QByteArray tributi(int count, const QMap<int, QByteArray> &bad = {})
{
    QByteArray out;
    for (int line = 1; line <= count; ++line) {
        // A bad entry replaces the whole line, surname and name included, not only its date.
        if (bad.contains(line))
            out += bad.value(line);
        else
            out += "COGNOME" + QByteArray::number(line) + ";NOME;" + QByteArray::number(line % 28 + 1) + "/03/2009";
        // Every line, the last too, ends with CR LF; a count of zero gives an empty array.
        out += "\r\n";
    }
    return out;
}

// three bad lines among good ones: a blank, a day that does not exist, a word
const QMap<int, QByteArray> threeBad = {{5, "BIANCHI;LUCA; "}, {12, "VERDI;ANNA;31/02/2009"}, {17, "NERI;GINO;ieri"}};

// One fresh database per test, with setup applied, plus a temporary folder, a scripted prompter
// and desktop that record what the dialog shows or asks and hand out queued answers, the data
// module and the dialog. Members are destroyed in reverse order, so the dialog goes before the
// data module it was given, and the database outlives both.
struct Station {
    testdb::FreshDatabase db;
    QTemporaryDir folder;
    ScriptedPrompter prompter;
    ScriptedDesktop desktop;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TdlgImportaConSchema> dlg;

    Station()
    {
        // setup runs on its own embedded connection before dm connects, so dm and the dialog find
        // these rows when they open.
        for (const QString &s : setup)
            testdb::execute(testdb::embedded(db.path()), s);
        dm = std::make_unique<Tdm>(folder.path() + QLatin1Char('/'), &prompter, &desktop);
        dm->connectDatabase(ConnectionSettings::embedded(db.path()), {QStringLiteral("SYSDBA"), QStringLiteral("x")});
        dm->OpenWorkingData();
        // The dialog is built last, once the working data is open; choicesAndFile checks its lists
        // against setup's rows.
        dlg = std::make_unique<TdlgImportaConSchema>(dm.get());
    }

    QString file(const QByteArray &content, const QString &name = QStringLiteral("tributi.txt"))
    {
        // Writes into the temporary folder, replacing any file of that name; the default name is
        // the one onlyStopActsDuringAnImport and keyboard expect in xFile.
        const QString path = folder.filePath(name);
        QFile f(path);
        // qFatal ends the whole run when the file cannot be opened or is written short, rather
        // than letting a test go on with a partial file.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // The year, the schema and the file, chosen as a user does.
    void choose(const QString &year, const QString &schema, const QString &path)
    {
        // An empty argument leaves that control as it is, which is how the tests leave a choice
        // out or keep an earlier one.
        if (!year.isEmpty())
            dlg->xAnnualita->setCurrentIndex(dlg->xAnnualita->findText(year));
        if (!schema.isEmpty())
            dlg->xSchema->setCurrentIndex(dlg->xSchema->findText(schema));
        if (!path.isEmpty()) {
            // The answer is queued before the click, so the open dialog that bFile asks the
            // desktop for returns this path.
            desktop.answerNext(path);
            QTest::mouseClick(dlg->bFile, Qt::LeftButton);
        }
    }
    int stored(const QString &sql) const
    {
        // A new connection on each call, separate from dm's; the count read is the first value of
        // the result, as an int.
        fb::Connection c;
        c.attach(testdb::embedded(db.path()));
        return testdb::scalar(c, sql).toInt();
    }
    int rollOf(int annualita) const
    {
        // Takes ANNUALITA_ID, not the year: 1 is 2009 and 2 is 2010.
        return stored(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = %1").arg(annualita));
    }
    QStringList messages() const
    {
        QStringList out;
        // Texts in the order they were shown, trimmed, so tests can compare whole lists exactly.
        for (const QString &t : prompter.texts())
            out << t.trimmed();
        return out;
    }
    QList<qint64> faultLines() const
    {
        QList<qint64> out;
        // The line numbers from the first column of the fault table; for threeBad this gives 5,
        // 12, 17.
        for (int r = 0; r < dlg->verificaErrori->rowCount(); ++r)
            out << dlg->verificaErrori->item(r, 0)->text().toLongLong();
        return out;
    }
};

}  // namespace

// Each slot ending in _data supplies the rows that the slot of the same name reads with QFETCH.
class TestImportDialog : public QObject {
    Q_OBJECT

private slots:
    void choicesAndFile();
    void nothingWithoutAChoice_data();
    void nothingWithoutAChoice();
    void deletionQuestion_data();
    void deletionQuestion();
    void severalImportsInARow();
    void onlyStopActsDuringAnImport_data();
    void onlyStopActsDuringAnImport();
    void checkShowsTheBadLines();
    void failedImportLeavesTheDatabase_data();
    void failedImportLeavesTheDatabase();
    void keyboard();
};

void TestImportDialog::choicesAndFile()
{
    Station s;
    TdlgImportaConSchema *d = s.dlg.get();
    QCOMPARE(d->windowTitle(), QStringLiteral("Importazione dati tramite schema"));
    QStringList years, schemas;
    for (int i = 0; i < d->xAnnualita->count(); ++i)
        years << d->xAnnualita->itemText(i);
    for (int i = 0; i < d->xSchema->count(); ++i)
        schemas << d->xSchema->itemText(i);
    // Both lists follow setup's rows in the order they were inserted.
    QCOMPARE(years, (QStringList{"2009", "2010"}));
    QCOMPARE(schemas, (QStringList{"Tributi delimitato", "Schema vuoto"}));
    QVERIFY(d->xFile->isReadOnly());
    QVERIFY(!d->contatore->isVisible());

    // choosing makes the row current
    s.choose(QStringLiteral("2009"), QStringLiteral("Schema vuoto"), QString());
    QCOMPARE(s.dm->IBttANNUALITA->value(QStringLiteral("ANNO")).toInt(), 2009);
    QCOMPARE(s.dm->IBttIMPORT->value(QStringLiteral("ID_SPEC_IMPORT")).toInt(), 2);
    s.choose(QStringLiteral("2010"), QStringLiteral("Tributi delimitato"), QString());
    QCOMPARE(s.dm->IBttANNUALITA->value(QStringLiteral("ANNO")).toInt(), 2010);
    QCOMPARE(s.dm->IBttRUOLO->recordCount(), RollOf2010);
    QCOMPARE(s.dm->IBttIMPORT->value(QStringLiteral("ID_SPEC_IMPORT")).toInt(), 1);

    // the button beside the file: the open dialog without a type filter; a cancel keeps the name
    s.choose(QString(), QString(), QStringLiteral("/dati/tributi 2010.txt"));
    QCOMPARE(d->xFile->text(), QStringLiteral("/dati/tributi 2010.txt"));
    QCOMPARE(s.desktop.requests.size(), 1);
    QCOMPARE(s.desktop.requests[0].kind, QStringLiteral("openFile"));
    QCOMPARE(s.desktop.requests[0].args.value(2), QString());
    QTest::mouseClick(d->bFile, Qt::LeftButton);   // nothing chosen
    QCOMPARE(d->xFile->text(), QStringLiteral("/dati/tributi 2010.txt"));
    QCOMPARE(s.desktop.requests[1].args.value(1), QStringLiteral("/dati"));   // opens where the last one was

    // a year that the main window adds meanwhile appears in the list; the choice stays
    s.dm->execute(QStringLiteral("insert into ANNUALITA (ANNUALITA_ID, ANNO) values (3, 2011)"));
    s.dm->ReopenAtSameRow(s.dm->IBttANNUALITA, false);
    QCoreApplication::processEvents();
    QCOMPARE(d->xAnnualita->count(), 3);
    QCOMPARE(d->xAnnualita->itemText(2), QStringLiteral("2011"));
    QCOMPARE(d->xAnnualita->currentText(), QStringLiteral("2010"));
    QCOMPARE(s.dm->IBttANNUALITA->value(QStringLiteral("ANNO")).toInt(), 2010);
}

void TestImportDialog::nothingWithoutAChoice_data()
{
    // An empty year or schema leaves that combo untouched; a false file column chooses no file at
    // all.
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<bool>("file");
    QTest::newRow("no year") << "" << "Tributi delimitato" << true;
    QTest::newRow("no schema") << "2010" << "" << true;
    QTest::newRow("no file") << "2010" << "Tributi delimitato" << false;
    QTest::newRow("nothing") << "" << "" << false;
}

void TestImportDialog::nothingWithoutAChoice()
{
    QFETCH(QString, year);
    QFETCH(QString, schema);
    QFETCH(bool, file);
    Station s;
    // Ticked on purpose: with every row the deletion question could come first, so empty messages
    // prove the missing choice is caught before it is asked.
    s.dlg->xEliminaTutto->setChecked(true);
    s.choose(year, schema, file ? s.file(tributi(5)) : QString());
    s.dlg->show();
    QTest::mouseClick(s.dlg->bProcedi, Qt::LeftButton);
    // Both buttons are pressed in every row; neither may write or ask anything.
    QTest::mouseClick(s.dlg->bVerifica, Qt::LeftButton);
    QCOMPARE(s.messages(), QStringList());   // not even the deletion question
    QCOMPARE(s.stored(QStringLiteral("select count(*) from RUOLO")), WholeRoll);
    QVERIFY(!s.dlg->contatore->isVisible());
    // "Verifica file" needs no year
    QCOMPARE(s.dlg->verifica->isVisible(), !schema.isEmpty() && file);
    QVERIFY(s.dlg->isVisible());
}

void TestImportDialog::deletionQuestion_data()
{
    QTest::addColumn<bool>("ticked");
    // Kept as an int so the column needs no registered metatype; it is cast back to
    // Prompter::Answer before being queued.
    QTest::addColumn<int>("answer");   // Prompter::Answer
    QTest::addColumn<int>("roll");     // the year's records afterwards
    QTest::addColumn<QStringList>("messages");
    const QString question = QString::fromUtf8(DeleteQuestion);
    const QString done = QString::fromUtf8(DoneText);
    // Not ticked: 3 + 42 = 45 records. No: the three stay and only the question is shown. Yes: the
    // three go, the 42 come in, and both messages are shown.
    QTest::newRow("not ticked: added to the roll") << false << int(Prompter::Answer::Yes) << RollOf2010 + 42
                                                   << QStringList{done};
    QTest::newRow("No: nothing happens") << true << int(Prompter::Answer::No) << RollOf2010 << QStringList{question};
    QTest::newRow("Yes: deleted, then imported") << true << int(Prompter::Answer::Yes) << 42
                                                 << QStringList{question, done};
}

void TestImportDialog::deletionQuestion()
{
    QFETCH(bool, ticked);
    QFETCH(int, answer);
    QFETCH(int, roll);
    QFETCH(QStringList, messages);
    Station s;
    s.choose(QStringLiteral("2010"), QStringLiteral("Tributi delimitato"), s.file(tributi(42)));
    s.dlg->xEliminaTutto->setChecked(ticked);
    // Queued in every row; it answers the deletion question when the box is ticked.
    s.prompter.answerNext(Prompter::Answer(answer));
    s.dlg->show();
    QTest::mouseClick(s.dlg->bProcedi, Qt::LeftButton);

    QCOMPARE(s.messages(), messages);
    if (ticked) {
        // The question comes first and must offer Yes and No, with No as the default.
        const PromptMessage &q = s.prompter.shown.first();
        QCOMPARE(q.caption, QStringLiteral("Elimina tutto?"));
        QCOMPARE(q.buttons, PromptMessage::Buttons::YesNo);
        QVERIFY(q.defaultNo);
    }
    QCOMPARE(s.rollOf(2), roll);
    QCOMPARE(s.rollOf(1), 1);   // the other year is not touched
    // Only imported rows carry OCC_NOME 'NOME' and a start date, since setup fills neither, so
    // this counts 0 when nothing was imported and 42 otherwise.
    QCOMPARE(s.stored(QStringLiteral("select count(*) from RUOLO where ANNUALITA_ID = 2 and OCC_NOME = 'NOME' "
                                     "and OCC_DATA_INIZIO is not null")),
             roll == RollOf2010 ? 0 : 42);
    // the progress line has its last count, and goes once the import has finished
    const bool imported = messages.contains(QString::fromUtf8(DoneText));
    // The count is padded to five digits, 42 giving "00042"; when no import ran the line stays
    // empty.
    QCOMPARE(s.dlg->contatore->text(), imported ? QStringLiteral("Record importati: 00042") : QString());
    QVERIFY(!s.dlg->contatore->isVisible());
    QVERIFY(s.dlg->isVisible());
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestImportDialog::severalImportsInARow()
{
    // Three imports on one dialog, with no reopening between them.
    Station s;
    s.dlg->show();
    s.choose(QStringLiteral("2010"), QStringLiteral("Tributi delimitato"), s.file(tributi(7), QStringLiteral("a.txt")));
    QTest::mouseClick(s.dlg->bProcedi, Qt::LeftButton);
    // An empty schema keeps "Tributi delimitato"; five lines go to 2009, which then holds 1 + 5.
    s.choose(QStringLiteral("2009"), QString(), s.file(tributi(5), QStringLiteral("b.txt")));
    QTest::mouseClick(s.dlg->bProcedi, Qt::LeftButton);
    // a schema without fields: its warning, and a deletion confirmed before it is kept
    s.choose(QStringLiteral("2010"), QStringLiteral("Schema vuoto"), QString());
    // The deletion asked for here removes 2010's 3 + 7 records, and they stay gone even though the
    // empty schema then imports nothing.
    s.dlg->xEliminaTutto->setChecked(true);
    QTest::mouseClick(s.dlg->bProcedi, Qt::LeftButton);

    // The question comes before the empty-schema warning, so the deletion is confirmed and done
    // before the schema is found to have no fields.
    QCOMPARE(s.messages(), (QStringList{DoneText, DoneText, DeleteQuestion, "Lo schema selezionato è vuoto"}));
    QCOMPARE(s.rollOf(1), 1 + 5);
    QCOMPARE(s.rollOf(2), 0);
    // The count reads zero after the last attempt, not the earlier import's seven.
    QCOMPARE(s.dlg->contatore->text(), QStringLiteral("Record importati: 00000"));
    QVERIFY(s.dlg->isVisible());
    QVERIFY(s.dlg->bProcedi->isEnabled() && s.dlg->bVerifica->isEnabled());
}

void TestImportDialog::onlyStopActsDuringAnImport_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stops");
    // Every command here must be ignored while an import runs; the row name is also the command
    // that act matches on.
    for (const char *c : {"Procedi...", "Enter on Procedi...", "Procedi... called", "Verifica file", "file button",
                          "Ctrl+O", "Chiudi", "close box", "close"})
        QTest::newRow(c) << QString::fromLatin1(c) << false;
    QTest::newRow("Esc stops") << QStringLiteral("Esc") << true;
    QTest::newRow("Stop button") << QStringLiteral("Stop button") << true;
}

void TestImportDialog::onlyStopActsDuringAnImport()
{
    QFETCH(QString, command);
    QFETCH(bool, stops);
    // Three thousand lines keep the import running long enough to let events through while it
    // works.
    constexpr int Lines = 3000;   // long enough for the import to let events through
    Station s;
    TdlgImportaConSchema *d = s.dlg.get();
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    s.choose(QStringLiteral("2010"), QStringLiteral("Tributi delimitato"), s.file(tributi(Lines)));
    d->bProcedi->setFocus();
    // Queued so that, if the file button or Ctrl+O did open a dialog, xFile would change and a
    // second request would be recorded.
    s.desktop.answerNext(QStringLiteral("/altro/file.txt"));

    bool acted = false, counterShown = false, stopShown = false;
    QString counterText;
    // act first records the window's state at the moment it runs, then sends the command chosen by
    // the row.
    auto act = [&] {
        acted = LongJob::isRunning(d);
        counterShown = d->contatore->isVisible();
        counterText = d->contatore->text();
        stopShown = d->bStop->isVisible() && d->aStop->isEnabled();
        if (command == QLatin1String("Procedi..."))
            QTest::mouseClick(d->bProcedi, Qt::LeftButton);
        else if (command == QLatin1String("Enter on Procedi..."))
            QTest::keyClick(d->bProcedi, Qt::Key_Return);
        else if (command == QLatin1String("Procedi... called"))
            d->procedi();
        else if (command == QLatin1String("Verifica file"))
            QTest::mouseClick(d->bVerifica, Qt::LeftButton);
        else if (command == QLatin1String("file button"))
            QTest::mouseClick(d->bFile, Qt::LeftButton);
        else if (command == QLatin1String("Ctrl+O"))
            QTest::keyClick(d, Qt::Key_O, Qt::ControlModifier);
        else if (command == QLatin1String("Chiudi"))
            QTest::mouseClick(d->bChiudi, Qt::LeftButton);
        else if (command == QLatin1String("close box"))
            QTest::mouseClick(d->captionBar()->closeButton, Qt::LeftButton);
        else if (command == QLatin1String("close"))
            d->close();
        else if (command == QLatin1String("Esc"))
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
        else if (command == QLatin1String("Stop button"))
            QTest::mouseClick(d->bStop, Qt::LeftButton);
    };
    // The click below runs the import before returning; a zero timer fires only when the import
    // lets events through, so act runs during the import, and acted being true proves it.
    QTimer::singleShot(0, d, act);   // runs while the import lets events through
    QTest::mouseClick(d->bProcedi, Qt::LeftButton);

    QVERIFY(acted);
    QVERIFY(counterShown);
    QVERIFY(counterText.startsWith(QLatin1String(importing::ProgressText)));
    QVERIFY(stopShown);
    QVERIFY(d->isVisible());
    // Exactly one message, whether the import stopped or finished, so no command started a second
    // import or added a message of its own.
    QCOMPARE(s.prompter.shown.size(), 1);   // one import, one message
    if (stops) {
        QVERIFY(s.messages().first() != QString::fromUtf8(DoneText));
        // After a stop, 2010 still holds only its three records; rows read before the stop are not
        // kept.
        QCOMPARE(s.rollOf(2), RollOf2010);
        QVERIFY(d->contatore->isVisible());   // with the count it had reached
    } else {
        QCOMPARE(s.messages(), QStringList{DoneText});
        QCOMPARE(s.rollOf(2), RollOf2010 + Lines);
        // The finished count for all 3000 lines, in the same form the dialog shows.
        QCOMPARE(d->contatore->text(), importing::progressText(Lines));
    }
    QVERIFY(!d->verifica->isVisible());
    QCOMPARE(s.desktop.requests.size(), 1);   // the file chosen before, no other
    // Still the first file: the queued answer was never taken.
    QCOMPARE(d->xFile->text(), s.folder.filePath(QStringLiteral("tributi.txt")));

    // afterwards the window is as it was
    QVERIFY(!d->aStop->isEnabled());
    QVERIFY(d->bProcedi->isEnabled() && d->bVerifica->isEnabled() && d->bFile->isEnabled());
    QVERIFY(!QGuiApplication::overrideCursor());
    // Once nothing runs, Esc closes the window again.
    QTest::keyClick(d, Qt::Key_Escape);
    QVERIFY(!d->isVisible());
}

void TestImportDialog::checkShowsTheBadLines()
{
    Station s;
    TdlgImportaConSchema *d = s.dlg.get();
    d->show();
    s.choose(QStringLiteral("2010"), QStringLiteral("Tributi delimitato"), s.file(tributi(20, threeBad)));
    // Ticked to show that a check deletes nothing even with the box on.
    d->xEliminaTutto->setChecked(true);   // a check deletes nothing either
    QTest::mouseClick(d->bVerifica, Qt::LeftButton);

    QVERIFY(d->verifica->isVisible());
    // Fault rows follow the order of the lines in the file.
    QCOMPARE(s.faultLines(), (QList<qint64>{5, 12, 17}));
    for (int r = 0; r < 3; ++r)
        QCOMPARE(d->verificaErrori->item(r, 1)->text(), importing::columnCaption(QStringLiteral("OCC_DATA_INIZIO")));
    // A value of spaces is shown as "(spazi)" rather than left blank.
    QCOMPARE(d->verificaErrori->item(0, 2)->text(), QStringLiteral("(spazi)"));   // a blank, shown as one
    QCOMPARE(d->verificaErrori->item(1, 2)->text(), QStringLiteral("31/02/2009"));
    QCOMPARE(d->verificaErrori->item(2, 2)->text(), QStringLiteral("ieri"));
    QVERIFY(!d->verificaErrori->item(0, 3)->text().isEmpty());   // the reason
    // 20 lines, 3 of them bad, leave 17 importable.
    QVERIFY(d->verificaEsito->text().contains(QStringLiteral("Righe importabili: 17")));
    QVERIFY(d->verificaEsito->text().contains(QStringLiteral("Righe con errori: 3")));
    // the first lines, split into the schema's columns under their captions
    QCOMPARE(d->verificaAnteprima->columnCount(), 4);
    QCOMPARE(d->verificaAnteprima->horizontalHeaderItem(1)->text(), importing::columnCaption(QStringLiteral("OCC_COGNOME")));
    QCOMPARE(d->verificaAnteprima->horizontalHeaderItem(3)->text(),
             importing::columnCaption(QStringLiteral("OCC_DATA_INIZIO")));
    QVERIFY(d->verificaAnteprima->rowCount() > 0);
    QCOMPARE(d->verificaAnteprima->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(d->verificaAnteprima->item(0, 1)->text(), QStringLiteral("COGNOME1"));
    QCOMPARE(d->verificaAnteprima->item(0, 2)->text(), QStringLiteral("NOME"));

    // nothing written, nothing asked, the line gone
    QCOMPARE(s.messages(), QStringList());
    QCOMPARE(s.rollOf(2), RollOf2010);
    QCOMPARE(s.stored(QStringLiteral("select count(*) from RUOLO")), WholeRoll);
    QVERIFY(!d->contatore->isVisible());
    QVERIFY(!QGuiApplication::overrideCursor());

    // a good file afterwards: no faults listed
    s.choose(QString(), QString(), s.file(tributi(20), QStringLiteral("buono.txt")));
    QTest::mouseClick(d->bVerifica, Qt::LeftButton);
    QCOMPARE(d->verificaErrori->rowCount(), 0);
    QVERIFY(d->verificaEsito->text().contains(QStringLiteral("Righe importabili: 20")));
    QVERIFY(d->verificaEsito->text().contains(QStringLiteral("Righe con errori: 0")));

    // another file chosen: the report no longer speaks for what is chosen
    s.choose(QString(), QString(), s.file(tributi(20, threeBad), QStringLiteral("altro.txt")));
    QVERIFY(d->verificaEsito->text().contains(QStringLiteral("Il file scelto è cambiato")));
    QVERIFY(!d->verificaEsito->text().contains(QStringLiteral("Nessun errore")));
    QCOMPARE(d->verificaErrori->rowCount(), 0);

    // a file with nothing to import is not called good
    s.choose(QString(), QString(), s.file(QByteArray(), QStringLiteral("vuoto.txt")));
    QTest::mouseClick(d->bVerifica, Qt::LeftButton);
    QVERIFY2(d->verificaEsito->text().contains(QStringLiteral("Nessun record verrebbe importato")),
             qPrintable(d->verificaEsito->text()));
}

void TestImportDialog::failedImportLeavesTheDatabase_data()
{
    // The same failing file is imported with and without the deletion before it.
    QTest::addColumn<bool>("deleteFirst");
    QTest::newRow("added to the roll") << false;
    QTest::newRow("after the deletion") << true;
}

void TestImportDialog::failedImportLeavesTheDatabase()
{
    QFETCH(bool, deleteFirst);
    Station s;
    TdlgImportaConSchema *d = s.dlg.get();
    d->show();
    s.choose(QStringLiteral("2010"), QStringLiteral("Tributi delimitato"), s.file(tributi(20, threeBad)));
    QTest::mouseClick(d->bVerifica, Qt::LeftButton);
    QCOMPARE(s.faultLines().value(0), 5);
    // The expected fault is built from the check's first row: the raw value is the single space,
    // not the "(spazi)" shown in the table, and the reason is copied from column 3, so the
    // import's report must describe the same fault in the same words.
    const importing::LineFault first{5, QStringLiteral("OCC_DATA_INIZIO"), QStringLiteral(" "),
                                     d->verificaErrori->item(0, 3)->text()};

    d->xEliminaTutto->setChecked(deleteFirst);
    QTest::mouseClick(d->bProcedi, Qt::LeftButton);

    // the roll as it was, the deletion undone
    QCOMPARE(s.rollOf(2), RollOf2010);
    QCOMPARE(s.stored(QStringLiteral("select count(*) from RUOLO")), WholeRoll);
    // dm's own dataset shows the three records too, not a stale view left over from the failed
    // import.
    QCOMPARE(s.dm->IBttRUOLO->recordCount(), RollOf2010);
    // and the user is told: the line the check named first, its column, value and reason
    const QStringList shown = s.messages();
    // With the deletion, the question comes before the failure message; without it, the failure
    // message is the only one.
    QCOMPARE(shown.size(), deleteFirst ? 2 : 1);
    const QString told = shown.last();
    QVERIFY2(told.contains(importing::describe(first)), qPrintable(told));
    QVERIFY(!told.contains(QString::fromUtf8(DoneText)));
    // the progress line keeps the count it had reached
    QVERIFY(d->contatore->isVisible());
    QVERIFY(d->contatore->text().startsWith(QLatin1String(importing::ProgressText)));
    QVERIFY(d->isVisible());

    // the same dialog imports the next, good file
    s.prompter.clear();
    d->xEliminaTutto->setChecked(false);
    s.choose(QString(), QString(), s.file(tributi(4), QStringLiteral("buono.txt")));
    QTest::mouseClick(d->bProcedi, Qt::LeftButton);
    QCOMPARE(s.messages(), QStringList{DoneText});
    // The four good lines are added to 2010's three.
    QCOMPARE(s.rollOf(2), RollOf2010 + 4);
    QVERIFY(!d->contatore->isVisible());
}

void TestImportDialog::keyboard()
{
    Station s;
    TdlgImportaConSchema *d = s.dlg.get();
    d->show();
    QVERIFY(QTest::qWaitForWindowActive(d));
    d->xAnnualita->setFocus();
    // every control in turn with Tab; Stop, off while nothing runs, is passed over
    QList<QWidget *> visited{QApplication::focusWidget()};
    // Seven Tabs visit eight widgets; bStop is not among them.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, (QList<QWidget *>{d->xAnnualita, d->xSchema, d->xFile, d->bFile, d->xEliminaTutto, d->bProcedi,
                                        d->bVerifica, d->bChiudi}));

    // the choices from the keyboard: Enter moves on
    d->xAnnualita->setFocus();
    // End picks the last year, 2010; Return then moves focus to the schema.
    QTest::keyClick(d->xAnnualita, Qt::Key_End);
    QCOMPARE(d->xAnnualita->currentText(), QStringLiteral("2010"));
    QTest::keyClick(d->xAnnualita, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), d->xSchema);
    QTest::keyClick(d->xSchema, Qt::Key_Home);
    QCOMPARE(d->xSchema->currentText(), QStringLiteral("Tributi delimitato"));
    // the file with its shortcut
    s.desktop.answerNext(s.file(tributi(3)));
    QSignalSpy chosen(d->bFile, &QToolButton::clicked);
    // Ctrl+O is sent from the schema combo; the button's click may arrive a moment later.
    QTest::keyClick(d->xSchema, Qt::Key_O, Qt::ControlModifier);   // pressed as by a click, a moment later
    // Passes when the click has already happened, or when it arrives within QSignalSpy's default
    // wait.
    QVERIFY(chosen.count() == 1 || chosen.wait());
    QCOMPARE(d->xFile->text(), s.folder.filePath(QStringLiteral("tributi.txt")));
    // Enter on the focused button
    d->bProcedi->setFocus();
    QSignalSpy pressed(d->bProcedi, &QPushButton::clicked);
    QTest::keyClick(d->bProcedi, Qt::Key_Return);
    QVERIFY(pressed.count() == 1 || pressed.wait());
    // The three lines of the chosen file are added to 2010.
    QCOMPARE(s.messages(), QStringList{DoneText});
    QCOMPARE(s.rollOf(2), RollOf2010 + 3);
    // Esc closes
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
}

// QTEST_MAIN supplies main and runs every private slot in turn; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
