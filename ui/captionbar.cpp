#include "captionbar.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QWindow>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

void showMaximised(QWidget *window)
{
    // QDialog::exec() cannot make modal a window that is already visible: the windows behind
    // would keep taking keys. So a dialog about to run is modal before it is first shown.
    if (!window->isVisible() && qobject_cast<QDialog *>(window) && window->windowModality() == Qt::NonModal)
        window->setWindowModality(Qt::ApplicationModal);
    if (QScreen *s = window->screen())
        window->setGeometry(s->availableGeometry());
    window->showMaximized();
    window->raise();
    window->activateWindow();
}

namespace {
// The window a dialog opened from nowhere in particular goes back to: the active one, or, where
// no window manager has made any active, the topmost visible window of the program.
QWidget *currentWindow(QDialog *except)
{
    if (QWidget *w = QApplication::activeModalWidget(); w && w != except)
        return w;
    if (QWidget *w = QApplication::activeWindow(); w && w != except)
        return w;
    const QWidgetList all = QApplication::topLevelWidgets();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        QWidget *w = *it;
        if (w != except && w->isVisible() && !w->isMinimized() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            return w;
    }
    return nullptr;
}
}  // namespace

int execModal(QDialog *dialog, QWidget *opener)
{
    QPointer<QWidget> back = opener ? opener->window() : currentWindow(dialog);
    if (back == dialog)
        back = nullptr;
    // over the middle of its opener each time it opens, not where a window manager last put it
    if (back && !(dialog->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && back->isVisible()) {
        const QSize size = dialog->testAttribute(Qt::WA_Resized) ? dialog->size() : dialog->sizeHint();
        dialog->move(back->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
    QPointer<QWidget> focus = back ? back->focusWidget() : nullptr;
    if (back) {
        // stacked above its opener by a window manager, whoever its parent is
        dialog->createWinId();
        back->createWinId();
        if (QWindow *w = dialog->windowHandle())
            w->setTransientParent(back->windowHandle());
    }
    const int result = dialog->exec();
    if (back && back->isVisible()) {
        back->raise();
        back->activateWindow();
        if (focus && focus->window() == back && focus->isVisible() && focus->isEnabled())
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return result;
}

CaptionBar::CaptionBar(const QString &text, QWidget *window, bool withMinimise) : QWidget(window), window_(window)
{
    setObjectName(QStringLiteral("captionBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#captionBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dbe8f7, stop:1 #bfd3ec); "
        "border-bottom: 1px solid #8db2e3; }"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(8, 3, 3, 3);
    title = new QLabel(text, this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    l->addWidget(title, 1);
    if (withMinimise) {
        minimiseButton = new QToolButton(this);
        minimiseButton->setText(QStringLiteral("_"));
        minimiseButton->setToolTip(QStringLiteral("Riduci a icona"));
        minimiseButton->setFocusPolicy(Qt::NoFocus);
        l->addWidget(minimiseButton);
        connect(minimiseButton, &QToolButton::clicked, window, &QWidget::showMinimized);
    }
    closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setToolTip(QStringLiteral("Chiudi"));
    closeButton->setFocusPolicy(Qt::NoFocus);   // a title bar: the mouse's, never the keyboard's
    l->addWidget(closeButton);
    connect(closeButton, &QToolButton::clicked, this, &CaptionBar::closeRequested);
}

void CaptionBar::mousePressEvent(QMouseEvent *e)
{
    dragFrom_ = e->globalPosition().toPoint() - window_->frameGeometry().topLeft();
}

void CaptionBar::mouseMoveEvent(QMouseEvent *e)
{
    if (e->buttons() & Qt::LeftButton)
        window_->move(e->globalPosition().toPoint() - dragFrom_);
}
