/*
 * Imports a file through a chosen import schema for a chosen year, or only checks it ("Verifica
 * file") and shows what an import would do, without writing. The constructor builds the form and
 * fills the year and schema lists from the data module's datasets; chooseYear and chooseSchema
 * move those datasets' current rows to follow the choice. procedi and verificaFile each run inside
 * a LongJob with the progress line at the bottom, and setJobRunning locks the commands for the
 * job's length, then puts focus back and refills lists that went stale meanwhile. A check's
 * findings fill a panel shown the first time; outdateReport blanks it when the schema, the file or
 * an import makes it out of date.
 */
#include "dlgimportaconschema.h"

#include "import/importer.h"
#include "core/progress.h"
#include "data/errortext.h"
#include "data/tdm.h"
#include "ui/captionbar.h"
#include "ui/longjob.h"
#include "ui/progressline.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The counter text while a file is checked: the count zero-padded to at least five digits, so 42
// gives "Righe verificate: 00042"; a count of more digits is shown whole.
QString checkedText(qint64 count)
{
    return QStringLiteral("Righe verificate: ") + QStringLiteral("%1").arg(count, 5, 10, QLatin1Char('0'));
}

// A read-only table that selects whole rows, has no row numbers and rows a little taller than the
// font (its height plus 6 pixels); the parent owns it.
QTableWidget *resultTable(const QStringList &headers, const char *name, QWidget *parent)
{
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setAlternatingRowColors(true);
    t->setTabKeyNavigation(false);   // Tab leaves the table for the next control
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    return t;
}

// The tooltip repeats the text so that a value cut off by a narrow column can still be read in
// full.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setToolTip(text);
    return item;
}

