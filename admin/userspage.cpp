/*
 * Lists the server's users in a sortable table, shows for the current row a check box that grants
 * or revokes the program's role, and adds, modifies and removes users through one shared dialog.
 * loadUsers fetches the users, rebuilds the source model and then calls rowChanged once.
 * rowChanged reads the role from the database and calls updateVisibility, which shows or hides the
 * box and the actions. The loading_ flag keeps row-change signals quiet during the rebuild. Each
 * row index taken from the view is mapped through the sort proxy before it reaches mtUtenti, and
 * service errors pass through serviceFailure before they are shown.
 */
#include "userspage.h"

#include "admin/dlgnovemuser.h"
#include "core/useridentifier.h"
#include "data/busycursor.h"
#include "data/errortext.h"
#include "data/tdm.h"
#include "ui/captionbar.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Compared case-sensitively with the listed name: this account never gets the check box, is never
// queried for the role and cannot be removed.
const QLatin1String Administrator("SYSDBA");
}  // namespace

TUsersPage::TUsersPage(Tdm *dm, QWidget *parent) : QWidget(parent), dm_(dm)
{
    setObjectName(QStringLiteral("UsersPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    tbImpostazioni = new QToolBar(QStringLiteral("Impostazioni"), this);
    tbImpostazioni->setObjectName(QStringLiteral("tbImpostazioni"));
    tbImpostazioni->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *heading = new QLabel(QStringLiteral("<b>Impostazioni</b>"), tbImpostazioni);
    heading->setContentsMargins(4, 0, 12, 0);
    tbImpostazioni->addWidget(heading);
    // The key sequence appears only in the tooltip and is not set as the action's shortcut;
    // eventFilter triggers the action instead.
    auto action = [this](QStyle::StandardPixmap icon, const QString &text, const char *name, const QKeySequence &key) {
        QAction *a = tbImpostazioni->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(name));
        // the key works where the list has the focus (see eventFilter)
        a->setToolTip(QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
        return a;
    };
    aAggiungi = action(QStyle::SP_FileDialogNewFolder, QStringLiteral("Aggiungi utente"), "aAggiungi", QKeySequence(Qt::Key_Insert));
    aModifica = action(QStyle::SP_FileDialogDetailedView, QStringLiteral("Modifica utente"), "aModifica", QKeySequence(Qt::Key_F2));
    aRimuovi = action(QStyle::SP_TrashIcon, QStringLiteral("Rimuovi utente"), "aRimuovi", QKeySequence(Qt::Key_Delete));
    layout->addWidget(tbImpostazioni);

    // The source model keeps the service's order; USERID and GROUPID are filled with "0" by
    // loadUsers and hidden below.
    mtUtenti = new QStandardItemModel(0, ColumnCount, this);
    mtUtenti->setObjectName(QStringLiteral("mtUtenti"));
    mtUtenti->setHorizontalHeaderLabels({QStringLiteral("Nome Utente"), QStringLiteral("Cognome"), QStringLiteral("Nome"),
                                         QStringLiteral("USERID"), QStringLiteral("GROUPID")});
    sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(mtUtenti);
    sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(sorted);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->setSortingEnabled(true);
    // Column -1 leaves the proxy unsorted, so rows keep the source order.
    grid->sortByColumn(-1, Qt::AscendingOrder);   // the service's order until a header is clicked
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->hideColumn(USERID);
    grid->hideColumn(GROUPID);
    grid->setColumnWidth(USER_NAME, 220);
    grid->setColumnWidth(COGN, 260);
    layout->addWidget(grid, 1);
    // Focusing the page focuses the list, where eventFilter hears the keys.
    setFocusProxy(grid);

    pnlUserEnable = new QWidget(this);
    pnlUserEnable->setObjectName(QStringLiteral("pnlUserEnable"));
    auto *panel = new QHBoxLayout(pnlUserEnable);
    panel->setContentsMargins(4, 6, 4, 6);
    cb_Enable = new QCheckBox(pnlUserEnable);
    cb_Enable->setObjectName(QStringLiteral("cb_Enable"));
    panel->addWidget(cb_Enable);
    panel->addStretch();
    layout->addWidget(pnlUserEnable);

    // One dialog serves both Add and Modify; each use sets its caption and clears its fields
    // first.
    dlgUser = new TdlgNOVEMUser(dm, this);

    connect(aAggiungi, &QAction::triggered, this, &TUsersPage::aggiungiUtente);
    connect(aModifica, &QAction::triggered, this, &TUsersPage::modificaUtente);
    connect(aRimuovi, &QAction::triggered, this, &TUsersPage::rimuoviUtente);
    // Enter on a row and a double-click both modify it.
    connect(grid, &QTableView::activated, this, &TUsersPage::modificaUtente);
    // While loadUsers rebuilds the rows, each current-row change is ignored; loadUsers calls
    // rowChanged itself when it is done.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!loading_)
            rowChanged();
    });
    // Only the user's own click (or Space) grants or revokes; moving sets the box quietly.
    connect(cb_Enable, &QCheckBox::clicked, this, &TUsersPage::enableClicked);
    grid->installEventFilter(this);
    cb_Enable->installEventFilter(this);

    loadUsers();
}

