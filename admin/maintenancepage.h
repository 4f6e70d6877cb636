#pragma once
// A page of the control panel: the database's backup and restore through the server's services, with their log.

#include <QWidget>

class Tdm;

class TMaintenancePage : public QWidget {
    Q_OBJECT
public:
    // restore: the page "Ripristino archivi", otherwise "Salvataggio archivio".
    TMaintenancePage(Tdm *dm, bool restore, QWidget *parent = nullptr);

private:
    Tdm *dm_;
};
