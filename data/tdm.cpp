/*
 * Central data module. It holds the one Firebird attachment and its main retaining transaction,
 * the datasets created here, the settings object, and the prompter through which its boxes are
 * shown. connectDatabase() attaches and then hands the attachment and transaction to each dataset;
 * statements, bulk inserts and immediate DDL run on that transaction unless the caller starts its
 * own. After connecting, Session calls the working-data, role, version, service and password
 * methods in a fixed order. The row services lock a record by writing it back unchanged and wrap
 * an editing dialog in commit and rollback.
 */
#include "tdm.h"

#include "busycursor.h"
#include "core/rolltabs.h"
#include "columnwidths.h"
#include "schemaupgrade.h"

#include <QDate>

// Program-wide instance pointer; the destructor clears it only when it points at this instance.
Tdm *dm = nullptr;

const char *const Tdm::RoleName = "KORVALEN_ROLE";
const char *const Tdm::RecordInUseText = "Il record selezionato è utilizzato da un altro utente!";

namespace {
}

Tdm::Tdm(const QString &programDir, Prompter *prompter, Desktop *desktop, QObject *parent)
    : QObject(parent), programDir_(programDir), ini_(programDir), prompter_(prompter), desktop_(desktop),
      styles_(styles::designed())
{
    setObjectName(QStringLiteral("dm"));
    // A switch called on the Dataset class itself, set before the first dataset is made.
    Dataset::setCopyMasterKeyToNewRows(true);

    IBttEnti = makeDataset({QStringLiteral("IBttEnti"), QStringLiteral("select * from ENTI"), QStringLiteral("ENTI"),
                            QStringLiteral("ENTE_ID"), QString()});
    IBttANNUALITA = makeDataset({QStringLiteral("IBttANNUALITA"), QStringLiteral("select * from ANNUALITA"),
                                 QStringLiteral("ANNUALITA"), QStringLiteral("ANNUALITA_ID"),
                                 QStringLiteral("GEN_ANNUALITA_ID")});
    IBttRUOLO = makeDataset({QStringLiteral("IBttRUOLO"),
                             QStringLiteral("select * from RUOLO where (ANNUALITA_ID = :ANNUALITA_ID)"),
                             QStringLiteral("RUOLO"), QStringLiteral("RUOLO_ID"), QStringLiteral("GEN_RUOLO_ID")});
    // RUOLO rows follow the current ANNUALITA row through ANNUALITA_ID, the parameter in its
    // select.
    IBttRUOLO->setMaster(IBttANNUALITA, QStringLiteral("ANNUALITA_ID"));
    IBttRUOLO->setFetchBatch(500);   // a large year opens at once and fills as the list scrolls
    // a city's year is a million records: the list keeps their keys and reads rows as shown
    IBttRUOLO->setKeyStatement(rolltabs::tabKeyStatement(-1));
    IBttIMPORT = makeDataset({QStringLiteral("IBttIMPORT"), QStringLiteral("select * from SPEC_IMPORT"),
                              QStringLiteral("SPEC_IMPORT"), QStringLiteral("ID_SPEC_IMPORT"),
                              QStringLiteral("GEN_SPEC_IMPORT_ID")});
    IBttIMPORT_ITEMS = makeDataset({QStringLiteral("IBttIMPORT_ITEMS"),
                                    QStringLiteral("select * from SPEC_IMPORT_ITEM\nwhere (ID_SPEC_IMPORT = :ID_SPEC_IMPORT)"),
                                    QStringLiteral("SPEC_IMPORT_ITEM"), QStringLiteral("ID_SPEC_IMPORT_ITEM"),
                                    QStringLiteral("GEN_SPEC_IMPORT_ITEM_ID")});
    IBttIMPORT_ITEMS->setMaster(IBttIMPORT, QStringLiteral("ID_SPEC_IMPORT"));
    IBttUIU = makeDataset({QStringLiteral("IBttUIU"), QStringLiteral("select * from UIU"), QStringLiteral("UIU"),
                           QStringLiteral("ID_UIU"), QStringLiteral("GEN_UIU_ID")});
    // the archive of a city holds hundreds of thousands of units: read as they are needed
    IBttUIU->setFetchBatch(200);
    IBttIDENTIF = makeDataset({QStringLiteral("IBttIDENTIF"), QStringLiteral("select * from IDENTIF WHERE (ID_UIU = :ID_UIU)"),
                               QStringLiteral("IDENTIF"), QStringLiteral("ID_IDENTIF"), QStringLiteral("GEN_IDENTIF_ID")});
    IBttIDENTIF->setMaster(IBttUIU, QStringLiteral("ID_UIU"));
    IBttINDIRIZZI = makeDataset({QStringLiteral("IBttINDIRIZZI"),
                                 QStringLiteral("select * from INDIRIZZI where(ID_UIU = :ID_UIU)"),
                                 QStringLiteral("INDIRIZZI"), QStringLiteral("ID_INDIRIZZO"),
                                 QStringLiteral("GEN_INDIRIZZI_ID")});
    IBttINDIRIZZI->setMaster(IBttUIU, QStringLiteral("ID_UIU"));
    IBttINTESTATI = makeDataset({QStringLiteral("IBttINTESTATI"),
                                 QStringLiteral("select * from INTESTATI where (ID_UIU = :ID_UIU)"),
                                 QStringLiteral("INTESTATI"), QStringLiteral("ID_INTESTATI"),
                                 QStringLiteral("GEN_INTESTATI_ID")});
    IBttINTESTATI->setMaster(IBttUIU, QStringLiteral("ID_UIU"));
    IBttUserPwd = makeDataset({QStringLiteral("IBttUserPwd"), QStringLiteral("select * from   SYS_PASSWORD"),
                               QStringLiteral("SYS_PASSWORD"), QStringLiteral("USER_NAME"), QString()});
    IBttDocTemplate = makeDataset({QStringLiteral("IBttDocTemplate"),
                                   QStringLiteral("select * from DOC_TEMPLATE\norder by DOC_TEMPLATE_ID"),
                                   QStringLiteral("DOC_TEMPLATE"), QStringLiteral("DOC_TEMPLATE_ID"), QString()});
    IBqrComuni = makeDataset({QStringLiteral("IBqrComuni"), QStringLiteral("select * from COMUNI\nOrder By COMUNE"),
                              QStringLiteral("COMUNI"), QStringLiteral("CODICE"), QString(), true});
    IBqrLog = makeDataset({QStringLiteral("IBqrLog"), QStringLiteral("Select * From SYS_LOG\nOrder By DATA_IN DESC,TIME_IN DESC"),
                           QStringLiteral("SYS_LOG"), QStringLiteral("NOVEM_LOG_ID"), QString(), true});
    // As defined it returns no rows, because the 1 = 0 condition matches nothing.
    QCerca = makeDataset({QStringLiteral("QCerca"),
                          QStringLiteral("select ID_UIU, TOPONIMO, DENOMINAZIONE, CIVICO1, CIVICO2, CIVICO3\n"
                                         "from INDIRIZZI where 1 = 0"),
                          QStringLiteral("INDIRIZZI"), QStringLiteral("ID_UIU"), QString(), true});
    QCerca->setFetchBatch(200);
    QRiferimenti = makeDataset({QStringLiteral("QRiferimenti"), QStringLiteral("select * from IDENTIF where (ID_UIU = :id)"),
                                QStringLiteral("IDENTIF"), QStringLiteral("ID_IDENTIF"), QString(), true});

    // Settings are read first, because the style number comes from them; a drawer installed
    // earlier with setStyleDrawer draws the style now.
    ini_.readAll();
    ApplyStyle(ini_.style);
}

