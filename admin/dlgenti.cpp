/*
 * Edits the ENTI row in twelve line edits built from two tables of label, column and upper-case
 * flag, keyed by column in fields and kept in form order in order_. exec fits the fields to the
 * columns, fills them from the row's edit buffer and remembers those texts, so Esc can tell
 * whether anything was typed. Saving writes every field back into the buffer, but only while the
 * row is being edited, then runs the entity checks on the field texts and closes with OK only when
 * they report nothing.
 */
#include "dlgenti.h"
#include "ui/checknotice.h"

#include "core/entecheck.h"
#include "data/tdm.h"
#include "ui/fieldlimits.h"
#include "ui/uppercase.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TdlgEnti::TdlgEnti(QWidget *parent) : CaptionDialog(QStringLiteral("Dati dell'Ente"), EnterMovesOn, parent)
{
    setObjectName(QStringLiteral("dlgEnti"));
    QVBoxLayout *root = frameLayout();

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 10);
    auto *form = new QFormLayout;
    // One form row: the label shown, the ENTI column the field edits, and whether the field gets
    // the upper-case handling.
    struct Row {
        const char *label, *column;
        bool upper;
    };
    const Row rows[] = {
        {"Denominazione:", "ENTE_DENOMINAZIONE_1", false}, {"Città:", "ENTE_CITTA", false},
        {"Provincia:", "ENTE_PROVINCIA", false},           {"Prov. (sigla):", "ENTE_PROV", true},
        {"C.a.p.:", "ENTE_CAP", true},                      {"Codice Comune:", "ENTE_CODICE", true},
        {"Cod. Fisc:", "ENTE_CODICE_FISCALE", false},       {"Indirizzo:", "ENTE_INDIRIZZO", true},
    };
    // Each field goes into fields by column and into order_ by position; fields is a map that
    // iterates by column name, so only order_ knows which field comes first on the form.
    auto addField = [&](const Row &r) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(r.column));
        if (r.upper)
            uppercase::attach(e);
        // Only the fiscal code gets a wrapping cell, where the field stretches and the notice
        // keeps its own width; fields and order_ still hold the line edit itself, not the cell.
        if (qstrcmp(r.column, "ENTE_CODICE_FISCALE") == 0) {
            // the field with its check character's notice beside it
            auto *cell = new QWidget(this);
            auto *h = new QHBoxLayout(cell);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(e, 1);
            h->addWidget(attachCheckNotice(e, cell));
            // Labels are read as UTF-8 because some, such as "Città:", are not plain ASCII, while
            // column names are ASCII and read as Latin-1.
            form->addRow(QString::fromUtf8(r.label), cell);
        } else {
            form->addRow(QString::fromUtf8(r.label), e);
        }
        fields.insert(QString::fromLatin1(r.column), e);
        order_ << e;
    };
    for (const Row &r : rows)
        addField(r);
    form->addRow(new QLabel(QStringLiteral("<b>Contatti</b>"), this));
    const Row contacts[] = {
        {"Telefono:", "ENTE_TEL", true},
        {"Fax:", "ENTE_FAX", true},
        {"Indirizzo e-mail amministrazione", "ENTE_EMAIL", false},
        {"Indirizzo web aministrazione", "ENTE_URL_AMM", false},
    };
    for (const Row &r : contacts)
        addField(r);
    body->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bSalva = new QPushButton(QStringLiteral("Salva && Esci"), this);
    bAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    // With auto-default off, neither button becomes the default when it takes focus, so Enter is
    // not read as a click on Salva or Annulla.
    bSalva->setAutoDefault(false);
    bAnnulla->setAutoDefault(false);
    buttons->addWidget(bSalva);
    buttons->addWidget(bAnnulla);
    body->addLayout(buttons);
    root->addLayout(body);
    connect(bSalva, &QPushButton::clicked, this, &TdlgEnti::salvaEdEsci);
    connect(bAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 460);
}

int TdlgEnti::exec()
{
    limitToColumns();
    load();
    // order_ always holds twelve fields, eight plus four, so first() is the denomination field.
    order_.first()->setFocus();
    return CaptionDialog::exec();
}

void TdlgEnti::limitToColumns()
{
    ::limitToColumns(dm_, QStringLiteral("ENTI"), fields);
}

void TdlgEnti::load()
{
    // Cleared first so loaded_ holds exactly this load's texts; hasChanges compares against it,
    // and a column missing from loaded_ reads as an empty text.
    loaded_.clear();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        it.value()->setText(dm_->IBttEnti->value(it.key()).toString());
        loaded_.insert(it.key(), it.value()->text());
    }
}

bool TdlgEnti::hasChanges() const
{
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        if (it.value()->text() != loaded_.value(it.key()))
            return true;
    return false;
}

void TdlgEnti::keyPressEvent(QKeyEvent *e)
{
    // Nothing typed is lost to a stray Esc.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Unchanged fields close at once; changed ones close only on a Yes, and without a data
        // module the dialog stays open.
        if (!hasChanges() || (dm_ && dm_->platformBox(QStringLiteral("Avviso"), QStringLiteral("Si vuole uscire senza salvare?"),
                                                      PromptMessage::Icon::Question, PromptMessage::Buttons::YesNo,
                                                      true) == Prompter::Answer::Yes))
            reject();
        return;
    }
    CaptionDialog::keyPressEvent(e);
}

void TdlgEnti::flush()
{
    // Outside the edit state nothing is written, yet salvaEdEsci still goes on to check the field
    // texts.
    if (!dm_->IBttEnti->isEditing())
        return;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        dm_->IBttEnti->setValue(it.key(), it.value()->text());
}

void TdlgEnti::salvaEdEsci()
{
    flush();
    // The checks read the fields through this lookup, not the row, so they see what was typed; on
    // problems the dialog stays open with the texts already flushed into the buffer.
    const QString problems = entecheck::problems([this](const QString &c) { return QVariant(fields.value(c)->text()); });
    if (!problems.isEmpty()) {
        dm_->ShowWarning(entecheck::warning(problems));
        return;
    }
    accept();
}
