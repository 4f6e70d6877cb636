#pragma once
// The toolbar caption that stands in for a dialog's title bar: a title, a close button (which
// counts as Cancel) and optionally a minimise button; the window is dragged by it.

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

class QDialog;

// Shows a window maximised, also where no window manager maximises it. A dialog shown here
// before its exec() is made application-modal first.
void showMaximised(QWidget *window);

// Runs a dialog modally over the window that opens it (by default the active one), and gives
// that window the keyboard back, with the focus where it was, when the dialog closes: with no
// window manager, or one that picks the window under the mouse, it would otherwise land on a
// window behind.
int execModal(QDialog *dialog, QWidget *opener = nullptr);
// What the data module's edit-in-dialog service runs: the dialog, modal over the active window.
inline std::function<int()> runModal(QDialog *dialog)
{
    return [dialog] { return execModal(dialog); };
}

class CaptionBar : public QWidget {
    Q_OBJECT
public:
    CaptionBar(const QString &title, QWidget *window, bool withMinimise = false);

    QLabel *title;
    QToolButton *closeButton;
    QToolButton *minimiseButton = nullptr;

signals:
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    QWidget *window_;
    QPoint dragFrom_;
};