Tdm::~Tdm()
{
    if (writeSettings_)
        ini_.writeAll();
    try {
        // Disconnecting commits first; a failure here is ignored.
        disconnectDatabase();
    } catch (const fb::Error &) {
        // the program is ending; nothing to tell
    }
    if (dm == this)
        dm = nullptr;
}

Dataset *Tdm::makeDataset(const Dataset::Definition &def)
{
    // The Tdm is the QObject parent, so the datasets are deleted with it. datasets_ keeps creation
    // order for the connect and disconnect loops.
    auto *ds = new Dataset(def, this);
    datasets_ << ds;
    return ds;
}

QList<Dataset *> Tdm::datasets() const { return datasets_; }

// ------------------------------------------------------------------ connection

QString Tdm::databaseName(bool local, const QString &server, const QString &path)
{
    // Example: local false, server "HOST", path "D.FDB" gives "HOST:D.FDB"; a local connection
    // uses the path alone.
    return local ? path : server + QLatin1Char(':') + path;
}

namespace {
// SYSDBA, in any case, connects without role; every other user with the program's role.
QString roleOf(const QString &user)
{
    return user.toUpper() == QLatin1String("SYSDBA") ? QString() : QString::fromLatin1(Tdm::RoleName);
}
}  // namespace

QStringList Tdm::connectionParams(const QString &user, const QString &password)
{
    // Example: user "U1" gives user_name, password and sql_role_name set to RoleName; SYSDBA gets
    // only the first two.
    QStringList params{QStringLiteral("user_name=") + user, QStringLiteral("password=") + password};
    const QString role = roleOf(user);
    if (!role.isEmpty())
        params << QStringLiteral("sql_role_name=%1").arg(role);
    return params;
}

