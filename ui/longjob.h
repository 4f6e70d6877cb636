#pragma once
// A long job in a window (the copy of a year, the supply file, and every later long job): while
// it runs only its "Stop" acts. Every other command of the window is refused: the window's
// actions are disabled, the input aimed at the window is eaten (Esc asks for the stop), and the
// window cannot be closed. The hourglass shows; the job reports through the Progress interface
// on the window's bar and hears "Stop" there. When the object goes, on every way out, the
// window, its actions, "Stop", the bar and the cursor are as they were before. A message box the
// job shows has the normal cursor while it is up.
//
//     {
//         LongJob job(window, progressBar, stopAction);
//         outcome = work(&job);
//     }
//     show the outcome, with the normal cursor back

#include "core/progress.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QProgressBar;
class QWidget;

class LongJob : public QObject, public Progress {
    Q_OBJECT
public:
    LongJob(QWidget *window, QProgressBar *bar, QAction *stop);
    ~LongJob() override;
    LongJob(const LongJob &) = delete;
    LongJob &operator=(const LongJob &) = delete;

    // Progress: the bar; stopRequested() lets pending events through (no more often than a few
    // times a second) and answers whether "Stop" has been pressed since the job began.
    void setMaximum(int max) override;
    void setValue(int value) override;
    void reset() override;
    bool stopRequested() override;

    // A long job is running in this window.
    static bool isRunning(const QWidget *window);
    // The program ends: every job hears Stop at its next checkpoint, and so does any job after.
    static void stopAll();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool belongsToWindow(QObject *o) const;
    bool isStopControl(QObject *o) const;
    void requestStop();

    QPointer<QWidget> window_;
    QPointer<QProgressBar> bar_;
    QPointer<QAction> stop_;
    bool stopWasEnabled_ = false;
    bool stopped_ = false;
    bool cursorSet_ = false;
    QList<QPointer<QAction>> disabled_;   // the window's actions this job switched off
    QList<QObject *> dialogsOver_;        // message boxes shown during the job, with the arrow
    QElapsedTimer sinceEvents_;
};