QTableWidgetItem *numberCell(qint64 n)
{
    auto *item = new QTableWidgetItem(QString::number(n));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

// The dialog lives on the stack for the modal run alone and is destroyed when execModal returns.
void openImportDialog(Tdm &dm, QWidget *opener)
{
    TdlgImportaConSchema dialog(&dm, opener);
    execModal(&dialog, opener);
}

TdlgImportaConSchema::TdlgImportaConSchema(Tdm *dm, QWidget *parent)
    : CaptionDialog(QStringLiteral("Importazione dati tramite schema"), EnterMovesOn, parent), dm_(dm)
{
    setObjectName(QStringLiteral("dlgImportaConSchema"));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 8);
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);

    xAnnualita = new QComboBox(this);
    xAnnualita->setObjectName(QStringLiteral("xAnnualita"));
    // Not editable: a year or schema can only be one of the rows the datasets hold, put there by
    // fillChoices.
    xAnnualita->setEditable(false);
    xAnnualita->setMinimumContentsLength(6);
    xAnnualita->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    xSchema = new QComboBox(this);
    xSchema->setObjectName(QStringLiteral("xSchema"));
    xSchema->setEditable(false);
    xSchema->setMinimumContentsLength(30);
    xFile = new QLineEdit(this);
    xFile->setObjectName(QStringLiteral("xFile"));
    xFile->setReadOnly(true);
    bFile = progressline::createFileButton(this);
    xEliminaTutto = new QCheckBox(QStringLiteral("&Elimina tutti i dati prima di importare"), this);
    xEliminaTutto->setObjectName(QStringLiteral("xEliminaTutto"));

    // The buddy makes the label's & mnemonic move focus to its control.
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("&Annualità:"), xAnnualita), 0, 0);
    auto *yearRow = new QHBoxLayout;
    yearRow->addWidget(xAnnualita);
    yearRow->addStretch(1);
    grid->addLayout(yearRow, 0, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("&Schema da utilizzare:"), xSchema), 1, 0);
    grid->addWidget(xSchema, 1, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("&File da importare:"), xFile), 2, 0);
    grid->addWidget(xFile, 2, 1);
    grid->addWidget(bFile, 2, 2);
    grid->addWidget(xEliminaTutto, 3, 1, 1, 2);
    body->addLayout(grid);

    // the commands
    bProcedi = new QPushButton(QStringLiteral("&Procedi..."), this);
    bProcedi->setObjectName(QStringLiteral("bProcedi"));
    bVerifica = new QPushButton(QStringLiteral("&Verifica file"), this);
    bVerifica->setObjectName(QStringLiteral("bVerifica"));
    bVerifica->setToolTip(QStringLiteral("Legge il file con lo schema e mostra cosa verrebbe importato, senza scrivere nulla"));
    bChiudi = new QPushButton(QStringLiteral("&Chiudi"), this);
    bChiudi->setObjectName(QStringLiteral("bChiudi"));
    bChiudi->setToolTip(QStringLiteral("Chiudi (Esc)"));
    aStop = progressline::createStopAction(this);   // only while a file is read
    bStop = progressline::createStopButton(aStop, this);
    for (QPushButton *b : {bProcedi, bVerifica, bChiudi}) {
        b->setAutoDefault(false);   // Enter presses the focused button, never another one
        b->setDefault(false);
    }
    auto *commands = new QHBoxLayout;
    commands->addWidget(bProcedi);
    commands->addWidget(bVerifica);
    commands->addWidget(bStop);
    commands->addStretch(1);
    commands->addWidget(bChiudi);
    body->addSpacing(4);
    body->addLayout(commands);

    // what "Verifica file" found, shown once it has run
    verifica = new QWidget(this);
    verifica->setObjectName(QStringLiteral("verifica"));
    auto *v = new QVBoxLayout(verifica);
    v->setContentsMargins(0, 8, 0, 0);
    verificaEsito = new QLabel(verifica);
    verificaEsito->setObjectName(QStringLiteral("verificaEsito"));
    verificaEsito->setTextFormat(Qt::PlainText);
    verificaEsito->setWordWrap(true);
    verificaEsito->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Four fixed columns, the reason last and stretched; the preview table below gets its columns
    // from each report in showReport.
    verificaErrori = resultTable({QStringLiteral("Riga"), QStringLiteral("Colonna"), QStringLiteral("Valore"),
                                  QStringLiteral("Motivo")},
                                 "verificaErrori", verifica);
    verificaErrori->horizontalHeader()->setStretchLastSection(true);
    verificaAnteprima = resultTable({}, "verificaAnteprima", verifica);
    auto *erroriLabel = new QLabel(QStringLiteral("&Righe che non si possono importare:"), verifica);
    erroriLabel->setBuddy(verificaErrori);
    auto *anteprimaLabel = new QLabel(QStringLiteral("Pri&me righe del file, divise nelle colonne dello schema:"), verifica);
    anteprimaLabel->setBuddy(verificaAnteprima);
    v->addWidget(verificaEsito);
    v->addWidget(erroriLabel);
    v->addWidget(verificaErrori, 3);
    v->addWidget(anteprimaLabel);
    v->addWidget(verificaAnteprima, 2);
    // Hidden until the first check: showReport shows it and enlarges the window, and outdateReport
    // does nothing while it is hidden.
    verifica->hide();
    body->addWidget(verifica, 1);
    frameLayout()->addLayout(body, 1);

    // the progress line across the bottom
    contatore = progressline::create(this);
    frameLayout()->addWidget(contatore);

    // Tab follows the form from top to bottom, then the commands, then the two result tables.
    setTabOrder(xAnnualita, xSchema);
    setTabOrder(xSchema, xFile);
    setTabOrder(xFile, bFile);
    setTabOrder(bFile, xEliminaTutto);
    setTabOrder(xEliminaTutto, bProcedi);
    setTabOrder(bProcedi, bVerifica);
    setTabOrder(bVerifica, bStop);
    setTabOrder(bStop, bChiudi);
    setTabOrder(bChiudi, verificaErrori);
    setTabOrder(verificaErrori, verificaAnteprima);

    // The schema list has two handlers: the first moves the dataset's row, the second blanks a
    // shown report. fillChoices blocks these signals while it refills, so a refill triggers
    // neither.
    connect(xAnnualita, &QComboBox::currentIndexChanged, this, &TdlgImportaConSchema::chooseYear);
    connect(xSchema, &QComboBox::currentIndexChanged, this, &TdlgImportaConSchema::chooseSchema);
    connect(xSchema, &QComboBox::currentIndexChanged, this,
            [this] { outdateReport(QStringLiteral("Lo schema scelto è cambiato dopo l'ultima verifica.")); });
    // Any change of the file's text outdates the report; the field is read-only, so the text
    // changes only from code such as the file chooser.
    connect(xFile, &QLineEdit::textChanged, this,
            [this] { outdateReport(QStringLiteral("Il file scelto è cambiato dopo l'ultima verifica.")); });
    connect(bFile, &QToolButton::clicked, this, &TdlgImportaConSchema::scegliFile);
    connect(bProcedi, &QPushButton::clicked, this, &TdlgImportaConSchema::procedi);
    connect(bVerifica, &QPushButton::clicked, this, &TdlgImportaConSchema::verificaFile);
    connect(bChiudi, &QPushButton::clicked, this, &QDialog::reject);

    // the years and schemas as the data module has them, again whenever its lists are re-read
    for (Dataset *ds : {dm_->IBttANNUALITA, dm_->IBttIMPORT}) {
        for (auto signal : {&Dataset::opened, &Dataset::rowsReset}) {
            // Queued, so the refill runs from the event loop after the dataset's signal has
            // returned; during a job it only sets choicesStale_, and setJobRunning(false) refills
            // then.
            connect(ds, signal, this, [this] {
                if (LongJob::isRunning(this))
                    choicesStale_ = true;   // after the job
                else
                    fillChoices();
            }, Qt::QueuedConnection);
        }
    }
    fillChoices();
    setMinimumWidth(560);
}