// Only keys without modifiers count. A matched key is consumed even when its action is hidden or
// disabled, so Del on the administrator's row does nothing and never reaches the table.
bool TUsersPage::eventFilter(QObject *watched, QEvent *e)
{
    // Ins adds, F2 modifies (Enter too, on the list), Del removes.
    if (e->type() == QEvent::KeyPress && (watched == grid || watched == cb_Enable)) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() == Qt::NoModifier) {
            QAction *a = k->key() == Qt::Key_Insert ? aAggiungi
                         : k->key() == Qt::Key_F2   ? aModifica
                         : k->key() == Qt::Key_Delete ? aRimuovi
                                                      : nullptr;
            if (a) {
                if (a->isVisible() && a->isEnabled())
                    a->trigger();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

int TUsersPage::currentSourceRow() const
{
    const QModelIndex i = grid->currentIndex();
    // -1 when the list has no current index; otherwise the proxy row is mapped back to its row in
    // mtUtenti.
    return i.isValid() ? sorted->mapToSource(i).row() : -1;
}

QString TUsersPage::currentUser() const
{
    const int row = currentSourceRow();
    return row < 0 ? QString() : mtUtenti->item(row, USER_NAME)->text();
}

int TUsersPage::userCount() const { return mtUtenti->rowCount(); }

// Linear search for an exact, case-sensitive match, taking the first one; the proxy index is
// needed because the view may be sorted.
bool TUsersPage::selectUser(const QString &name)
{
    for (int r = 0; r < mtUtenti->rowCount(); ++r) {
        if (mtUtenti->item(r, USER_NAME)->text() == name) {
            const QModelIndex at = sorted->mapFromSource(mtUtenti->index(r, USER_NAME));
            grid->setCurrentIndex(at);
            grid->scrollTo(at);
            return true;
        }
    }
    return false;
}

QString TUsersPage::serviceFailure(const std::exception &e) const
{
    // The engine inside the program keeps the users in the machine's security database, which
    // it cannot open while a Firebird server on the machine holds it.
    const auto *fbError = dynamic_cast<const fb::Error *>(&e);
    // Only for a local connection, and only for a Firebird error with this code or of the
    // FileHeldByAnotherEngine kind, is the explanatory text put before the engine's message,
    // separated by '\r'.
    if (dm_->isLocalConnection() && fbError &&
        (fbError->hasCode(336723983L) || fbError->kind() == fb::Error::Kind::FileHeldByAnotherEngine))
        return QString::fromUtf8(LocalUsersHeldText) + QLatin1Char('\r') + errorText(e);
    return errorText(e);
}

void TUsersPage::showError(const QString &text)
{
    dm_->platformBox(QStringLiteral("Korvalen"), text, PromptMessage::Icon::Error);
}

void TUsersPage::loadUsers(const QString &goTo)
{
    // The users are fetched before anything is cleared, so a failed fetch leaves the rows already
    // shown and skips rowChanged.
    QList<fb::UserInfo> users;
    try {
        BusyCursor cursor;
        users = dm_->services().users();
    } catch (const std::exception &e) {
        // the list keeps what it showed
        showError(serviceFailure(e));
        return;
    }
    loading_ = true;
    mtUtenti->removeRows(0, mtUtenti->rowCount());
    for (const fb::UserInfo &u : std::as_const(users)) {
        QList<QStandardItem *> row;
        row << new QStandardItem(u.userName) << new QStandardItem(u.lastName) << new QStandardItem(u.firstName)
            << new QStandardItem(QStringLiteral("0")) << new QStandardItem(QStringLiteral("0"));
        mtUtenti->appendRow(row);
    }
    // With no name, or a name not listed, the first row of the sorted view becomes current; an
    // empty list gets no current row, which rowChanged handles.
    if (goTo.isEmpty() || !selectUser(goTo)) {
        if (sorted->rowCount() > 0)
            grid->setCurrentIndex(sorted->index(0, USER_NAME));
    }
    loading_ = false;
    rowChanged();
}

// The user counts as enabled when the query yields a non-null value for a privilege row naming the
// user and the role; database errors propagate to the caller.
bool TUsersPage::isEnabled(const QString &user)
{
    BusyCursor cursor;
    return !dm_->readValue(QStringLiteral("Select * From RDB$USER_PRIVILEGES\n"
                                          "Where(RDB$USER=:User and RDB$PRIVILEGE='M' and RDB$RELATION_NAME=:Role)"),
                           {{QStringLiteral("User"), user}, {QStringLiteral("Role"), QLatin1String(Tdm::RoleName)}})
                .isNull();
}

// An empty list clears the box; the administrator skips the query and stays unchecked; a failed
// query is shown and leaves the box unchecked. setChecked does not emit clicked, so no grant
// follows.
void TUsersPage::rowChanged()
{
    if (mtUtenti->rowCount() == 0) {
        cb_Enable->setChecked(false);
        cb_Enable->setText(QString());
        updateVisibility();
        return;
    }
    const QString user = currentUser();
    bool enabled = false;
    if (user != Administrator) {
        try {
            enabled = isEnabled(user);
        } catch (const std::exception &e) {
            showError(errorText(e));
        }
    }
    cb_Enable->setChecked(enabled);
    cb_Enable->setText(QStringLiteral("Abilita ") + user + QStringLiteral(" per l'accesso a Ormeda"));
    updateVisibility();
}

// For example, on the administrator's row the panel and the remove action are hidden, while modify
// stays enabled.
void TUsersPage::updateVisibility()
{
    const bool empty = mtUtenti->rowCount() == 0;
    const bool administrator = !empty && currentUser() == Administrator;
    pnlUserEnable->setVisible(!empty && !administrator);
    aRimuovi->setVisible(!administrator);
    aRimuovi->setEnabled(!empty && !administrator);
    aModifica->setEnabled(!empty);
}

// Any user name that is not a valid identifier is refused before a statement is built.
bool TUsersPage::setRole(const QString &user, bool grant)
{
    // Only a plain identifier goes into the statement, quoted in capitals.
    if (!useridentifier::isValid(user)) {
        dm_->ShowInfo(QString::fromUtf8(useridentifier::InvalidText));
        return false;
    }
    const QString role = QString::fromLatin1(Tdm::RoleName);
    const QString name = useridentifier::quoted(user);
    QString failure;
    {
        BusyCursor cursor;
        try {
            dm_->executeImmediate(grant ? QStringLiteral("grant %1 to %2").arg(role, name)
                                        : QStringLiteral("revoke %1 from %2").arg(role, name));
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
        // The commit is attempted even after a failed statement. The first error is the one shown,
        // so a commit failure is reported only when the statement itself succeeded.
        try {
            dm_->commit();
        } catch (const std::exception &e) {
            if (failure.isEmpty())
                failure = errorText(e);
        }
    }
    if (!failure.isEmpty()) {
        showError(failure);
        return false;
    }
    return true;
}

// Reached only through the user's own click or Space on the box.
void TUsersPage::enableClicked(bool checked)
{
    if (mtUtenti->rowCount() == 0)
        return;
    const QString user = currentUser();
    // When the grant or revoke fails, the box is set back to what the database now holds; if that
    // read also fails, it shows the opposite of the click, the state before it.
    if (user != Administrator && !setRole(user, checked)) {
        // the box shows what the database holds
        bool enabled = !checked;
        try {
            enabled = isEnabled(user);
        } catch (const std::exception &) {
        }
        cb_Enable->setChecked(enabled);
    }
    // The role changes nothing that updateVisibility depends on, but the call keeps the page
    // consistent after any reset.
    updateVisibility();
}

// On Accepted the list is reloaded and moved to the normalized name typed in the dialog; if that
// name is not listed, the first row becomes current.
void TUsersPage::aggiungiUtente()
{
    dlgUser->setService(dm_->services(), TdlgNOVEMUser::Operation::Add);
    const QString caption = QStringLiteral("Pannello di Controllo - Nuovo utente");
    dlgUser->captionBar()->title->setText(caption);
    dlgUser->setWindowTitle(caption);
    dlgUser->clearFields();
    if (execModal(dlgUser, this) == QDialog::Accepted)
        loadUsers(useridentifier::normalized(dlgUser->eUtente->text()));
}

void TUsersPage::modificaUtente()
{
    if (mtUtenti->rowCount() == 0)
        return;
    const int row = currentSourceRow();
    if (row < 0)
        return;
    // The name comes from the row chosen on entry, so it stays fixed even if the current row moves
    // later.
    const QString user = mtUtenti->item(row, USER_NAME)->text();
    // The logged-in user's own account: a new password here would leave the session on the old
    // one; "Cambio password" sets it and reconnects.
    if (user.compare(dm_->ini().user, Qt::CaseInsensitive) == 0) {
        dm_->ShowInfo(QString::fromUtf8(OwnAccountText));
        return;
    }
    {
        // The busy cursor covers only the service reads and the filling of the fields; its scope
        // closes before the modal dialog opens.
        BusyCursor cursor;
        const QString caption = QStringLiteral("Pannello di Controllo - Modifica utente");
        dlgUser->captionBar()->title->setText(caption);
        dlgUser->setWindowTitle(caption);
        dlgUser->clearFields();
        try {
            fb::Services service = dm_->services();
            // Surname and first name are refreshed in the row from the service; when the user is
            // not found, the row keeps its earlier text.
            if (const std::optional<fb::UserInfo> u = service.user(user)) {
                mtUtenti->item(row, COGN)->setText(u->lastName);
                mtUtenti->item(row, NOME)->setText(u->firstName);
            }
            dlgUser->setService(service, TdlgNOVEMUser::Operation::Modify);
        } catch (const std::exception &e) {
            showError(serviceFailure(e));
            return;
        }
        dlgUser->eCognome->setText(mtUtenti->item(row, COGN)->text());
        dlgUser->eNome->setText(mtUtenti->item(row, NOME)->text());
        dlgUser->eUtente->setText(user);
    }
    // Reloading by the same name keeps the modified user current after the rebuild.
    if (execModal(dlgUser, this) == QDialog::Accepted)
        loadUsers(user);
}

void TUsersPage::rimuoviUtente()
{
    if (mtUtenti->rowCount() == 0)
        return;
    const QString user = currentUser();
    if (user == Administrator)
        return;   // the server's administrator cannot be removed
    if (!dm_->AskYesNo(QString::fromUtf8(RemoveQuestion), true))
        return;
    // The role is revoked first, so a failed revoke leaves the user both listed and unremoved.
    if (!setRole(user, false))
        return;   // not removed while he may still hold the role
    try {
        BusyCursor cursor;
        dm_->services().deleteUser(user);
    } catch (const std::exception &e) {
        showError(serviceFailure(e));
    }
    // The list is reloaded even after a failed delete and moves to its first row.
    loadUsers();
}
