#include "captiondialog.h"

#include "captionbar.h"

#include <QAbstractSpinBox>
#include <QAbstractButton>
#include <QPushButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The controls where Enter moves on: those a value is typed or chosen in. A line edit inside a
// drop-down or a spin box is part of it and gets its keys through it.
bool isInputField(const QObject *o)
{
    if (qobject_cast<const QComboBox *>(o) || qobject_cast<const QAbstractSpinBox *>(o))
        return true;
    auto *edit = qobject_cast<const QLineEdit *>(o);
    if (!edit)
        return false;
    const QWidget *parent = edit->parentWidget();
    return !qobject_cast<const QComboBox *>(parent) && !qobject_cast<const QAbstractSpinBox *>(parent);
}

}  // namespace

CaptionDialog::CaptionDialog(const QString &caption, Options options, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), options_(options)
{
    setWindowTitle(caption);
    frame_ = new QVBoxLayout(this);
    frame_->setContentsMargins(1, 1, 1, 1);
    captionBar_ = new CaptionBar(caption, this, options.testFlag(WithMinimise));
    connect(captionBar_, &CaptionBar::closeRequested, this, [this] {
        if (closeBoxMayCancel())
            reject();
    });
    frame_->addWidget(captionBar_);
}

int CaptionDialog::exec()
{
    if (options_.testFlag(OpensMaximised))
        showMaximised(this);
    opening();
    return QDialog::exec();
}

void CaptionDialog::showEvent(QShowEvent *e)
{
    // at every showing: the fields a dialog has added since are covered too
    if (options_.testFlag(EnterMovesOn))
        watchInputFields();
    QDialog::showEvent(e);
}

void CaptionDialog::watchInputFields()
{
    for (QWidget *w : findChildren<QWidget *>())
        if (w->window() == this && isInputField(w))   // not the fields of a dialog it owns
            w->installEventFilter(this);   // installed once however often it is called
}

void CaptionDialog::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        auto *button = qobject_cast<QAbstractButton *>(focusWidget());
        auto *push = qobject_cast<QPushButton *>(button);
        // a default button answers Enter by itself; any other focused button is pressed here
        if (button && button->isEnabled() && button->isVisible() && !(push && (push->isDefault() || push->autoDefault()))) {
            button->animateClick();
            e->accept();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

bool CaptionDialog::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && options_.testFlag(EnterMovesOn) && isInputField(watched) &&
        isAncestorOf(static_cast<QWidget *>(watched))) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
