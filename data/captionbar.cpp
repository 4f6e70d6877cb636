/*
 * Builds a gradient caption strip with a bold title, an optional minimise button and a close
 * button, and lets the user drag its window by it. Close only emits closeRequested, so the owner
 * decides what closing means, while minimise calls the window's showMinimized directly. A drag
 * keeps the offset between the press point and the window's frame corner, so the window follows
 * the mouse without jumping.
 */
#include "captionbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

void showMaximised(QWidget *window)
{
    // The screen's available area, without its panels, is set first so the window fills it even
    // where showMaximized alone has no effect.
    if (QScreen *s = window->screen())
        window->setGeometry(s->availableGeometry());
    window->showMaximized();
    window->raise();
    window->activateWindow();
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
