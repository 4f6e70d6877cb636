/*
 * Shows the log of a schema upgrade in a read-only, unwrapped text area with a fixed-pitch font.
 * The upgrade runs once, queued on the first window activation; runUpgrade sends each log line
 * into the text area and keeps events flowing between steps, with "Chiudi" disabled until it
 * returns. Closing accepts only when a run took place and its error word is zero; otherwise it
 * rejects.
 */
#include "dlgdbupgrade.h"

#include "data/schemaupgrade.h"
#include "data/tdm.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TdlgDBUpgrade::TdlgDBUpgrade(QWidget *parent)
    : CaptionDialog(QStringLiteral("Esito aggiornamento Database"), NoOptions, parent)
{
    setObjectName(QStringLiteral("dlgDBUpgrade"));
    QVBoxLayout *root = frameLayout();
    root->setSpacing(0);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    // Where the named family is not installed, the system's fixed font is used, so the columns of
    // the log still line up.
    if (!QFontDatabase::hasFamily(mono.family())) {
        mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setFixedPitch(true);
    }
    log->setFont(mono);
    body->addWidget(log);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    buttons->addWidget(bChiudi);
    body->addLayout(buttons);
    root->addLayout(body);
    connect(bChiudi, &QPushButton::clicked, this, &TdlgDBUpgrade::chiudi);
    resize(560, 420);
}

bool TdlgDBUpgrade::event(QEvent *e)
{
    // The run starts by itself the first time the dialog becomes active, once it has painted.
    if (e->type() == QEvent::WindowActivate && !ran_ && !running_)
        QTimer::singleShot(0, this, &TdlgDBUpgrade::runUpgrade);
    return CaptionDialog::event(e);
}

void TdlgDBUpgrade::runUpgrade()
{
    // Without a data module nothing runs and ran_ stays false, so "Chiudi" then rejects.
    if (ran_ || running_ || !dm_)
        return;
    running_ = true;
    bChiudi->setEnabled(false);
    log->clear();
    // Lets the cleared log and the disabled button paint before the upgrade blocks the event loop.
    QCoreApplication::processEvents();
    SchemaUpgrade upgrade(dm_, [this](const QString &line) { log->appendPlainText(line); });
    // The upgrade calls repaint between its steps, so new log lines appear while it works instead
    // of all at the end.
    upgrade.repaint = [] { QCoreApplication::processEvents(); };
    errorWord_ = upgrade.run();
    running_ = false;
    ran_ = true;
    bChiudi->setEnabled(true);
    bChiudi->setDefault(true);
    bChiudi->setFocus();
}

QStringList TdlgDBUpgrade::logLines() const { return log->toPlainText().split(QLatin1Char('\n')); }

void TdlgDBUpgrade::chiudi()
{
    if (ran_ && errorWord_ == 0)
        accept();
    else
        reject();
}
