#pragma once
// The land registry's supply ("fornitura") into the cadastral archive: UIU, IDENTIF, INDIRIZZI
// and INTESTATI. No window here: the dialog and the command line both drive it; it reports
// through Progress and the data module's prompter.
//
// One unit of work: the emptying of the archive (when asked) and every record of the file are
// committed together, or rolled back together on the first record that cannot be stored, on a
// database error, on an unreadable file or on Stop. The file is read as a stream, twice: once to
// count its lines (and check its first line), once to write.

#include "core/progress.h"

#include <QString>

class Tdm;

namespace cadastre {

// The system's own texts ("fornitira" as it stands).
constexpr const char *EnteCodeText = "Il codice dell'Ente non è impostato correttamente";
constexpr const char *NoFileText = "Il file specificato non esiste";
constexpr const char *NoDataText = "La fornitura selezionata non contiene dati";
constexpr const char *OtherEnteText = "La fornitira selezionata non appartiene a questo Ente";
constexpr const char *FailedText = "Si è verificato un errore durante l'importazione";
constexpr const char *ReadingText = "Lettura del file...in corso";
constexpr const char *StoppedText = "Importazione interrotta dall'Utente: l'archivio catasto è rimasto com'era.";
QString progressText(qint64 line, qint64 lines);   // "Lettura %d di %d"

struct Outcome {
    enum class Kind {
        Loaded,         // committed
        EnteCodeInvalid, NoFile, NoData, OtherEnte,   // the four checks: nothing written
        Failed,         // rolled back, the emptying included
        Stopped,        // Stop: rolled back likewise
    };
    Kind kind = Kind::Failed;
    qint64 lines = 0;     // lines of the file
    qint64 line = 0;      // Failed at this line (from 1), 0 when not at a line
    QString reason;       // Failed: why, in Italian (the database's text for a database error)
    qint64 units = 0, identifiers = 0, addresses = 0, holders = 0;   // rows written
    qint64 skipped = 0;   // records of types 2, 3, 5 and 6 before the file's first unit, never written
};

// Shows the messages itself: the four checks' warnings, FailedText (followed by the line and the
// reason) on failure, a closing information on success. Progress: setMaximum(0) while the file
// is counted (the window shows ReadingText), then setMaximum(lines) and setValue(line) at a
// steady pace; stopRequested() is Stop. Empty-first puts the four generators back to their old
// values when the run does not commit.
Outcome loadArchive(Tdm &dm, const QString &file, bool emptyFirst, Progress *progress);

}  // namespace cadastre
