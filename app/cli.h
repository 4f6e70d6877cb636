#pragma once
// korvalen-cli: the program's work without windows, on the same data module and services.
//   korvalen-cli supply --year 2010 [--database PATH] [--server HOST] [--user NAME] [--out DIR]

#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

namespace cli {

// Exit codes
constexpr int Ok = 0;
constexpr int Failed = 1;        // connection, database or file failure
constexpr int Usage = 2;
constexpr int CheckFailed = 3;   // the municipality data or the records are not ready
constexpr int Stopped = 4;       // interrupted: SIGINT (Ctrl+C) or SIGTERM

constexpr const char *MissingValueText = "L'opzione %1 richiede un valore.";
constexpr const char *MissingFolderText = "La cartella %1 non esiste.";

// Runs one command. programDir ends with a separator; askPassword is used when the
// environment gives none.
int run(const QStringList &args, const QString &programDir, QTextStream &out, QTextStream &err,
        const std::function<QString()> &askPassword);

QString usage();

// The password asked on the terminal without echo; nothing when there is no terminal. A stop
// signal ends the question, and the echo is back whatever ends it.
QString terminalPassword();

}  // namespace cli