fb::ConnectParams Tdm::toConnectParams(const ConnectionSettings &where, const Credentials &who)
{
    fb::ConnectParams p;
    p.database = databaseName(where.local, where.server, where.path);
    p.user = who.user;
    p.password = who.password;
    p.role = roleOf(who.user);
    return p;
}

// Replaces any open connection by detaching first, then attaches and starts the main transaction.
// If the start fails, the attachment is dropped and the error rethrown, so no dataset is bound to
// a half-open connection. The datasets receive the attachment and transaction only at the end.
void Tdm::connectDatabase(const ConnectionSettings &where, const Credentials &who)
{
    disconnectDatabase();
    ibDataBase.attach(toConnectParams(where, who));
    connection_ = where;
    credentials_ = who;
    auto tr = std::make_unique<fb::Transaction>(ibDataBase);
    try {
        tr->start(fb::Transaction::defaultParams());
    } catch (...) {
        tr.reset();
        ibDataBase.detach();
        throw;
    }
    ibTransaction = std::move(tr);
    for (Dataset *ds : std::as_const(datasets_))
        ds->setDatabase(&ibDataBase, ibTransaction.get());
}

void Tdm::disconnectDatabase()
{
    // The cached widths belong to this connection's schema.
    columnWidths_.clear();
    // Datasets are closed before their transaction ends.
    for (Dataset *ds : std::as_const(datasets_))
        ds->close();
    if (ibTransaction && ibTransaction->isActive()) {
        try {
            ibTransaction->commit();
        } catch (const fb::Error &) {
            // detaching rolls back what could not be committed
        }
    }
    // The transaction is released before the attachment it runs on.
    ibTransaction.reset();
    ibDataBase.detach();
}

void Tdm::commit()
{
    // Retaining keeps the transaction open for the datasets bound to it. Without a connection this
    // does nothing.
    if (ibTransaction)
        ibTransaction->commitRetaining();
}

void Tdm::rollback()
{
    if (ibTransaction)
        ibTransaction->rollbackRetaining();
}

std::unique_ptr<fb::Statement> Tdm::newStatement()
{
    // Statements run on the main transaction; without a connection this throws a client error.
    if (!ibTransaction)
        throw fb::Error::client(QStringLiteral("Nessuna connessione al database"));
    return std::make_unique<fb::Statement>(ibDataBase, *ibTransaction);
}

