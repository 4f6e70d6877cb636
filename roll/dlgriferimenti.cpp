/*
 * Lists the rows of dm->QRiferimenti (section, sheet, parcel, subalterno, denominator) through a
 * DatasetModel, and keeps the dataset's cursor on the grid's current row. Confirming by the
 * button, a double-click or Enter puts the cursor on the chosen row and accepts the dialog. On a
 * closed or empty dataset, confirming does nothing and the dialog stays open.
 */
#include "dlgriferimenti.h"

#include "data/tdm.h"
#include "ui/datasetmodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TdlgRiferimenti::TdlgRiferimenti(Tdm *dm, QWidget *parent)
    : CaptionDialog(QStringLiteral("Riferimenti trovati"), NoOptions, parent), dm_(dm)
{
    setObjectName(QStringLiteral("dlgRiferimenti"));
    QVBoxLayout *root = frameLayout();
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("gridRiferimenti"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->installEventFilter(this);
    model_ = new DatasetModel(dm->QRiferimenti, this);
    model_->setColumns({QStringLiteral("SEZIONE"), QStringLiteral("FOGLIO"), QStringLiteral("PARTICELLA"),
                        QStringLiteral("SUBALTERNO"), QStringLiteral("DENOMINATORE")});
    model_->setCaption(QStringLiteral("SEZIONE"), QStringLiteral("Sez."));
    model_->setCaption(QStringLiteral("FOGLIO"), QStringLiteral("Foglio"));
    model_->setCaption(QStringLiteral("PARTICELLA"), QStringLiteral("Part."));
    model_->setCaption(QStringLiteral("SUBALTERNO"), QStringLiteral("Sub."));
    model_->setCaption(QStringLiteral("DENOMINATORE"), QStringLiteral("Denom."));
    grid->setModel(model_);
    // The dataset follows the grid only while it is open; a move on a closed dataset is skipped.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (current.isValid() && dm_->QRiferimenti->isOpen())
            dm_->QRiferimenti->moveTo(current.row());
    });
    connect(grid, &QTableView::doubleClicked, this, &TdlgRiferimenti::conferma);
    root->addWidget(grid, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 8);
    buttons->addStretch();
    bConferma = new QPushButton(QStringLiteral("Conferma"), this);
    // The button is not made default when it gets focus; Enter on the grid is handled by
    // eventFilter instead.
    bConferma->setAutoDefault(false);
    buttons->addWidget(bConferma);
    root->addLayout(buttons);
    connect(bConferma, &QPushButton::clicked, this, &TdlgRiferimenti::conferma);
    resize(460, 300);
}

void TdlgRiferimenti::opening()
{
    grid->setFocus();
    // The first row shown is the dataset's current one; qMax turns a negative index such as -1
    // into row 0.
    if (model_->rowCount() > 0 && !grid->currentIndex().isValid())
        grid->setCurrentIndex(model_->index(qMax(0, dm_->QRiferimenti->currentIndex()), 0));
}

void TdlgRiferimenti::conferma()
{
    Dataset *r = dm_->QRiferimenti;
    if (!r->isOpen() || r->isEmpty())
        return;
    const QModelIndex current = grid->currentIndex();
    // With no current grid row, the first row is the one chosen.
    r->moveTo(current.isValid() ? current.row() : 0);
    accept();
}

bool TdlgRiferimenti::eventFilter(QObject *watched, QEvent *e)
{
    // Enter on the list confirms the row it stands on.
    if (watched == grid && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            conferma();
            return true;
        }
    }
    return CaptionDialog::eventFilter(watched, e);
}