// Rebuilds both lists from their datasets, keeping the current choice by its key; a closed dataset
// leaves its list empty.
void TdlgImportaConSchema::fillChoices()
{
    choicesStale_ = false;
    auto fill = [](QComboBox *box, Dataset *ds, const char *key, const char *shown, bool byShown) {
        // Taken before clear(), which would otherwise lose it.
        const QVariant chosen = box->currentData();
        QList<QPair<QString, QVariant>> items;
        if (ds->isOpen()) {
            // Every row fetched, so recordCount counts them all and not only those loaded so far.
            ds->fetchAll();
            const int k = ds->fieldIndex(QString::fromLatin1(key));
            const int s = ds->fieldIndex(QString::fromLatin1(shown));
            for (int row = 0; row < ds->recordCount(); ++row)
                items.append({ds->value(row, s).toString(), ds->value(row, k)});
        }
        // A year text that is not a number sorts as 0; stable_sort keeps equal years in the order
        // the rows came.
        if (byShown)   // the years in their order, whatever order the rows came in
            std::stable_sort(items.begin(), items.end(),
                             [](const auto &a, const auto &b) { return a.first.toLongLong() < b.first.toLongLong(); });
        // With signals blocked, clear() and setCurrentIndex fire no currentIndexChanged, so the
        // refill neither moves the datasets nor outdates the report.
        const QSignalBlocker quiet(box);
        box->clear();
        for (const auto &item : std::as_const(items))
            box->addItem(item.first, item.second);
        // A choice gone from the rows gives findData -1; with nothing chosen before, the index is
        // -1 too. Either way the list shows no choice, and procedi and verificaFile refuse to run
        // until one is made.
        box->setCurrentIndex(chosen.isValid() ? box->findData(chosen) : -1);
    };
    // Read before the refill, only to decide below whether the datasets need moving to a choice
    // that survived it.
    const QVariant year = xAnnualita->currentData(), schema = xSchema->currentData();
    fill(xAnnualita, dm_->IBttANNUALITA, "ANNUALITA_ID", "ANNO", true);
    fill(xSchema, dm_->IBttIMPORT, "ID_SPEC_IMPORT", "NOME", false);
    // a choice that is still there stays the current row of its list
    if (year.isValid() && xAnnualita->currentIndex() >= 0)
        chooseYear(xAnnualita->currentIndex());
    if (schema.isValid() && xSchema->currentIndex() >= 0)
        chooseSchema(xSchema->currentIndex());
}

// Moves the years dataset to the chosen row, except for no choice, a closed dataset, a row being
// edited, or when that row is already current.
void TdlgImportaConSchema::chooseYear(int index)
{
    if (index < 0)
        return;
    Dataset *ds = dm_->IBttANNUALITA;
    const QVariant id = xAnnualita->itemData(index);
    if (ds->isOpen() && !ds->isEditing() && ds->value(QStringLiteral("ANNUALITA_ID")) != id)
        ds->locate(QStringLiteral("ANNUALITA_ID"), id);
}

void TdlgImportaConSchema::chooseSchema(int index)
{
    if (index < 0)
        return;
    Dataset *ds = dm_->IBttIMPORT;
    const QVariant id = xSchema->itemData(index);
    if (ds->isOpen() && !ds->isEditing() && ds->value(QStringLiteral("ID_SPEC_IMPORT")) != id)
        ds->locate(QStringLiteral("ID_SPEC_IMPORT"), id);
}

