#pragma once
// The data module: the one connection and transaction, the datasets over the tables, the
// general-purpose query, the settings, and the services that several windows share.

#include "applinifile.h"
#include "bulkinsert.h"
#include "connectionsettings.h"
#include "dataset.h"
#include "desktop.h"
#include "prompter.h"
#include "core/styleset.h"
#include "data/firebird/fbapi.h"
#include "data/firebird/fbservices.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>


class Tdm : public QObject {
    Q_OBJECT

public:
    // The program folder ends with a separator. The data module reads the settings and applies
    // the style at once; it writes the settings when it is destroyed.
    Tdm(const QString &programDir, Prompter *prompter, Desktop *desktop, QObject *parent = nullptr);
    ~Tdm() override;

    static constexpr int SchemaVersion = 3;
    static const char *const RoleName;   // "KORVALEN_ROLE"

    const QString &programDir() const { return programDir_; }
    TApplIniFile &ini() { return ini_; }
    // The program writes its settings when it ends; a command-line run leaves them alone.
    void setWriteSettingsOnExit(bool on) { writeSettings_ = on; }
    Prompter *prompter() const { return prompter_; }
    Desktop *desktop() const { return desktop_; }

    // ---- connection (login, password change)
    // The database name: the path alone when local, otherwise the server, a colon and the path,
    // nothing trimmed or added.
    static QString databaseName(bool local, const QString &server, const QString &path);
    // The connection's parameters as the lines "user_name=…", "password=…" and, unless the user
    // is SYSDBA, "sql_role_name=KORVALEN_ROLE".
    static QStringList connectionParams(const QString &user, const QString &password);
    // What Firebird is given for the settings and the credentials: the same database name and
    // parameters, SYSDBA without role.
    static fb::ConnectParams toConnectParams(const ConnectionSettings &where, const Credentials &who);
    // Opens the connection and starts the one transaction of the run; the settings and the
    // credentials are kept for the run.
    void connectDatabase(const ConnectionSettings &where, const Credentials &who);
    void disconnectDatabase();   // closes every dataset first; quiet when not connected
    bool isConnected() const { return ibDataBase.isAttached(); }
    // Those of the last connection opened.
    const ConnectionSettings &connectionSettings() const { return connection_; }
    const Credentials &credentials() const { return credentials_; }
    bool isLocalConnection() const { return connection_.local; }   // the embedded engine
    // The user names of the attachments to the connection's database, as the server reports them.
    QStringList attachedUserNames() { return ibDataBase.attachedUserNames(); }
    void commit();     // keeps the transaction open
    void rollback();   // keeps the transaction open

    // ---- statements of the one transaction, each with a statement object of its own, so that
    // no caller can close another's cursor. Parameters are named as :NAME in the SQL.
    using Params = QList<QPair<QString, QVariant>>;
    // Runs a statement that returns no rows; answers the rows it touched.
    int execute(const QString &sql, const Params &params = {});
    // The first column of the first row (of a select, or of RETURNING); null when there is none.
    QVariant readValue(const QString &sql, const Params &params = {});
    // Every row of a select, one at a time; the callback answers false to stop early.
    void forEachRow(const QString &sql, const Params &params, const std::function<bool(const fb::Statement &row)> &onRow);
    // Runs a statement exactly as written (DDL), on the one transaction.
    void executeImmediate(const QString &sql);
    // The width in characters of each text column of a table, by column name.
    QHash<QString, int> columnWidths(const QString &table);
    // A roll back that keeps the transaction and says nothing: for the way out of a failure
    // that is reported already.
    void quietRollback();
    // A statement object of the caller's own, for work that prepares once and runs many times.
    std::unique_ptr<fb::Statement> newStatement();
    // A read-only transaction of the caller's own on the connection, started now: its
    // statements see the database as it stood at this moment, whatever other workstations
    // commit meanwhile. For reading many rows that must agree with each other while others
    // edit; it ends when it goes.
    std::unique_ptr<fb::Transaction> newSnapshot();
    // A writer of many rows into the table of one of the datasets, whose key and generator it
    // uses, on the one transaction: one row per statement embedded, several through a server.
    std::unique_ptr<BulkInsert> bulkInsert(const QString &table, const QStringList &columns);
    // A read-write transaction of the caller's own on the connection, with the session's
    // parameters, started now: for a long unit of work that ends with a hard commit or roll
    // back. It rolls back when it goes uncommitted.
    std::unique_ptr<fb::Transaction> newWriteTransaction();
    // A statement and a writer of many rows on such a transaction.
    std::unique_ptr<fb::Statement> newStatement(fb::Transaction &tr);
    std::unique_ptr<BulkInsert> bulkInsert(const QString &table, const QStringList &columns, fb::Transaction &tr);
    static constexpr int ServerRowsPerBulkStatement = 16;

