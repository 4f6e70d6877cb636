/*
 * Forwards progress to a QProgressBar held through a QPointer, so every call does nothing once the
 * bar is destroyed.
 */
#include "progress.h"

#include <QCoreApplication>

void ProgressBarProgress::setMaximum(int max)
{
    if (bar_) {
        // Qt shows a range of 0 to 0 as a busy indicator, so setMaximum(0) becomes 1, and the
        // value restarts at 0.
        bar_->setMaximum(std::max(max, 1));
        bar_->setValue(0);
    }
}

void ProgressBarProgress::setValue(int value)
{
    if (bar_)
        bar_->setValue(value);
}

void ProgressBarProgress::reset()
{
    if (bar_)
        bar_->reset();
}

bool ProgressBarProgress::stopRequested()
{
    // Pending events are processed so a Stop click can set the flag first; with no flag, a stop is
    // never reported.
    QCoreApplication::processEvents();
    return stop_ && *stop_;
}
