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
constexpr int Stopped = 4;       // interrupted (Ctrl+C)

// Runs one command. programDir ends with a separator; askPassword is used when the
// environment gives none.
int run(const QStringList &args, const QString &programDir, QTextStream &out, QTextStream &err,
        const std::function<QString()> &askPassword);

QString usage();

}  // namespace cli
