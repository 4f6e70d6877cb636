#pragma once
// "Pannello di controllo": the administrator's window, opened by the main window with one of
// its pages: the users and their access to the program, the database's backup or its restore,
// or the access register. Only the page asked for is shown; the window lives for one showing.

#include "ui/captiondialog.h"

class QStatusBar;
class TMaintenancePage;
class TRegisterPage;
class TUsersPage;
class Tdm;

class TfrmAdmin : public CaptionDialog {
    Q_OBJECT
public:
    enum class Page {
        Users,      // "Gestione utenti"
        Backup,     // "Manutenzione database", "Salvataggio archivio"
        Restore,    // "Manutenzione database", "Ripristino archivi"
        Register,   // "Registro accessi"
    };
    TfrmAdmin(Tdm *dm, Page page, QWidget *parent = nullptr);

    Page page() const { return page_; }
    // The page shown; the others are not made.
    TUsersPage *usersPage = nullptr;
    TMaintenancePage *maintenancePage = nullptr;
    TRegisterPage *registerPage = nullptr;
    QStatusBar *statusBar = nullptr;

protected:
    void opening() override;

private:
    Tdm *dm_;
    Page page_;
};

// Opens the window on the page, modal over the parent, and destroys it when it closes.
void openAdmin(Tdm &dm, TfrmAdmin::Page page, QWidget *parent);
