#pragma once
// The toolbar caption that stands in for a dialog's title bar: a title, a close button (which
// counts as Cancel) and optionally a minimise button; the window is dragged by it.

#include <QWidget>

class QLabel;
class QToolButton;

// Shows a window maximised, also where no window manager maximises it.
void showMaximised(QWidget *window);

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
