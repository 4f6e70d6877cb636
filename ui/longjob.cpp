#include "longjob.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QSet>
#include <QWidget>

namespace {

// The program is ending (a stop signal): every job, running or to come, is stopped.
bool ending = false;

QList<const QWidget *> &runningWindows()
{
    static QList<const QWidget *> windows;
    return windows;
}

// What a person does to a window: these are refused while a job runs.
bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool isMouseButton(QEvent::Type t)
{
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick;
}

}  // namespace

LongJob::LongJob(QWidget *window, QProgressBar *bar, QAction *stop) : window_(window), bar_(bar), stop_(stop)
{
    if (window_) {
        runningWindows() << window_.data();
        // every action of the window but "Stop", whether owned by the window or only shown in it
        QSet<QAction *> actions;
        for (QAction *a : window_->findChildren<QAction *>())
            actions.insert(a);
        for (QAction *a : window_->actions())
            actions.insert(a);
        for (QWidget *w : window_->findChildren<QWidget *>())
            for (QAction *a : w->actions())
                actions.insert(a);
        for (QAction *a : std::as_const(actions)) {
            if (a != stop_ && a->isEnabled()) {
                a->setEnabled(false);
                disabled_ << a;
            }
        }
    }
    if (stop_) {
        stopWasEnabled_ = stop_->isEnabled();
        stop_->setEnabled(true);
        connect(stop_, &QAction::triggered, this, &LongJob::requestStop);
    }
    if (qApp)
        qApp->installEventFilter(this);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        cursorSet_ = true;
    }
}

LongJob::~LongJob()
{
    if (qApp)
        qApp->removeEventFilter(this);
    for (const QPointer<QAction> &a : std::as_const(disabled_))
        if (a)
            a->setEnabled(true);
    if (stop_) {
        disconnect(stop_, nullptr, this, nullptr);
        stop_->setEnabled(stopWasEnabled_);
    }
    if (bar_)
        bar_->reset();
    for (int i = 0; i < dialogsOver_.size(); ++i)
        QGuiApplication::restoreOverrideCursor();
    if (cursorSet_)
        QGuiApplication::restoreOverrideCursor();
    runningWindows().removeOne(window_.data());
}

bool LongJob::isRunning(const QWidget *window) { return window && runningWindows().contains(window); }

void LongJob::setMaximum(int max)
{
    if (bar_) {
        bar_->setMaximum(std::max(max, 1));
        bar_->setValue(0);
    }
}

void LongJob::setValue(int value)
{
    if (bar_)
        bar_->setValue(value);
}

void LongJob::reset()
{
    if (bar_)
        bar_->reset();
}

bool LongJob::stopRequested()
{
    // often enough for the bar to move and "Stop" to be seen, not so often that it slows the job
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= 40) {
        QCoreApplication::processEvents();
        sinceEvents_.start();
    }
    return stopped_ || ending;
}

void LongJob::requestStop() { stopped_ = true; }

void LongJob::stopAll() { ending = true; }

bool LongJob::belongsToWindow(QObject *o) const
{
    // a widget of the window, or an action or shortcut owned by one
    for (QObject *p = o; p; p = p->parent()) {
        if (p->isWidgetType())
            return static_cast<QWidget *>(p)->window() == window_;
    }
    return false;
}

bool LongJob::isStopControl(QObject *o) const
{
    return stop_ && (o == stop_ || stop_->associatedObjects().contains(o));
}

bool LongJob::eventFilter(QObject *watched, QEvent *e)
{
    // a message box the job shows has the normal cursor, not the job's hourglass
    if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && watched != window_ && cursorSet_ &&
        qobject_cast<QDialog *>(watched) && static_cast<QWidget *>(watched)->isWindow()) {
        if (e->type() == QEvent::Show && !dialogsOver_.contains(watched)) {
            dialogsOver_ << watched;
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        } else if (e->type() == QEvent::Hide && dialogsOver_.removeOne(watched)) {
            QGuiApplication::restoreOverrideCursor();
        }
        return false;
    }
    if (!window_)
        return false;
    if (watched == window_ && e->type() == QEvent::Close) {
        e->ignore();   // an accepted close event would let the window go
        return true;
    }
    if (!isInput(e->type()) || !belongsToWindow(watched))
        return false;
    if (isStopControl(watched) && (isMouseButton(e->type()) || e->type() == QEvent::Shortcut))
        return false;
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape && stop_ &&
        stop_->isEnabled())
        stop_->trigger();   // the keyboard's way to "Stop"
    e->accept();   // taken here: no parent widget gets it either
    return true;
}
