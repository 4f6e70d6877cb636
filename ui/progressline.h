#pragma once
// The commands and the progress line of a window that runs a long job on a file (the imports):
// the small button that chooses the file, "Stop", and the line across the bottom that counts
// in the place of a bar, with the Progress that writes into it.

#include "core/progress.h"

#include <QString>

#include <functional>

class Desktop;
class LongJob;
class QAction;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace progressline {

// How the line takes its width.
enum class Width {
    FollowsText,   // as wide as its text asks
    NeverWidens,   // a long count never widens the window
};

// The line "contatore": bold red typewriter letters on light yellow, hidden until a job shows
// it; its place is kept while it is hidden.
QLabel *create(QWidget *window, Width width = Width::FollowsText);

// "Stop" (Esc) of the window's long job, off until a job runs ("aStop"), and its button with the
// text beside the icon ("bStop").
QAction *createStopAction(QWidget *window);
QToolButton *createStopButton(QAction *stop, QWidget *window);

// The small "..." button (Ctrl+O) beside a file name ("bFile").
QToolButton *createFileButton(QWidget *window);
// The chooser opened in the folder of the file named in `file`; the file chosen, if any, into
// it, shown from its start.
void chooseFile(Desktop *desktop, QLineEdit *file);

}  // namespace progressline

// The progress of a window's long job on its line; Stop is the job's.
class LineProgress : public Progress {
public:
    // The line's text at a value; maximum: the last one set, 0 while the end is not known.
    using Text = std::function<QString(qint64 value, qint64 maximum)>;

    // stoppingText: shown at once when a stop is heard (the undoing of a large run takes a moment:
    // the user sees that the stop was taken); null: the line keeps its last count.
    LineProgress(LongJob &job, QLabel *line, Text text, const QString &stoppingText = QString());

    // A maximum of 0 (the end not known yet, e.g. while the lines are counted) starts the line
    // again at text(0, 0); a known one shows with the next value.
    void setMaximum(int max) override;
    void setValue(int value) override;
    void reset() override {}
    bool stopRequested() override;

private:
    LongJob &job_;
    QLabel *line_;
    Text text_;
    QString stoppingText_;
    qint64 max_ = 0;
    bool stopping_ = false;
};
