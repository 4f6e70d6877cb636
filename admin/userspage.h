#pragma once
// A page of the control panel: the server's users, whether each may use the program (the role), add, modify, remove.

#include <QWidget>

#include <exception>

class QAction;
class QCheckBox;
class QLabel;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QToolBar;
class Tdm;
class TdlgNOVEMUser;

class TUsersPage : public QWidget {
    Q_OBJECT
public:
    explicit TUsersPage(Tdm *dm, QWidget *parent = nullptr);

    // The columns of the users list.
    enum Column { USER_NAME, COGN, NOME, USERID, GROUPID, ColumnCount };

    static constexpr const char *RemoveQuestion = "Sei sicuro di voler eliminare l'utente selezionato?";
    static constexpr const char *OwnAccountText =
        "Per cambiare la password dell'utente collegato usare \"Cambio password\" nel menu Utilità: "
        "il programma si ricollega subito con la nuova password.";
    // Before the engine's own words, when the local connection cannot reach the users.
    static constexpr const char *LocalUsersHeldText =
        "Con la connessione Locale gli utenti si possono gestire solo quando nessun server Firebird "
        "è attivo su questo computer (il server tiene aperto l'archivio degli utenti).\r"
        "Gestire gli utenti con la connessione Remota al server.";

    // Rebuilds the list from the server and moves to its first row (or to the user named).
    void loadUsers(const QString &goTo = QString());
    void aggiungiUtente();
    void modificaUtente();
    void rimuoviUtente();

    // The user of the current row; empty when the list is empty.
    QString currentUser() const;
    // Moves to the row of the user; false when he is not listed.
    bool selectUser(const QString &name);
    int userCount() const;
    // Whether the user holds the program's role.
    bool isEnabled(const QString &user);

    QToolBar *tbImpostazioni;
    QAction *aAggiungi, *aModifica, *aRimuovi;
    QStandardItemModel *mtUtenti;
    QSortFilterProxyModel *sorted;
    QTableView *grid;
    QWidget *pnlUserEnable;
    QCheckBox *cb_Enable;
    TdlgNOVEMUser *dlgUser;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rowChanged();
    void updateVisibility();
    void enableClicked(bool checked);
    // The role granted or revoked, then the commit; a failure is shown after the commit.
    bool setRole(const QString &user, bool grant);
    void showError(const QString &text);
    QString serviceFailure(const std::exception &e) const;
    int currentSourceRow() const;

    Tdm *dm_;
    bool loading_ = false;
};
