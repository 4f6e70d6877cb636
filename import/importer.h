#pragma once
// The import of a municipality's file into one year's roll through an import schema, and the
// check of such a file that writes nothing. No window here: the dialog and the command line
// both drive this, and report through Progress and the data module's prompter.
//
// One unit of work: the deletion of the year's roll (when asked), every record of the file and
// the normalisation of the subject columns are committed together, or rolled back together on
// the first line that cannot be stored, on a database error, on an unreadable file or on Stop.

#include "core/progress.h"
#include "data/annuality.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Tdm;

namespace importing {

// The 31 columns of RUOLO an import may fill, in the order the editor offers them, with what it
// shows for each; and the five formats.
struct Choice {
    const char *stored;
    const char *shown;
};
const QList<Choice> &targetColumns();
const QList<Choice> &formats();
QString columnCaption(const QString &column);   // the column's own name when it is not offered

// Where and why a line cannot be stored.
struct LineFault {
    qint64 line = 0;     // the line of the file, from 1, counting every line read (filtered ones too)
    QString column;      // the RUOLO column, empty when the fault is not one column's
    QString value;       // the field's text as the file holds it
    QString reason;      // Italian, for the user
};
QString describe(const LineFault &fault);   // "Riga 12, colonna «…», valore "…": reason"

struct Outcome {
    enum class Kind {
        Imported,         // committed: "Importazione dati terminata"
        SchemaNotFound,   // committed as the data module does: "Schema non trovato"
        SchemaEmpty,      // "Lo schema selezionato è vuoto"
        FileMissing,      // "File " + name + " not trovato"
        Failed,           // rolled back, the deletion included
        Stopped,          // Stop pressed or a stop signal: rolled back likewise
    };
    Kind kind = Kind::Failed;
    qint64 imported = 0;              // records written (committed only when Imported)
    std::optional<LineFault> fault;   // Failed at a line
    QString error;                    // Failed otherwise: the database's or the file's reason
    bool deletionUndone = false;      // Failed or Stopped after the year's roll was deleted
};

struct Request {
    Annuality year;
    int schemaId = 0;
    QString file;
    bool deleteFirst = false;   // the year's roll, confirmed by the user beforehand
    // Where the unit of work runs: the session's transaction, ended with a commit or roll back
    // that keeps it (false), or a transaction of its own, ended hard (true). All or nothing
    // either way. bench/import_rate measures the two alike (embedded, 100,000 lines, plain and
    // replacing a year), so the program keeps the session's.
    bool ownTransaction = false;
};

// The whole unit of work on the data module's transaction. Commits what went before first, as
// the dialog's "Procedi..." does. Shows, through the data module's prompter: the three warnings
// of an import that cannot start, "Importazione dati terminata", and on failure or stop a
// message saying that nothing was imported and why (failureText). Progress: setMaximum(0),
// then setValue(records imported so far) at a steady pace; stopRequested() is Stop. Afterwards
// the roll dataset is re-read at its row.
Outcome runImport(Tdm &dm, const Request &request, Progress *progress);

// The message of a failed or stopped import.
QString failureText(const Outcome &outcome);
constexpr const char *ProgressText = "Record importati: ";   // followed by the count, 5 digits at least
QString progressText(qint64 count);

// The two statements that follow every import, over the whole roll: natural persons lose the
// company's columns, other subjects surname and name. Records with nothing to clear are not
// rewritten; the import clears its own rows as it makes them, and the check shows them so.
void normalise(Tdm &dm);

// What an import of the file would do, found by the same reading and the same conversions and
// column checks, with nothing written.
struct CheckReport {
    Outcome::Kind kind = Outcome::Kind::Imported;   // Imported: the file was read to its end
    qint64 accepted = 0;        // lines that pass the filter
    qint64 wouldImport = 0;     // of them, those that would be stored
    qint64 faultCount = 0;      // lines that would fail
    QList<LineFault> faults;    // the first maxFaults of them, one per line (its first fault)
    QStringList columns;        // the schema's target columns, in the order of its fields
    QList<QStringList> preview; // the first lines accepted, each value as it would be stored
    QList<qint64> previewLines; // their line numbers
    QString error;              // a file that cannot be read, a schema that cannot be used
};
CheckReport checkFile(Tdm &dm, int schemaId, const QString &file, Progress *progress, int maxFaults = 1000,
                      int previewLines = 10);

// A schema by name, for the command line: its key, or nothing; several of that name: the first
// by key, and *several is set.
std::optional<int> schemaIdByName(Tdm &dm, const QString &name, bool *several = nullptr);

}  // namespace importing
