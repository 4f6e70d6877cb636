#pragma once
// A page of the control panel: the database's backup and restore through the server's services, with their log.

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class Tdm;

class TMaintenancePage : public QWidget {
    Q_OBJECT
public:
    // restore: the page "Ripristino archivi", otherwise "Salvataggio archivio".
    TMaintenancePage(Tdm *dm, bool restore, QWidget *parent = nullptr);

    bool isRestore() const { return restore_; }

    // "Salvataggio archivio"
    QWidget *backupPage = nullptr;
    QLabel *backupServer = nullptr;
    QLineEdit *backupFile = nullptr;      // "Nome del file di backup:"
    QPushButton *bBackup = nullptr;       // "Inizia salvataggio"
    QPlainTextEdit *backupLog = nullptr;
    // "Ripristino archivi"
    QWidget *restorePage = nullptr;
    QLabel *restoreServer = nullptr;
    QLineEdit *restoreFile = nullptr;     // "Nome del file di ripristino:"
    QPushButton *bRestore = nullptr;      // "Ripristino"
    QLineEdit *usersCount = nullptr;      // "Utenti connessi"
    QPushButton *bRefresh = nullptr;      // "Aggiorna"
    QPlainTextEdit *usersList = nullptr;
    QPlainTextEdit *restoreLog = nullptr;

    // The connected users, into the count and the list ("Aggiorna").
    void refreshUsers();
    void startBackup();    // "Inizia salvataggio"
    void startRestore();   // "Ripristino"

    // Called after each line a service writes into a log, once the screen has caught up; for
    // tests that look at the window while the service runs.
    std::function<void(const QString &line)> lineShown;

private:
    // The server the messages name: "localhost" for a local connection.
    QString serverName() const;
    QWidget *makeBackupPage();
    QWidget *makeRestorePage();
    // Runs work with the control panel disabled and the database-wait cursor; each line the
    // service writes goes to log and the screen repaints.
    void runService(QPlainTextEdit *log, const std::function<void(const std::function<void(const QString &)> &)> &work);
    void focusMoved(QWidget *old, QWidget *now);

    Tdm *dm_;
    bool restore_;
    QStackedWidget *pages_ = nullptr;
};
