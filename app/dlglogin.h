#pragma once
// The login dialog: the application's main window in the platform's sense. Its "Connetti"
// runs the whole login, shows the main window modally, and ends the program when it closes.

#include "ui/captiondialog.h"

#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TSplashForm;
class Tdm;
namespace fb { class Error; }

class TdlgLogin : public CaptionDialog {
    Q_OBJECT
public:
    explicit TdlgLogin(QWidget *parent = nullptr);
    // The data module is created after the login dialog, at start.
    void setDataModule(Tdm *dm) { dm_ = dm; }

    // What the login calls on: the splash window (may be absent), the upgrade dialog's run
    // (true when it closed with OK), the main window shown modally, the computer browser.
    void setSplash(TSplashForm *splash);
    std::function<bool()> runUpgrade;
    std::function<void()> showMainWindow;
    std::function<QString()> browseComputer;

    // Shows the dialog and runs until it closes: by a login that ended with the main window, by
    // "Annulla", or by a refused upgrade. Failed attempts keep it open. Answers the result code.
    int run();
    // Runs the login procedure, as "Connetti" does.
    void connetti();
    // True when the program must end without the login dialog (upgrade refused).
    bool terminated() const { return terminated_; }

    static const char *const DefaultRemotePath;
    static const char *const AlreadyOpenText;
    static const char *const UpgradeNeedsAdministratorText;

    QTabWidget *tabs;
    QWidget *tabConnessione, *tabImpostazioni;
    QLineEdit *cUser, *cPassword, *cServer, *cDBPath;
    QCheckBox *cDBConnectionLocal, *cDBConnectionRemote;
    QPushButton *bConnetti, *bAnnulla, *bFindServer;
    QLabel *hint;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;

private:
    void loadFields();
    void findServer();
    void failedToConnect(const fb::Error *error, const QString &message);
    void unexpectedFailure(const QString &message);
    void backToLogin();
    void hideSplash();

    Tdm *dm_ = nullptr;
    QPointer<TSplashForm> splash_;
    bool terminated_ = false;
    bool fieldsLoaded_ = false;   // the settings fill the fields at the first showing only
};
