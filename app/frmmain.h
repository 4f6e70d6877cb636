#pragma once
// The main window, the hub from which every function is opened. Shown modally over the hidden
// login; closing it ends the program.

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QEventLoop;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class TSplashForm;
class TdlgEnti;
class TdlgSelLocalita;
class Tdm;

// The navigation pane: collapsible groups of icon entries.
class NavigationPane : public QWidget {
    Q_OBJECT
public:
    explicit NavigationPane(QWidget *parent = nullptr);
    // Adds a group and answers its list; entries carry their action in Qt::UserRole.
    QListWidget *addGroup(const QString &title);
    QListWidgetItem *addEntry(QListWidget *group, const QIcon &icon, const QString &text, QAction *action);
    QListWidgetItem *entry(const QString &text) const;
    QToolButton *groupHeader(const QString &title) const;
    void syncEnabled();   // entries follow their actions' enabled state

private:
    QList<QListWidget *> groups_;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(Tdm *dm, QWidget *parent = nullptr);

    // The splash window, freed the first time this window is shown.
    void setSplash(TSplashForm *splash);
    // Shows the window modally and returns when it has closed.
    void exec();

    struct Year {
        QString caption;
        int year;
    };
    static const QList<Year> &years();

    // The long-lived dialogs this window opens: the municipality data and the picker the
    // record editor uses. Setting them wires their entries.
    void setDialogs(TdlgEnti *enti, TdlgSelLocalita *picker);

    // Functions opened from here; each is wired as it lands, until then its entries stay disabled.
    void setFunction(QAction *action, std::function<void()> run);
    // The annuality workspace of a year; tests replace it.
    std::function<void(int year)> showWorkspace;
    // The update check: opens the update dialog; tests replace it.
    std::function<void()> runUpdateCheck;

    void openYear(int year);

    // toolbar
    QAction *tbDatiEnte, *tbAggiornaDati, *tbCambioPassword, *tbGestioneUtenti, *tbRegistroAccessi, *tbScrivici,
        *tbVerificaVersione, *tbInfo, *tbHelp, *tbFine;
    // main menu
    QAction *mDatiEnte, *mFineProgramma, *mCambioPassword, *mGestioneUtenti, *mRegistroAccessi, *mSalvataggi,
        *mRipristino, *mInformazioni, *mManuale, *mNormativa, *mScrivici, *mVerificaVersione;
    // navigation pane
    NavigationPane *navigation = nullptr;
    QAction *nDatiEnte, *nFineLavoro, *nSchemi, *nImportaSchema, *nImportaCatasto;
    QList<QAction *> nYears;

    static const char *const UpdateQuestion;
    static const char *const ExitQuestion;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void firstShow();
    void makeFolder(const QString &name);
    void applyAccess();
    void offerUpdate();
    void about();
    void normativa();
    void workspace(int year);
    QWidget *welcomePanel();

    Tdm *dm_;
    QPointer<TSplashForm> splash_;
    TdlgSelLocalita *picker_ = nullptr;
    QEventLoop *loop_ = nullptr;
    bool shownOnce_ = false;
    QList<QAction *> landed_;
    QList<QAction *> adminOnly_;
};
