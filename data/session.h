#pragma once
// The opening of a working session, the same for the login window and the command line:
// connect, store the settings, check the role, see whether the schema needs its upgrade, open
// the working data. Nothing here shows anything: the outcome says what happened and message()
// gives the user's text for it; the window and the command line show it their own way.

#include "data/connectionsettings.h"
#include "data/firebird/fbapi.h"

#include <QString>

#include <functional>
#include <optional>

class Tdm;

class Session {
public:
    enum class Outcome {
        Connected,                   // the working data are open
        ConnectionFailed,            // the connection or its transaction did not open: error()
        NotInRole,                   // the user is not a member of the program's role
        UpgradeNeeded,               // an older schema, and its upgrade did not run or did not finish
        UpgradeNeedsAdministrator,   // an older schema and a user who may not upgrade it: nothing was touched
        Failed,                      // anything else once connected: failure()
    };

    // The user's texts of the login and of the command line.
    static constexpr const char *CannotOpenDatabaseText = "Impossibile stabilire una connessione con il Database %1.";
    static constexpr const char *AlreadyOpenText =
        "Il Database %1 è già aperto da un altro programma su questo computer.\r"
        "Con la connessione Locale un solo programma alla volta può usarlo: chiudere l'altro programma "
        "e riprovare, oppure condividere il Database tramite un server Firebird (connessione Remota).";
    static constexpr const char *LoginRefusedText = "Nome Utente o/e Password errati!";
    static constexpr const char *ServerUnreachableText = "Impossibile stabilire una connessione con il server %1.";
    static constexpr const char *ServerErrorText = "Interbase error%1 %2";
    static constexpr const char *NotInRoleText = "L'utente %1 non è abilitato per l'accesso al programma Ormeda.";
    static constexpr const char *UpgradeNeededText =
        "Il database va aggiornato alla versione %1: aprire Korvalen per l'aggiornamento.";
    static constexpr const char *UpgradeNeedsAdministratorText =
        "Il Database deve essere aggiornato alla versione %1 prima di poter essere usato.\r"
        "L'aggiornamento può essere eseguito solo dall'amministratore: accedere una volta con l'utente "
        "SYSDBA per aggiornare il Database, poi riprovare con il proprio utente.\r"
        "Il programma verrà chiuso; il Database non è stato modificato.";
    static constexpr const char *UnexpectedFailureText = "Si è verificato un errore imprevisto.\rErrore: %1";

    // The user's message for a failure to connect, by the kind of the error: the file that
    // cannot be opened, the file another engine holds, the login refused, the server out of
    // reach; any other server error as its codes in the locale's grouping; a failure found on
    // the client side as its own text.
    static QString connectionFailureText(const fb::Error &error, const ConnectionSettings &where);
    static QString unexpectedFailureText(const QString &failure);

    explicit Session(Tdm &dm) : dm_(dm) {}

    // Called once the connection is open and the settings stored (the login lets the screen
    // catch up there).
    std::function<void()> connected;
    // Runs the schema upgrade for the administrator; true when it finished. Without it an
    // older schema ends the session with UpgradeNeeded.
    std::function<bool()> upgrade;

    // Closes a connection left open, then runs every step; stops at the first that fails. The
    // settings and the user (upper case) and password are stored into the settings object once
    // the connection is open, whatever follows. A connection that opened stays open.
    Outcome open(const ConnectionSettings &where, const Credentials &who);

    Outcome outcome() const { return outcome_; }
    // The Firebird error of a failed connection; none for a failure of another kind.
    const std::optional<fb::Error> &error() const { return error_; }
    // The text of a failure that is not a Firebird connection error.
    const QString &failure() const { return failure_; }
    // What to tell the user; empty when connected.
    QString message() const;

private:
    Tdm &dm_;
    ConnectionSettings where_;
    QString user_;
    Outcome outcome_ = Outcome::Failed;
    std::optional<fb::Error> error_;
    QString failure_;
};