    // ---- datasets
    Dataset *IBttEnti, *IBttANNUALITA, *IBttRUOLO, *IBttIMPORT, *IBttIMPORT_ITEMS, *IBttUIU, *IBttIDENTIF,
        *IBttINDIRIZZI, *IBttINTESTATI, *IBttUserPwd, *IBttDocTemplate;
    Dataset *IBqrComuni;   // read only: select * from COMUNI Order By COMUNE
    Dataset *IBqrLog;      // read only: the access register, newest first (the control panel's)
    // Read only, their statements set by the cadastral lookup: the result of a search (rows in
    // batches as a grid needs them) and the identifiers of one unit.
    Dataset *QCerca, *QRiferimenti;
    QList<Dataset *> datasets() const;

    // ---- messages
    void ShowInfo(const QString &text);
    void ShowWarning(const QString &text);
    // defaultNo: a question whose safe answer is No (a removal) has "NO" preselected.
    bool AskYesNo(const QString &text, bool defaultNo = false);
    // The platform's box with an explicit caption (login, main window, upgrade).
    Prompter::Answer platformBox(const QString &caption, const QString &text, PromptMessage::Icon icon,
                                 PromptMessage::Buttons buttons = PromptMessage::Buttons::Ok, bool defaultNo = false);

    // ---- working data and login checks
    void OpenWorkingData();
    void CloseWorkingData();
    void EnsureEnteRow();
    bool IsRoleMember(const QString &user);
    bool NeedsUpgrade();
    int GetSchemaVersion();
    bool IsAdministrator() const;
    void SetServiceCredentials();
    void SelectServiceUser();
    void EnsurePasswordRow();
    bool passwordDue() const { return passwordDue_; }
    // The user-administration service as last set by SetServiceCredentials.
    fb::Services services() const;
    const std::optional<fb::UserInfo> &serviceUser() const { return serviceUser_; }

    // ---- row and transaction services
    bool IsRecordInUse(Dataset *ds, bool report);
    // runDialog shows the dialog modally and answers its result code (DialogAccepted for OK).
    static constexpr int DialogAccepted = 1;   // QDialog::Accepted
    bool EditInDialog(Dataset *ds, const std::function<int()> &runDialog, const std::function<void()> &afterUndo = {},
                      const std::function<void()> &beforeShow = {});
    bool ReopenAtSameRow(Dataset *ds, bool busy);
    void RefreshAll();
    void OpenCadastre();
    void CloseCadastre();
    QString GetEnteName();

    // ---- look
    void ApplyStyle(int number);
    const StyleSet &currentStyles() const { return styles_; }
    // What draws a style set on the screen; the program sets it before the data module is
    // made, a run without windows leaves it empty.
    static void setStyleDrawer(std::function<void(const StyleSet &)> draw);

    // ---- shared flags
    bool cadastralFirstNames = false;  // the archive's holders carry a first name

    static const char *const RecordInUseText;

private:
    Dataset *makeDataset(const Dataset::Definition &def);

    QString programDir_;
    TApplIniFile ini_;
    Prompter *prompter_;
    Desktop *desktop_;
    ConnectionSettings connection_;
    Credentials credentials_;
    fb::Connection ibDataBase;
    std::unique_ptr<fb::Transaction> ibTransaction;
    QHash<QString, QHash<QString, int>> columnWidths_;   // by table, for this connection
    QList<Dataset *> datasets_;
    QString serviceServer_, serviceUserName_, servicePassword_;
    std::optional<fb::UserInfo> serviceUser_;
    bool passwordDue_ = false;
    bool writeSettings_ = true;
    StyleSet styles_;
    static std::function<void(const StyleSet &)> styleDrawer_;
};

// The one instance of the run.
extern Tdm *dm;
