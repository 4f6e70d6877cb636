#pragma once
// How long work reports its progress and hears a stop request: a window's progress bar, a
// test or the command line can each stand behind it. Stop lives here and nowhere else.

class Progress {
public:
    virtual ~Progress() = default;
    virtual void setMaximum(int max) = 0;
    virtual void setValue(int value) = 0;
    virtual void reset() = 0;
    // Lets the user interface process pending events; answers true when a stop was asked for.
    virtual bool stopRequested() = 0;
};
