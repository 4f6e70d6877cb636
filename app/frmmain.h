#pragma once
// The main window, from which every function is opened. Shown modally over the hidden login.

#include <QMainWindow>

class QEventLoop;
class Tdm;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(Tdm *dm, QWidget *parent = nullptr);

    // Shows the window modally and returns when it has closed.
    void exec();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    Tdm *dm_;
    QEventLoop *loop_ = nullptr;
};
