#pragma once
// The change of the logged-in user's own password: the server is given the new password, the
// day of the change is stored in SYS_PASSWORD, and the connection is opened again with the new
// password so that work goes on without a new login. The messages go through the data
// module's prompter; nothing here is a window.

#include <QString>

class Tdm;

namespace passwordchange {

constexpr const char *Caption = "Cambio password";
constexpr const char *DifferText = "Attenzione la password e la password di conferma non corrispondono.";
constexpr const char *TooShortText = "Attenzione la password deve essere di almeno 8 caratteri.";
constexpr const char *SameText = "Attenzione la nuova password deve essere diversa dalla precedente.";
constexpr const char *NoRowText = "Impossibile cambiare la password\rRiprovare al prossimo riavvio del programma.";
constexpr const char *DoneText = "Cambio password avvenuto con successo.";
constexpr const char *FailedText = "Errore durante il cambio di password.";
// The engine inside the program checks no password: there is none to change.
constexpr const char *EmbeddedText =
    "La connessione Locale al Database non richiede password: il Database locale non controlla "
    "la password, quindi non c'è una password da cambiare.\r"
    "La password si cambia collegandosi al server Firebird con la connessione Remota.";
constexpr int MinimumLength = 8;

// The problem with the typed passwords, in the order of the checks; empty when they pass.
QString check(const QString &newPassword, const QString &confirmation, const QString &currentPassword);

// Whether the connection has a password to change (not the embedded engine's).
bool hasPassword(const Tdm &dm);

// Runs the change with its messages; true when the server took the new password and the
// program works on the new connection. A change the server refuses leaves the day of the
// last change, the password held and the connection as they were.
bool changePassword(Tdm &dm, const QString &newPassword);

}  // namespace passwordchange
