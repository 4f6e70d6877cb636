#include "frmmain.h"

#include "data/tdm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>

TfrmMain::TfrmMain(Tdm *dm, QWidget *parent) : QMainWindow(parent), dm_(dm)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Korvalen"));
    auto *welcome = new QLabel(QStringLiteral("Korvalen"), this);
    welcome->setAlignment(Qt::AlignCenter);
    setCentralWidget(welcome);
    dm_->InitStatusBar(statusBar());
}

void TfrmMain::exec()
{
    dm_->FillStatusBar(statusBar());
    setWindowModality(Qt::ApplicationModal);
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());   // also where no window manager maximises
    showMaximized();
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    QMainWindow::closeEvent(e);
    if (e->isAccepted() && loop_)
        loop_->quit();
}
