#pragma once
// korvalen-cli: the program's work without windows, on the same data module and services.
//   korvalen-cli supply --year 2010 [--database PATH] [--server HOST] [--user NAME] [--out DIR]
//   korvalen-cli import --year 2010 --schema NAME --file F [--replace] [--check] [connection]
//   korvalen-cli schema export NAME --out F.isch [connection]
//   korvalen-cli schema import F.isch [connection]
//   korvalen-cli import-cadastre --file F [--empty] [connection]
//   korvalen-cli export --year 2010 [--tab NAME] --out DIR [connection]
//   korvalen-cli print --year 2010 [--tab NAME] --pdf FILE [connection]
//   korvalen-cli backup --out FILE [connection]
//   korvalen-cli restore --from FILE [connection]
//   korvalen-cli check --year 2010 [connection]

#include <QString>
#include <QStringList>

#include <functional>

class QTextStream;

namespace cli {

// Exit codes
constexpr int Ok = 0;
constexpr int Failed = 1;        // connection, database or file failure
constexpr int Usage = 2;
constexpr int CheckFailed = 3;   // the municipality data or the records are not ready; a file's
                                 // check found lines that would fail
constexpr int Stopped = 4;       // interrupted: SIGINT (Ctrl+C) or SIGTERM

constexpr const char *MissingValueText = "L'opzione %1 richiede un valore.";
constexpr const char *MissingFolderText = "La cartella %1 non esiste.";
constexpr const char *MissingOptionText = "Manca l'opzione %1.";
constexpr const char *BadYearText = "Anno non valido: %1.";
constexpr const char *SchemaNotFoundText = "Schema non trovato: %1";
constexpr const char *SeveralSchemasText =
    "Vi sono più schemi di nome %1: dare loro nomi diversi in \"Definizione schemi di importazione\".";
constexpr const char *WouldImportText = "Righe che verrebbero importate: %1";
constexpr const char *FailingLinesText = "Righe che non si possono importare: %1";
constexpr const char *MoreFaultsText = "... e altre %1 righe che non si possono importare.";
constexpr const char *SchemaImportedText = "Schema importato: %1 (ID_SPEC_IMPORT %2)";
// import-cadastre on stdout: the lines of the file and the rows written to each table
constexpr const char *CadastreLoadedText = "Righe lette: %1\nUIU: %2\nIDENTIF: %3\nINDIRIZZI: %4\nINTESTATI: %5";

// Runs one command. programDir ends with a separator; askPassword is used when the
// environment gives none.
int run(const QStringList &args, const QString &programDir, QTextStream &out, QTextStream &err,
        const std::function<QString()> &askPassword);

QString usage();

// The password asked on the terminal without echo; nothing when there is no terminal. A stop
// signal ends the question, and the echo is back whatever ends it.
QString terminalPassword();

}  // namespace cli
