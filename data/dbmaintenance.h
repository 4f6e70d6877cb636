#pragma once
// The database's backup and restore through Firebird's services, and the users attached to it:
// what the control panel's maintenance page and the command line run alike. Nothing here shows
// anything; the texts for the user are here so that both say the same.
//
// A restore never destroys the live database. The backup is restored into a new file beside
// it; only a complete restore is put in its place, and the old file goes only once the new one
// is in place. Where the program cannot rename the server's files (a server on another
// machine), a safety backup of the live database is taken first through the same server; a
// failed restore is then undone from it, and every failure names it.

#include "data/firebird/fbservices.h"

#include <QString>
#include <QStringList>

#include <optional>

class TApplIniFile;
class Tdm;

namespace maintenance {

constexpr const char *OthersConnectedBackupText =
    "Attenzione altri utenti sono connessi al Database.\rContinuare comunque con l'operazione di salvataggio?";
constexpr const char *BackupDoneCaption = "Salvataggio Archivio";
constexpr const char *BackupDoneText = "Salvataggio terminato con successo in:\r%1:%2";   // SERVER, file
constexpr const char *RestoreQuestionText =
    "Sei sicuro di voler eseguire il Ripristino dell'archivo.\rIn tal caso l'archivio corrente sarà sovrascritto.\r"
    "Continuare con l'operazione di Restore?";
constexpr const char *OthersConnectedRestoreText =
    "Attenzione altri utenti sono connessi al Database\rpertanto l'operazione di Ripristino non può essere eseguita.\r"
    "Assicurarsi che tutti gli utenti siano disconnessi\re riprovare con l'operazione di ripristino.";
constexpr const char *RestoreDoneCaption = "Ripristino Archivio";
constexpr const char *RestoreDoneText = "Ripristino terminato con successo\rda:%1:%2\ra :%3";   // SERVER, file, DBPATH
constexpr const char *WarningCaption = "ATTENZIONE";

// What a failed restore did to the database, after the server's message.
constexpr const char *RestoreFailedText = "Ripristino non eseguito.\r%1";
constexpr const char *DatabaseUntouchedText = "L'archivio corrente non è stato modificato.";
constexpr const char *SafetyBackupText = "Salvataggio di sicurezza dell'archivio corrente: %1:%2";
constexpr const char *SafetyBackupFailedText =
    "Impossibile eseguire il salvataggio di sicurezza dell'archivio corrente in %1:%2.\r%3";
constexpr const char *RebuiltFromSafetyText =
    "L'archivio corrente è stato ricostruito dal salvataggio di sicurezza.";
constexpr const char *RebuildFailedText =
    "Non è stato possibile ricostruire l'archivio corrente dal salvataggio di sicurezza:\r%1\r"
    "Ripristinare l'archivio dal salvataggio di sicurezza prima di riprendere il lavoro.";
constexpr const char *HeldByServerText =
    "Il Database %1 è aperto da un server Firebird: con la connessione Locale non può essere sostituito.\r"
    "Eseguire il ripristino con la connessione Remota, oppure fermare il server e riprovare.";
constexpr const char *SwapFailedText =
    "Impossibile sostituire il Database %1 con l'archivio ripristinato:\r%2";
constexpr const char *OldFileKeptText = "L'archivio precedente è conservato in %1.";
constexpr const char *IncompleteRestoreText =
    "Il ripristino si è interrotto prima della fine: il file di backup %1 è incompleto o danneggiato.";
constexpr const char *ReopenFailedText = "Impossibile riaprire il Database:\r%1";
// A log line of the restore before the service's own.
constexpr const char *SafetyBackupLogText = "Salvataggio di sicurezza in %1";
constexpr const char *RestoringIntoLogText = "Ripristino in %1";
constexpr const char *SwapLogText = "Sostituzione di %1";

// The backup file proposed: DBPATHBCK, or, when it is empty, DBPATH with its last character
// turned into "k" (korvalen.fdb -> korvalen.fdk).
QString proposedBackupFile(const QString &dbPathBck, const QString &dbPath);
QString proposedBackupFile(const TApplIniFile &ini);

// The user names of the attachments to the database of the settings, as the server reports
// them: through the data module's connection when it is open, otherwise through a connection
// of its own with the login's credentials and no role, closed again. Throws fb::Error when no
// connection opens.
QStringList connectedUsers(Tdm &dm);
// Exactly one attachment (this program's); false when it cannot be asked.
bool onlyThisUser(Tdm &dm);
// The lines of the connected users' list: "%3d) %s", numbered from 1.
QStringList userLines(const QStringList &users);

// The service of the settings with the logged-in user's credentials: the engine inside this
// process for a local connection, the server's for a remote one.
fb::Services services(const TApplIniFile &ini);

// Backs the database up into file (a path on the server), each line of the service's output to
// onLine; DBPATHBCK becomes file. Throws fb::Error.
void backup(Tdm &dm, const QString &file, const fb::LineSink &onLine = {});

// How a restore puts the new database in place.
enum class RestoreWay {
    Embedded,       // local connection: restored by the engine in this process, then renamed in place
    ServerSwap,     // a server on this machine whose files the program may rename: restored by it, then renamed
    SafetyBackup,   // a server elsewhere: safety backup, then restore over the database, undone on failure
};
RestoreWay restoreWay(const TApplIniFile &ini);

struct RestoreResult {
    bool ok = false;
    bool othersConnected = false;   // refused: users() are attached besides this program
    QStringList users;              // the attachments found when refused
    QString failure;                // the user's text when not ok: the server's words and what became of the database
    QString safetyBackup;           // the safety backup taken on the server, kept
    bool reopened = false;          // the data module is connected again with the working data open
};

// Restores file (a path on the server) as the database of the settings. The data module's
// connection is closed first and opened again afterwards with the working data, also when the
// restore fails; DBPATHBCK becomes file after a success. way: how, when not as the settings say.
RestoreResult restore(Tdm &dm, const QString &file, const fb::LineSink &onLine = {},
                      std::optional<RestoreWay> way = std::nullopt);

// The options of the restored database: page size 4096, 3000 buffers, every page filled.
fb::RestoreOptions restoreOptions(bool replace);

// A file beside a path on the server: the same folder, the name without its extension,
// tag, and extension (".fdb" kept when extension is empty). Works for "/" and "\" paths.
QString siblingPath(const QString &path, const QString &tag, const QString &extension = QString());

}  // namespace maintenance
