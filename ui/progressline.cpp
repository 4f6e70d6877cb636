/*
 * Builds the parts of a window's progress line: a red-on-yellow counter label, a Stop action with
 * its button, and a file chooser button. LineProgress writes the counter through a text callback
 * and leaves each stop check to the LongJob it wraps. The Stop action is created disabled; LongJob
 * enables it while a job runs.
 */
#include "progressline.h"

#include "data/desktop.h"
#include "ui/longjob.h"

#include <QAction>
#include <QFileInfo>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QSizePolicy>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace progressline {

QLabel *create(QWidget *window, Width width)
{
    auto *line = new QLabel(window);
    line->setObjectName(QStringLiteral("contatore"));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    font.setPointSize(std::max(window->font().pointSize(), 10));
    line->setFont(font);
    line->setStyleSheet(QStringLiteral("QLabel#contatore { color: #ff0000; background-color: #ffffe1; "
                                       "border-top: 1px solid #c0c0a0; padding: 3px 12px; }"));
    // NeverWidens ignores the label's width hint, so long counter text cannot widen the window.
    // Retaining the size while hidden keeps the layout from moving as the line shows and hides.
    QSizePolicy keep = width == Width::NeverWidens ? QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed)
                                                   : line->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    line->setSizePolicy(keep);
    line->hide();
    return line;
}

QAction *createStopAction(QWidget *window)
{
    auto *stop = new QAction(window->style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("Stop"), window);
    stop->setObjectName(QStringLiteral("aStop"));
    stop->setToolTip(QStringLiteral("Stop (Esc)"));
    stop->setEnabled(false);   // only while a job runs
    return stop;
}

QToolButton *createStopButton(QAction *stop, QWidget *window)
{
    auto *button = new QToolButton(window);
    button->setObjectName(QStringLiteral("bStop"));
    button->setDefaultAction(stop);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

QToolButton *createFileButton(QWidget *window)
{
    auto *button = new QToolButton(window);
    button->setObjectName(QStringLiteral("bFile"));
    button->setText(QStringLiteral("..."));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    button->setToolTip(QStringLiteral("Scegli il file da importare (%1)")
                           .arg(button->shortcut().toString(QKeySequence::NativeText)));
    return button;
}

void chooseFile(Desktop *desktop, QLineEdit *file)
{
    const QString current = file->text();
    // The dialog opens in the current file's folder, or with no folder when the field is empty.
    // Cancelling leaves the text as it was. The cursor goes back to the start so the beginning of
    // a long path shows.
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString chosen = desktop->chooseOpenFile(QStringLiteral("File da importare"), folder, QString());
    if (!chosen.isEmpty())
        file->setText(chosen);
    file->setCursorPosition(0);
}

}  // namespace progressline

LineProgress::LineProgress(LongJob &job, QLabel *line, Text text, const QString &stoppingText)
    : job_(job), line_(line), text_(std::move(text)), stoppingText_(stoppingText)
{
}

void LineProgress::setMaximum(int max)
{
    max_ = max;
    // With no known maximum, the line shows text_(0, 0) at once. Otherwise it stays as it is until
    // the first setValue.
    if (max <= 0)
        line_->setText(text_(0, 0));
}

void LineProgress::setValue(int value) { line_->setText(text_(value, max_)); }

bool LineProgress::stopRequested()
{
    if (!job_.stopRequested())
        return false;
    // The stopping text is shown only when one was given (a null string means none), and only
    // once. repaint draws it at once, because the job may not return to the event loop before it
    // ends.
    if (!stoppingText_.isNull() && !stopping_) {
        stopping_ = true;
        line_->setText(stoppingText_);
        line_->repaint();
    }
    return true;
}
