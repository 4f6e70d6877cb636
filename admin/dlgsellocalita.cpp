/*
 * Shows the data module's COMUNI query in a read-only grid and keeps the grid's current row and
 * the query's current record in step in both directions. Typing on the grid runs an incremental,
 * case-insensitive prefix search on COMUNE that moves the query and scrolls the match to the
 * middle; a pause of more than 1.5 seconds starts a new search. setDataModule must come before
 * exec, since exec and the search use the model and the query it sets. Return, Enter, a
 * double-click or Seleziona accept and Esc or Annulla reject, and the caller reads the chosen
 * record from the query.
 */
#include "dlgsellocalita.h"

#include "ui/datasetmodel.h"
#include "data/tdm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TdlgSelLocalita::TdlgSelLocalita(QWidget *parent) : CaptionDialog(QStringLiteral("Comuni d'Italia"), NoOptions, parent)
{
    setObjectName(QStringLiteral("dlgSelLocalita"));
    QVBoxLayout *root = frameLayout();
    auto *band = new QLabel(QStringLiteral("Digitare le lettere iniziali del comune e attendere la selezione in giallo"), this);
    band->setObjectName(QStringLiteral("bandCaption"));
    band->setAlignment(Qt::AlignCenter);
    band->setStyleSheet(QStringLiteral("background: #dbe8f7; border: 1px solid #8db2e3; padding: 3px;"));
    root->addWidget(band);
    grid = new QTableView(this);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    // The yellow selection is the highlight the band above tells the user to wait for.
    grid->setStyleSheet(QStringLiteral("QTableView { selection-background-color: #ffff66; selection-color: black; }"));
    // The grid's key presses pass through eventFilter first, which handles the search and Return,
    // Enter and Esc.
    grid->installEventFilter(this);
    root->addWidget(grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 8);
    buttons->addStretch();
    bSeleziona = new QPushButton(QStringLiteral("Seleziona"), this);
    bAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    bSeleziona->setAutoDefault(false);
    bAnnulla->setAutoDefault(false);
    buttons->addWidget(bSeleziona);
    buttons->addWidget(bAnnulla);
    root->addLayout(buttons);
    connect(bSeleziona, &QPushButton::clicked, this, &QDialog::accept);
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid, &QTableView::doubleClicked, this, &QDialog::accept);
    resize(460, 520);
}

void TdlgSelLocalita::setDataModule(Tdm *dm)
{
    dm_ = dm;
    model_ = new DatasetModel(dm->IBqrComuni, this);
    model_->setColumns({QStringLiteral("COMUNE"), QStringLiteral("PROV"), QStringLiteral("CODICE")});
    model_->setCaption(QStringLiteral("COMUNE"), QStringLiteral("Comune"));
    model_->setCaption(QStringLiteral("PROV"), QStringLiteral("Prov."));
    model_->setCaption(QStringLiteral("CODICE"), QStringLiteral("Codice"));
    // setModel replaces the selection model, so the row-change connection below is made only after
    // it.
    grid->setModel(model_);
    grid->setColumnWidth(0, 280);
    grid->setColumnWidth(1, 50);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Moving in the grid moves the query, but only while the query is open.
                if (current.isValid() && dm_->IBqrComuni->isOpen())
                    dm_->IBqrComuni->moveTo(current.row());
            });
}

void TdlgSelLocalita::position(Tdm *dm, const QString &keyField, const QString &value)
{
    Dataset *comuni = dm->IBqrComuni;
    if (!comuni->isOpen())
        comuni->open();
    const int col = comuni->fieldIndex(keyField);
    int row = 0;
    // With an empty value or a field the query lacks, the query goes to its first row; otherwise,
    // with value "ro", it stops at the first row whose field begins with RO, Ro or ro.
    if (!value.isEmpty() && col >= 0) {
        for (int i = 0; i < comuni->recordCount(); ++i) {
            if (comuni->value(i, col).toString().startsWith(value, Qt::CaseInsensitive)) {
                row = i;
                break;
            }
        }
    }
    comuni->moveTo(row);
}

void TdlgSelLocalita::syncFromDataset()
{
    const int row = dm_->IBqrComuni->currentIndex();
    // -1 means there is no current record, and the grid is left as it is.
    if (row < 0)
        return;
    const QModelIndex idx = model_->index(row, 0);
    // Setting the current index fires currentRowChanged, which moves the query to the row it is
    // already on.
    grid->setCurrentIndex(idx);
    grid->selectRow(row);
    grid->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

int TdlgSelLocalita::exec()
{
    // Each showing starts a fresh search; pending letters are used once and then cleared, so a
    // later showing does not repeat them.
    typed_.clear();
    syncFromDataset();
    if (!pending_.isEmpty()) {
        const QString letters = pending_;
        pending_.clear();
        typeLetters(letters);
    }
    grid->setFocus();
    return CaptionDialog::exec();
}

void TdlgSelLocalita::typeLetters(const QString &letters)
{
    // The whole prefix typed so far is searched from the first record on each key: "ro" then "m"
    // looks for "rom". When nothing matches, the position stays where it was but typed_ keeps the
    // letters.
    typed_ += letters;
    Dataset *comuni = dm_->IBqrComuni;
    const int col = comuni->fieldIndex(QStringLiteral("COMUNE"));
    for (int i = 0; i < comuni->recordCount(); ++i) {
        if (comuni->value(i, col).toString().startsWith(typed_, Qt::CaseInsensitive)) {
            comuni->moveTo(i);
            syncFromDataset();
            return;
        }
    }
}

bool TdlgSelLocalita::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == grid && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        // Backspace drops the last letter and searches the shorter prefix from scratch; going from
        // one letter to none searches the empty prefix, which matches the first record.
        if (k->key() == Qt::Key_Backspace && !typed_.isEmpty()) {
            typed_.chop(1);
            const QString again = typed_;
            typed_.clear();
            typeLetters(again);
            return true;
        }
        const QString text = k->text();
        // Keys without printable text, such as the arrows, fall through to the base filter and
        // then reach the grid.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            // a pause starts a new search
            if (!lastKey_.isValid() || lastKey_.elapsed() > 1500)
                typed_.clear();
            // Restarted after the check, so the 1500 ms run from the previous letter; before the
            // first letter the timer is invalid, so that letter always starts a new search.
            lastKey_.restart();
            typeLetters(text);
            return true;
        }
    }
    return CaptionDialog::eventFilter(watched, e);
}
