/*
 * Sets an override cursor for the guard's life, restored on destruction only when this guard set
 * it.
 */
#include "busycursor.h"

#include <QCursor>
#include <QGuiApplication>

BusyCursor::BusyCursor(Kind kind, bool active)
{
    // An inactive guard, or a run without a QGuiApplication, sets nothing.
    if (!active || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QGuiApplication::setOverrideCursor(QCursor(kind == Kind::DatabaseWait ? Qt::BusyCursor : Qt::WaitCursor));
    set_ = true;
}

BusyCursor::~BusyCursor()
{
    if (set_)
        QGuiApplication::restoreOverrideCursor();
}