std::unique_ptr<fb::Transaction> Tdm::newSnapshot()
{
    if (!ibTransaction)
        throw fb::Error::client(QStringLiteral("Nessuna connessione al database"));
    auto tr = std::make_unique<fb::Transaction>(ibDataBase);
    // A separate read-only concurrency (snapshot) transaction with nowait. The caller owns it and
    // gets a stable view while the main transaction goes on.
    tr->start({QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
    return tr;
}

std::unique_ptr<fb::Transaction> Tdm::newWriteTransaction()
{
    if (!ibTransaction)
        throw fb::Error::client(QStringLiteral("Nessuna connessione al database"));
    auto tr = std::make_unique<fb::Transaction>(ibDataBase);
    tr->start(fb::Transaction::defaultParams());
    return tr;
}

std::unique_ptr<fb::Statement> Tdm::newStatement(fb::Transaction &tr)
{
    return std::make_unique<fb::Statement>(ibDataBase, tr);
}

std::unique_ptr<BulkInsert> Tdm::bulkInsert(const QString &table, const QStringList &columns)
{
    if (!ibTransaction)
        throw fb::Error::client(QStringLiteral("Nessuna connessione al database"));
    return bulkInsert(table, columns, *ibTransaction);
}

std::unique_ptr<BulkInsert> Tdm::bulkInsert(const QString &table, const QStringList &columns, fb::Transaction &tr)
{
    if (!ibTransaction)
        throw fb::Error::client(QStringLiteral("Nessuna connessione al database"));
    for (const Dataset *ds : std::as_const(datasets_)) {
        const Dataset::Definition &def = ds->definition();
        // The first dataset on the same table (case ignored) that has a generator supplies the key
        // field and generator; "ruolo" finds IBttRUOLO with GEN_RUOLO_ID. A table with no such
        // dataset ends in the throw below.
        if (def.table.compare(table, Qt::CaseInsensitive) != 0 || def.generator.isEmpty())
            continue;
        // Embedded, a statement costs no round trip and one INSERT per row is the quickest;
        // through a server, an EXECUTE BLOCK of several rows saves most of them.
        const int rows = isLocalConnection() ? 1 : ServerRowsPerBulkStatement;
        return std::make_unique<BulkInsert>(ibDataBase, tr,
                                            BulkInsert::Target{def.table, def.keyField, def.generator, columns, rows});
    }
    throw fb::Error::client(QStringLiteral("Nessun generatore per la tabella %1").arg(table));
}

namespace {
std::unique_ptr<fb::Statement> prepared(std::unique_ptr<fb::Statement> q, const QString &sql, const Tdm::Params &params)
{
    // Each named value is bound in list order after the prepare.
    q->prepare(sql);
    for (const auto &p : params)
        q->setParam(p.first, p.second);
    return q;
}
}  // namespace

int Tdm::execute(const QString &sql, const Params &params)
{
    auto q = prepared(newStatement(), sql, params);
    q->execute();
    return q->affectedRows();
}

QVariant Tdm::readValue(const QString &sql, const Params &params)
{
    auto q = prepared(newStatement(), sql, params);
    q->execute();
    // A select yields the first column of its first row, or null when there is no row; callers
    // treat null as "absent". Any other statement yields its first output column if it has one.
    if (q->isSelect())
        return q->fetch() ? q->value(0) : QVariant();
    return q->columnCount() > 0 ? q->value(0) : QVariant();
}

void Tdm::forEachRow(const QString &sql, const Params &params, const std::function<bool(const fb::Statement &)> &onRow)
{
    auto q = prepared(newStatement(), sql, params);
    q->execute();
    // Rows are read until they run out or onRow returns false.
    while (q->fetch())
        if (!onRow(*q))
            break;
}

void Tdm::executeImmediate(const QString &sql)
{
    if (!ibTransaction)
        throw fb::Error::client(QStringLiteral("Nessuna connessione al database"));
    columnWidths_.clear();   // a change of the schema may change them
    ibDataBase.executeImmediate(*ibTransaction, sql);
}

QHash<QString, int> Tdm::columnWidths(const QString &table)
{
    // Without a connection the answer is an empty map, and nothing is cached.
    if (!ibTransaction)
        return {};
    // read once a connection: every opening of an editor asks
    auto it = columnWidths_.find(table);
    if (it == columnWidths_.end())
        it = columnWidths_.insert(table, columnwidths::read(ibDataBase, *ibTransaction, table));
    return it.value();
}

void Tdm::quietRollback()
{
    try {
        rollback();
    } catch (const fb::Error &) {
        // the failure that led here has been reported; a second one would say nothing new
    }
}

// ------------------------------------------------------------------ messages

namespace {
// The data module's box: caption "Attenzione", the text padded by two carriage returns each side.
PromptMessage padded(const QString &text, PromptMessage::Icon icon)
{
    PromptMessage m;
    m.caption = QStringLiteral("Attenzione");
    m.text = QStringLiteral("\r\r") + text + QStringLiteral("\r\r");
    m.icon = icon;
    return m;
}
}  // namespace

void Tdm::ShowInfo(const QString &text) { prompter_->show(padded(text, PromptMessage::Icon::Information)); }

void Tdm::ShowWarning(const QString &text) { prompter_->show(padded(text, PromptMessage::Icon::Warning)); }

// True only for Yes. The buttons are titled SI and NO, and defaultNo marks No as the safe answer.
// A ScriptedPrompter with an empty queue answers Yes.
bool Tdm::AskYesNo(const QString &text, bool defaultNo)
{
    PromptMessage m;
    m.defaultNo = defaultNo;
    m.caption = QStringLiteral("Attenzione");
    m.text = text;
    m.icon = PromptMessage::Icon::Question;
    m.buttons = PromptMessage::Buttons::YesNo;
    m.buttonTexts = {QStringLiteral("SI"), QStringLiteral("NO")};
    return prompter_->show(m) == Prompter::Answer::Yes;
}

// No button titles are set, so the platform's own titles are used; the prompter's answer is
// returned as it stands.
Prompter::Answer Tdm::platformBox(const QString &caption, const QString &text, PromptMessage::Icon icon,
                                  PromptMessage::Buttons buttons, bool defaultNo)
{
    PromptMessage m;
    m.defaultNo = defaultNo;
    m.caption = caption;
    m.text = text;
    m.icon = icon;
    m.buttons = buttons;
    return prompter_->show(m);
}

// ------------------------------------------------------------------ working data

void Tdm::OpenWorkingData()
{
    // The ENTI row is ensured first, and each master dataset opens before its detail.
    EnsureEnteRow();
    IBttANNUALITA->open();
    IBttRUOLO->open();
    IBttIMPORT->open();
    IBttIMPORT_ITEMS->open();
}

void Tdm::CloseWorkingData()
{
    IBttRUOLO->close();
    IBttANNUALITA->close();
    IBttEnti->close();
    IBttIMPORT->close();
    IBttIMPORT_ITEMS->close();
}

// Leaves IBttEnti open on its first row. When the table is empty, it first inserts a row with
// ENTE_ID 1 and commits it.
void Tdm::EnsureEnteRow()
{
    // Never reports anything: a window that then finds no row shows empty values.
    try {
        IBttEnti->open();
        if (!IBttEnti->isEmpty()) {
            IBttEnti->first();
            return;
        }
        try {
            IBttEnti->append();
            IBttEnti->setValue(QStringLiteral("ENTE_ID"), 1);
            IBttEnti->post();
            try {
                // A failed commit is rolled back and the dataset reread, dropping the row just
                // posted.
                commit();
            } catch (const fb::Error &) {
                try {
                    rollback();
                    IBttEnti->close();
                    IBttEnti->open();
                } catch (const fb::Error &) {
                }
            }
        } catch (const fb::Error &) {
            // A failed append or post can leave the insert pending. Cancelling it returns the
            // dataset to its stored rows.
            if (IBttEnti->state() == Dataset::State::Insert)
                IBttEnti->cancel();
            if (IBttEnti->isOpen())
                IBttEnti->first();
        }
        if (IBttEnti->state() == Dataset::State::Insert)
            IBttEnti->cancel();
    } catch (const fb::Error &) {
    }
}

bool Tdm::IsRoleMember(const QString &user)
{
    // SYSDBA connects without the role (see roleOf), so the membership check is skipped for it.
    if (user.toUpper() == QLatin1String("SYSDBA"))
        return true;
    BusyCursor cursor;
    // Looks for a membership ('M') in RoleName for the user exactly as given; Session passes it
    // upper-cased.
    return !readValue(QStringLiteral("Select 1 From RDB$USER_PRIVILEGES\n"
                                     "Where(RDB$USER=:User and RDB$PRIVILEGE='M' and RDB$RELATION_NAME=:Role)"),
                      {{QStringLiteral("User"), user}, {QStringLiteral("Role"), QLatin1String(RoleName)}})
                .isNull();
}

bool Tdm::NeedsUpgrade()
{
    // No row for the current version means an older schema. Even with that row present, an upgrade
    // is still due while any index step's index is missing.
    if (readValue(QStringLiteral("Select 1 from VERSIONI where VERSIONE_ID=:vid"), {{QStringLiteral("vid"), SchemaVersion}})
            .isNull())
        return true;
    // a database of the current version built before the cadastral lookup's indexes
    return !SchemaUpgrade::missingIndexes(this).isEmpty();
}

int Tdm::GetSchemaVersion()
{
    // MAX over an empty table is null, which toInt turns into 0.
    return readValue(QStringLiteral("Select MAX(VERSIONE_ID) from VERSIONI")).toInt();
}

// Reads the settings' user, which Session::open stores before it asks.
bool Tdm::IsAdministrator() const { return ini_.user.toUpper() == QLatin1String("SYSDBA"); }

// services() and SelectServiceUser read these copies, so this call has to come before them.
void Tdm::SetServiceCredentials()
{
    serviceServer_ = ini_.server;
    serviceUserName_ = ini_.user;
    servicePassword_ = ini_.password;
}

fb::Services Tdm::services() const
{
    // A local connection uses the engine inside this process; a remote one the server's.
    return fb::Services(isLocalConnection() ? QString() : serviceServer_, serviceUserName_, servicePassword_);
}

void Tdm::SelectServiceUser()
{
    serviceUser_.reset();
    if (isLocalConnection()) {
        // The embedded engine checks no password and its security database may be held by a
        // server on this machine: the user stands as typed.
        serviceUser_ = fb::UserInfo{serviceUserName_.toUpper(), QString(), QString(), QString(), QString()};
        return;
    }
    BusyCursor cursor;
    // Remote: the user record is asked of the server's service with the stored credentials.
    serviceUser_ = services().user(serviceUserName_);
}

void Tdm::EnsurePasswordRow()
{
    passwordDue_ = false;
    const QString user = ini_.user;
    auto reread = [this] {
        IBttUserPwd->close();
        IBttUserPwd->open();
    };
    reread();
    if (IBttUserPwd->locate(QStringLiteral("USER_NAME"), user, Qt::CaseInsensitive)) {
        // Example: changed 59 days ago gives 59 + 1 = 60, not due; 60 days ago gives 61, due. A
        // null or invalid date is always due.
        const QDate last = IBttUserPwd->value(QStringLiteral("LAST_CHANGE")).toDate();
        // both days counted
        passwordDue_ = !last.isValid() || last.daysTo(QDate::currentDate()) + 1 > 60;
        return;
    }
    // No row for the user: one is added with the name upper-cased and a null date, and the
    // password becomes due. If adding it fails, the set is reread and passwordDue_ stays false.
    try {
        IBttUserPwd->append();
        IBttUserPwd->setValue(QStringLiteral("USER_NAME"), user.toUpper());
        IBttUserPwd->setValue(QStringLiteral("LAST_CHANGE"), QVariant());
        IBttUserPwd->post();
        commit();
        passwordDue_ = true;
    } catch (const fb::Error &) {
        if (IBttUserPwd->isEditing())
            IBttUserPwd->cancel();
        rollback();
        reread();
        IBttUserPwd->locate(QStringLiteral("USER_NAME"), user, Qt::CaseInsensitive);
    }
}

// ------------------------------------------------------------------ row and transaction services

bool Tdm::IsRecordInUse(Dataset *ds, bool report)
{
    // True when another workstation holds the row's lock. False when this transaction now holds
    // it, and the lock stays until the next commit or rollback. With report set, RecordInUseText
    // is shown.
    ds->refreshCurrent();   // a failure here reaches the caller
    try {
        ds->edit();
        ds->post();   // the row written back unchanged: the server now holds its lock for us
        return false;
    } catch (const fb::Error &e) {
        // The edit is dropped before the error is judged, so even a rethrown error leaves the
        // dataset out of edit.
        ds->cancel();
        // only another workstation's lock means "in use"; any other failure is itself
        if (!e.isRowInUse())
            throw;
        if (report)
            ShowWarning(QString::fromUtf8(RecordInUseText));
        return true;
    }
}

bool Tdm::EditInDialog(Dataset *ds, const std::function<int()> &runDialog, const std::function<void()> &afterUndo,
                       const std::function<void()> &beforeShow)
{
    // Nothing to edit: false, and the transaction is not touched.
    if (!ds->isOpen() || ds->isEmpty())
        return false;
    // Commits first, so the lock taken below and the rollback at the end cover only this edit.
    commit();
    if (IsRecordInUse(ds, true))
        return false;
    ds->edit();
    if (beforeShow)
        beforeShow();
    // A save that fails does not drop what was typed: after the message (with the server's own
    // text) the dialog comes back with the row still in edit and still held; the user saves
    // again or cancels. A failed post leaves the row's buffer as it was; a failed commit puts
    // the written row back into edit.
    bool failed = false;
    while (runDialog() == DialogAccepted) {
        try {
            if (ds->isEditing())
                ds->post();
            commit();
            return true;
        } catch (const fb::Error &e) {
            failed = true;
            ShowWarning(QStringLiteral("Errore durante il salvataggio.\rOperazione annullata.\r") +
                        QString(e.message()).replace(QLatin1Char('\n'), QLatin1Char('\r')));
        }
        // After a failed commit the row is out of edit. Re-entering edit lets the dialog come
        // back; if that fails, the loop ends.
        if (!ds->isEditing()) {
            try {
                ds->edit();
            } catch (const fb::Error &) {
                break;
            }
        }
    }
    if (ds->isEditing())
        ds->cancel();
    // Rolls back everything since the commit above, releasing the lock that IsRecordInUse took.
    rollback();
    if (failed) {
        try {
            ds->refreshCurrent();   // the stored row again, without what a failed commit had written
        } catch (const fb::Error &) {
        }
    }
    if (afterUndo)
        afterUndo();
    // True both when saved and when the user cancels with no failed save; false only for a cancel
    // after a failed save.
    return !failed;   // cancelled after a failed save: nothing was saved
}

bool Tdm::ReopenAtSameRow(Dataset *ds, bool busy)
{
    // busy decides whether the cursor actually changes.
    BusyCursor cursor(BusyCursor::Kind::DatabaseWait, busy);
    try {
        const QString key = ds->definition().keyField;
        const QVariant current = ds->value(key);
        ds->close();
        ds->open();
        // A null key, as from a closed or empty set, skips the locate.
        if (!current.isNull())
            ds->locate(key, current);
        return true;
    } catch (const fb::Error &) {
        return false;
    }
}

void Tdm::RefreshAll()
{
    BusyCursor cursor;
    // CloseWorkingData closes RUOLO before its master ANNUALITA; OpenWorkingData opens them the
    // other way round.
    CloseWorkingData();
    OpenWorkingData();
}

void Tdm::OpenCadastre()
{
    IBttUIU->open();
    IBttIDENTIF->open();
    IBttINDIRIZZI->open();
    IBttINTESTATI->open();
}

void Tdm::CloseCadastre()
{
    IBttUIU->close();
    IBttIDENTIF->close();
    IBttINDIRIZZI->close();
    IBttINTESTATI->close();
}

QString Tdm::GetEnteName()
{
    // The row is re-read for the stored name; what is being typed into it (the municipality
    // data dialog may be open) is carried over into the new edit.
    const bool wasEditing = IBttEnti->state() == Dataset::State::Edit;
    // Example: "X" typed into ENTE_DENOMINAZIONE_1 differs from the stored value and is kept. The
    // row is cancelled and re-read, then "X" is set again in a new edit, while the stored name is
    // returned.
    QHash<QString, QVariant> typed;
    if (wasEditing) {
        const int row = IBttEnti->currentIndex();
        const QStringList &fields = IBttEnti->fieldNames();
        for (int c = 0; c < fields.size(); ++c) {
            const QVariant v = IBttEnti->value(fields[c]);
            if (v != IBttEnti->storedValue(row, c))
                typed.insert(fields[c], v);
        }
        IBttEnti->cancel();
    }
    // A closed set is opened fresh; an open set with rows has only its current row re-read.
    if (!IBttEnti->isOpen())
        IBttEnti->open();
    else if (!IBttEnti->isEmpty())
        IBttEnti->refreshCurrent();
    const QString name = IBttEnti->value(QStringLiteral("ENTE_DENOMINAZIONE_1")).toString();
    if (wasEditing && !IBttEnti->isEmpty()) {
        IBttEnti->edit();
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            IBttEnti->setValue(it.key(), it.value());
    }
    return name;
}

// ------------------------------------------------------------------ look

std::function<void(const StyleSet &)> Tdm::styleDrawer_;

// Static, so it can be installed before any Tdm exists and is used by the constructor's
// ApplyStyle.
void Tdm::setStyleDrawer(std::function<void(const StyleSet &)> draw) { styleDrawer_ = std::move(draw); }

void Tdm::ApplyStyle(int number)
{
    // Per styles::forNumber, a number outside 0 to 7 keeps the current set; the drawer is called
    // in every case.
    styles_ = styles::forNumber(number, styles_);
    if (styleDrawer_)
        styleDrawer_(styles_);
}

