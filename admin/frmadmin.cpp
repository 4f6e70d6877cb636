/*
 * Builds the control-panel window around the one page asked for, adds a status bar filled from the
 * settings, and gives that page the focus when the window is shown.
 */
#include "frmadmin.h"

#include "admin/maintenancepage.h"
#include "admin/registerpage.h"
#include "admin/userspage.h"
#include "data/tdm.h"
#include "ui/captionbar.h"
#include "ui/statusbar.h"

#include <QStatusBar>
#include <QVBoxLayout>

TfrmAdmin::TfrmAdmin(Tdm *dm, Page page, QWidget *parent)
    : CaptionDialog(QStringLiteral("Pannello di controllo"), EnterMovesOn | OpensMaximised, parent), dm_(dm), page_(page)
{
    setObjectName(QStringLiteral("frmAdmin"));
    QWidget *body = nullptr;
    // Each of the four cases sets body, so exactly one page pointer is non-null; Backup and
    // Restore share one maintenance page that is told which side to show.
    switch (page) {
    case Page::Users:
        body = usersPage = new TUsersPage(dm, this);
        break;
    case Page::Backup:
    case Page::Restore:
        body = maintenancePage = new TMaintenancePage(dm, page == Page::Restore, this);
        break;
    case Page::Register:
        body = registerPage = new TRegisterPage(dm, this);
        break;
    }
    frameLayout()->addWidget(body, 1);
    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    InitStatusBar(statusBar);
    FillStatusBar(statusBar, dm->ini());
    frameLayout()->addWidget(statusBar);
    resize(900, 640);
}

void TfrmAdmin::opening()
{
    // Picks the one page that was made; the maintenance page passes the focus on to its file
    // field.
    if (QWidget *body = usersPage ? static_cast<QWidget *>(usersPage)
                        : maintenancePage   ? static_cast<QWidget *>(maintenancePage)
                                            : static_cast<QWidget *>(registerPage))
        body->setFocus();
}

void openAdmin(Tdm &dm, TfrmAdmin::Page page, QWidget *parent)
{
    // The window is a local, so it is destroyed as soon as the modal run ends.
    TfrmAdmin window(&dm, page, parent);
    execModal(&window, parent);
}
