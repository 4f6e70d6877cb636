/*
 * Builds the read-only "Dettaglio Immobile" dialog. The line edits are filled once, in the
 * constructor, from the current row of the data module's IBttUIU, so a later move of that dataset
 * does not change them. Three single-row-selection tables show the identifier, address and holder
 * datasets through a DatasetModel each. Callers reach the edits by UIU column through the public
 * fields map and the tables by their members or object names. "Chiudi" only accepts the dialog.
 */
#include "dlguiu.h"

#include "data/tdm.h"
#include "ui/datasetmodel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// One column of a detail table: the dataset field and its header caption. The field is read as
// Latin-1 and the caption as UTF-8, so captions such as "Località" keep their accents.
struct Column {
    const char *field;
    const char *caption;
};

// A table over ds that shows only the given fields, in the given order, each with its caption. It
// selects whole rows one at a time and allows no editing. The model is parented to the view, so it
// is deleted with it.
QTableView *detailGrid(QWidget *parent, Dataset *ds, const QList<Column> &columns, const QString &name)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setTabKeyNavigation(false);   // Tab leaves the grid
    auto *model = new DatasetModel(ds, view);
    QStringList fields;
    for (const Column &c : columns)
        fields << QString::fromLatin1(c.field);
    model->setColumns(fields);
    for (const Column &c : columns)
        model->setCaption(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
    view->setModel(model);
    return view;
}

// Puts body inside a group box captioned title, with narrow margins; the box, not body, is what
// the caller adds to its layout.
QWidget *titled(QWidget *parent, const QString &title, QWidget *body)
{
    auto *box = new QGroupBox(title, parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(body);
    return box;
}

}  // namespace

TdlgUIU::TdlgUIU(Tdm *dm, QWidget *parent) : CaptionDialog(QStringLiteral("Dettaglio Immobile"), NoOptions, parent), dm_(dm)
{
    setObjectName(QStringLiteral("dlgUIU"));
    QVBoxLayout *root = frameLayout();
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);

    Dataset *uiu = dm->IBttUIU;
    // Makes one read-only edit for a UIU column and registers it in fields under that column. With
    // IBttUIU closed, the edit shows the display text of a null value rather than reading from a
    // closed dataset.
    auto field = [&](const char *column) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(column));
        e->setReadOnly(true);
        const QVariant v = uiu->isOpen() ? uiu->value(QString::fromLatin1(column)) : QVariant();
        e->setText(DatasetModel::displayText(v));
        // Scrolls back to the start, so a value wider than the edit shows its beginning rather
        // than its end.
        e->setCursorPosition(0);
        fields.insert(QString::fromLatin1(column), e);
        return e;
    };
    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Identificativo immobile:"), this), 0, 0);
    top->addWidget(field("ID_IMMOBILE"), 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Cat."), this), 0, 2);
    top->addWidget(field("CATEGORIA"), 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Lotto:"), this), 1, 0);
    top->addWidget(field("LOTTO"), 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Edificio:"), this), 1, 2);
    top->addWidget(field("EDIFICIO"), 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Scala:"), this), 1, 4);
    top->addWidget(field("SCALA"), 1, 5);
    body->addLayout(top);

    auto *groups = new QHBoxLayout;
    auto *interni = new QGroupBox(QStringLiteral("Interni"), this);
    auto *hi = new QHBoxLayout(interni);
    hi->addWidget(field("INTERNO1"));
    hi->addWidget(field("INTERNO2"));
    // Interni gets stretch 1 and Piani stretch 2, so Piani takes twice the spare width for its
    // four edits against two.
    groups->addWidget(interni, 1);
    auto *piani = new QGroupBox(QStringLiteral("Piani"), this);
    auto *hp = new QHBoxLayout(piani);
    for (const char *c : {"PIANO1", "PIANO2", "PIANO3", "PIANO4"})
        hp->addWidget(field(c));
    groups->addWidget(piani, 2);
    body->addLayout(groups);

    auto *bottom = new QGridLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Superficie:"), this), 0, 0);
    bottom->addWidget(field("SUPERFICIE"), 0, 1);
    bottom->addWidget(new QLabel(QStringLiteral("Data inserimento:"), this), 0, 2);
    bottom->addWidget(field("DATA_INS"), 0, 3);
    body->addLayout(bottom);

    gridIdentificativi = detailGrid(this, dm->IBttIDENTIF,
                                    {{"SEZIONE", "Sez."}, {"FOGLIO", "Foglio"}, {"PARTICELLA", "Part."},
                                     {"DENOMINATORE", "Denom."}, {"SUBALTERNO", "Sub."}, {"EDIFICIALITA", "Edif."}},
                                    QStringLiteral("gridIdentificativi"));
    // Each of the three table boxes has stretch 1, so they share the spare height equally while
    // the edit rows above keep their natural height.
    body->addWidget(titled(this, QStringLiteral("Identificativi catastali"), gridIdentificativi), 1);
    gridIndirizzi = detailGrid(this, dm->IBttINDIRIZZI,
                               {{"TOPONIMO", "Top."}, {"DENOMINAZIONE", "Denominazione"}, {"LOCALITA", "Località"},
                                {"CAP", "CAP"}, {"CIVICO1", "Civ.1"}, {"CIVICO2", "Civ.2"}, {"CIVICO3", "Civ.3"},
                                {"KM", "Km"}},
                               QStringLiteral("gridIndirizzi"));
    body->addWidget(titled(this, QStringLiteral("Indirizzi dell'immobile"), gridIndirizzi), 1);
    gridIntestati = detailGrid(this, dm->IBttINTESTATI,
                               {{"COGNOME", "Cognome"}, {"NOME", "Nome"}, {"SESSO", "Sesso"}, {"DNASCITA", "Nato il"},
                                {"DENOMINAZIONE", "Rag. Sociale"}, {"COD_FISCALE", "Cod. Fisc."}},
                               QStringLiteral("gridIntestati"));
    body->addWidget(titled(this, QStringLiteral("Intestati"), gridIntestati), 1);
    root->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 8);
    buttons->addStretch();
    bChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    // Chiudi does not become the default button when it takes focus.
    bChiudi->setAutoDefault(false);
    buttons->addWidget(bChiudi);
    root->addLayout(buttons);
    connect(bChiudi, &QPushButton::clicked, this, &QDialog::accept);
    resize(760, 640);
}

// Focus starts on Chiudi rather than on the first read-only edit.
void TdlgUIU::opening() { bChiudi->setFocus(); }