// Focus starts on the first control of the form.
void TdlgImportaConSchema::opening() { xAnnualita->setFocus(Qt::OtherFocusReason); }

// Chiudi, Esc and closing the window all end here, so none closes the dialog during a job.
void TdlgImportaConSchema::done(int result)
{
    if (LongJob::isRunning(this))
        return;   // the window stays until its job has ended
    CaptionDialog::done(result);
}

void TdlgImportaConSchema::scegliFile()
{
    if (LongJob::isRunning(this))
        return;
    progressline::chooseFile(dm_->desktop(), xFile);
}

// Only the file button and the three commands are switched; the focused widget is saved first,
// before disabling them moves focus.
void TdlgImportaConSchema::setJobRunning(bool running)
{
    if (running)
        focusBeforeJob_ = focusWidget();
    for (QWidget *w : std::initializer_list<QWidget *>{bFile, bProcedi, bVerifica, bChiudi})
        w->setEnabled(!running);
    if (running && bStop->isEnabled())
        bStop->setFocus(Qt::OtherFocusReason);   // not wherever Qt moves it from the buttons switched off
    if (!running) {
        // Focus goes back only to a widget still enabled and visible; otherwise it stays where the
        // job left it.
        if (focusBeforeJob_ && focusBeforeJob_->isEnabled() && focusBeforeJob_->isVisible())
            focusBeforeJob_->setFocus(Qt::OtherFocusReason);
        focusBeforeJob_ = nullptr;
        if (choicesStale_)
            fillChoices();
    }
}

// Runs the import for the chosen year, schema and file, after a commit of pending work and, for a
// delete-first run, a confirmation.
void TdlgImportaConSchema::procedi()
{
    if (LongJob::isRunning(this))
        return;   // one import at a time
    // Year and schema count as chosen by their shown text; an empty choice or no file does
    // nothing, without a message.
    if (xAnnualita->currentText().trimmed().isEmpty() || xSchema->currentText().trimmed().isEmpty() ||
        xFile->text().isEmpty())
        return;
    // The datasets' current rows are set to match the request before it runs.
    chooseYear(xAnnualita->currentIndex());
    chooseSchema(xSchema->currentIndex());
    importing::Request request;
    // The year goes as its key and its number; a year text that is not a number gives 0.
    request.year = {xAnnualita->currentData().toLongLong(), xAnnualita->currentText().trimmed().toInt()};
    request.schemaId = xSchema->currentData().toInt();
    request.file = xFile->text();
    request.deleteFirst = xEliminaTutto->isChecked();
    // Pending work is committed first; if that fails the warning is shown and no import starts.
    try {
        dm_->commit();
    } catch (const std::exception &e) {
        dm_->ShowWarning(errorText(e));
        return;
    }
    if (request.deleteFirst && !QFileInfo(request.file).isFile()) {
        // a file gone since it was chosen: no question, nothing deleted
        dm_->ShowWarning(QStringLiteral("File ") + request.file + QStringLiteral(" not trovato"));
        return;
    }
    // Any answer but Yes cancels, and nothing has been deleted yet.
    if (request.deleteFirst &&
        dm_->platformBox(QStringLiteral("Elimina tutto?"), QStringLiteral("Si è scelto di eliminare i dati presenti. Si conferma?"),
                         PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo, true) != Prompter::Answer::Yes)
        return;

    importing::Outcome outcome;
    bool escaped = false;
    // The line shows a count of 0 before the job starts, not an earlier run's text.
    contatore->setText(importing::progressText(0));
    contatore->show();
    {
        // The block scopes job and progress: both end before setJobRunning(false) runs. The
        // formatter ignores its second argument, the total, so only the count is shown.
        LongJob job(this, nullptr, aStop);
        setJobRunning(true);
        // the progress line in the place of a bar: the lines counted, the end not known
        LineProgress progress(job, contatore, [](qint64 count, qint64) { return importing::progressText(count); });
        try {
            outcome = importing::runImport(*dm_, request, &progress);
        } catch (const std::exception &e) {
            // the import answers for its own failures; should one escape all the same, nothing
            // of this import is kept, and the user is told
            escaped = true;
            outcome.kind = importing::Outcome::Kind::Failed;
            outcome.error = errorText(e);
            // The rollback below also takes back the deletion, so a delete-first run reports it as
            // undone.
            outcome.deletionUndone = request.deleteFirst;
            // Errors here are swallowed so that the warning below is still shown.
            try {
                dm_->quietRollback();
                if (dm_->IBttRUOLO->isOpen())
                    dm_->ReopenAtSameRow(dm_->IBttRUOLO, false);
            } catch (const std::exception &) {
            }
        }
    }
    setJobRunning(false);
    // a finished import takes the line away; one that failed or stopped leaves its last count
    const bool broken = outcome.kind == importing::Outcome::Kind::Failed ||
                        outcome.kind == importing::Outcome::Kind::Stopped;
    contatore->setVisible(broken);
    // Only an escaped failure is shown here; every other outcome has been reported by runImport.
    if (escaped)
        dm_->ShowWarning(importing::failureText(outcome));
    if (outcome.kind == importing::Outcome::Kind::Imported)
        outdateReport(QStringLiteral("Il file è stato importato dopo l'ultima verifica."));
}

