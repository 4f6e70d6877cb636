#pragma once
// How long work reports its progress and hears a stop request: a window's progress bar, a
// test or the command line can each stand behind it.

#include <QPointer>
#include <QProgressBar>

class Progress {
public:
    virtual ~Progress() = default;
    virtual void setMaximum(int max) = 0;
    virtual void setValue(int value) = 0;
    virtual void reset() = 0;
    // Lets the user interface process pending events; answers true when a stop was asked for.
    virtual bool stopRequested() = 0;
};

// A progress bar in a window; "Stop" is read from a flag the window sets.
class ProgressBarProgress : public Progress {
public:
    ProgressBarProgress(QProgressBar *bar, const bool *stopFlag = nullptr) : bar_(bar), stop_(stopFlag) {}
    void setMaximum(int max) override;
    void setValue(int value) override;
    void reset() override;
    bool stopRequested() override;

private:
    QPointer<QProgressBar> bar_;
    const bool *stop_;
};