// Keeps the panel visible but empties both tables; clearContents leaves the rows, so their count
// is set to 0 as well.
void TdlgImportaConSchema::outdateReport(const QString &why)
{
    if (!verifica->isVisible())
        return;
    verificaEsito->setText(why + QStringLiteral("\nPremere «Verifica file» per verificare di nuovo."));
    verificaErrori->clearContents();
    verificaErrori->setRowCount(0);
    verificaAnteprima->clearContents();
    verificaAnteprima->setRowCount(0);
}

// A check needs schema and file but no year; the texts are captured before the job so the report
// names what was checked.
void TdlgImportaConSchema::verificaFile()
{
    if (LongJob::isRunning(this))
        return;
    if (xSchema->currentText().trimmed().isEmpty() || xFile->text().isEmpty())
        return;
    chooseSchema(xSchema->currentIndex());
    const int schemaId = xSchema->currentData().toInt();
    const QString file = xFile->text(), schema = xSchema->currentText();
    importing::CheckReport report;
    contatore->setText(checkedText(0));
    contatore->show();
    {
        LongJob job(this, nullptr, aStop);
        setJobRunning(true);
        LineProgress progress(job, contatore, [](qint64 count, qint64) { return checkedText(count); });
        try {
            // MaxFaultsShown caps the listed faults and PreviewLines the preview rows; faultCount
            // still counts all of them.
            report = importing::checkFile(*dm_, schemaId, file, &progress, MaxFaultsShown, PreviewLines);
        } catch (const std::exception &e) {
            // The failure is shown in the panel, not in a warning box.
            report.kind = importing::Outcome::Kind::Failed;
            report.error = errorText(e);
        }
    }
    setJobRunning(false);
    // Unlike an import, a check always hides the line: the panel then holds the counts.
    contatore->hide();
    showReport(report, file, schema);
}

// For a check, Imported means that every line was read; Stopped gives the same counts for the
// lines read so far.
void TdlgImportaConSchema::showReport(const importing::CheckReport &report, const QString &file, const QString &schema)
{
    using Kind = importing::Outcome::Kind;
    QStringList lines;
    lines << QStringLiteral("File: %1").arg(file) << QStringLiteral("Schema: %1").arg(schema);
    switch (report.kind) {
    case Kind::SchemaNotFound:
        lines << QStringLiteral("Schema non trovato");
        break;
    case Kind::SchemaEmpty:
        lines << QStringLiteral("Lo schema selezionato è vuoto");
        break;
    case Kind::FileMissing:
        lines << QStringLiteral("File ") + file + QStringLiteral(" not trovato");
        break;
    case Kind::Failed:
        lines << QStringLiteral("Verifica non riuscita: %1").arg(report.error);
        break;
    case Kind::Stopped:
    case Kind::Imported: {
        if (report.kind == Kind::Stopped)
            lines << QStringLiteral("Verifica interrotta dall'utente: i numeri seguenti riguardano solo le righe lette.");
        QString faults = QStringLiteral("Righe con errori: %1").arg(report.faultCount);
        // The list is capped, so with, say, 250 faults and 100 listed the text adds "(sono
        // elencate le prime 100)".
        if (report.faultCount > report.faults.size())
            faults += QStringLiteral(" (sono elencate le prime %1)").arg(report.faults.size());
        lines << QStringLiteral("Righe importabili: %1").arg(report.wouldImport) << faults;
        // The verdict is given only for a check that read the whole file: any fault stops the
        // whole import, no matching line imports nothing.
        if (report.kind == Kind::Imported)
            lines << (report.faultCount > 0
                          ? QStringLiteral("Con questi errori l'importazione si interromperebbe e non verrebbe importato "
                                           "alcun record: correggere il file o lo schema.")
                      : report.wouldImport == 0
                          ? QStringLiteral("Nessun record verrebbe importato: il file è vuoto o nessuna sua riga "
                                           "corrisponde al filtro dello schema.")
                          : QStringLiteral("Nessun errore: il file si può importare."));
        break;
    }
    }
    verificaEsito->setText(lines.join(QLatin1Char('\n')));

    verificaErrori->clearContents();
    verificaErrori->setRowCount(int(report.faults.size()));
    for (int r = 0; r < report.faults.size(); ++r) {
        const importing::LineFault &f = report.faults[r];
        verificaErrori->setItem(r, 0, numberCell(f.line));
        // The column shows its caption with the raw column name as tooltip; a fault with no
        // column, such as one about the whole line, leaves the cell empty.
        QTableWidgetItem *column = cell(f.column.isEmpty() ? QString() : importing::columnCaption(f.column));
        if (!f.column.isEmpty())
            column->setToolTip(f.column);
        verificaErrori->setItem(r, 1, column);
        QTableWidgetItem *value = cell(f.value);
        if (f.value.trimmed().isEmpty()) {   // a blank would look like no value at all
            value->setText(f.value.isEmpty() ? QStringLiteral("(vuoto)") : QStringLiteral("(spazi)"));
            value->setForeground(QColor(0x80, 0x80, 0x80));
            QFont italic = value->font();
            italic.setItalic(true);
            value->setFont(italic);
        }
        verificaErrori->setItem(r, 2, value);
        verificaErrori->setItem(r, 3, cell(f.reason));
    }
    verificaErrori->resizeColumnsToContents();

    // clear() removes the headers too, unlike clearContents, because the columns change with the
    // schema: "Riga", then one per schema column.
    verificaAnteprima->clear();
    verificaAnteprima->setColumnCount(int(report.columns.size()) + 1);
    verificaAnteprima->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Riga")));
    for (int c = 0; c < report.columns.size(); ++c) {
        auto *header = new QTableWidgetItem(importing::columnCaption(report.columns[c]));
        header->setToolTip(report.columns[c]);
        verificaAnteprima->setHorizontalHeaderItem(c + 1, header);
    }
    verificaAnteprima->setRowCount(int(report.preview.size()));
    for (int r = 0; r < report.preview.size(); ++r) {
        // The file's line number when the report gives one, else the row's position counted from
        // 1.
        verificaAnteprima->setItem(r, 0, numberCell(r < report.previewLines.size() ? report.previewLines[r] : r + 1));
        const QStringList &values = report.preview[r];
        // Values beyond the schema's columns are dropped; a shorter row leaves its last cells
        // empty.
        for (int c = 0; c < values.size() && c < report.columns.size(); ++c)
            verificaAnteprima->setItem(r, c + 1, cell(values[c]));
    }
    verificaAnteprima->resizeColumnsToContents();

    // Only the first showing of the panel resizes the window; later checks keep the size the user
    // has.
    if (!verifica->isVisible()) {
        // Taken before show(), so the window is centred on where it stood.
        const QRect before = frameGeometry();
        verifica->show();
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            // larger, about the same middle, and whole on the screen
            const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
            // The size of the window's decoration: frame size less client size.
            const QSize frame = frameGeometry().size() - size();
            // At least 860 by 620, or the current size if larger, but no larger than the screen
            // less the decoration: with the 1024x768 fallback and a 16-pixel-wide frame the width
            // is at most 1008.
            const QSize wanted(std::min(std::max(width(), 860), screenArea.width() - frame.width()),
                               std::min(std::max(height(), 620), screenArea.height() - frame.height()));
            resize(wanted);
            // The new frame rectangle, centred on the old one, then pushed inside the screen;
            // right() and bottom() are the last pixel, hence the +1.
            QRect after(QPoint(0, 0), wanted + frame);
            after.moveCenter(before.center());
            after.moveLeft(std::max(screenArea.left(), std::min(after.left(), screenArea.right() + 1 - after.width())));
            after.moveTop(std::max(screenArea.top(), std::min(after.top(), screenArea.bottom() + 1 - after.height())));
            // move() places the frame's top-left corner, matching the frame rectangle computed
            // above.
            move(after.topLeft());
        }
    }
}
