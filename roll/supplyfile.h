#pragma once
// The checks before the supply file and the writing of its files into the folder they are sent
// from. The files of a run take their final names only when the whole run has been written, so
// an interrupted or failed run never leaves a file that looks ready to send.

#include "core/supplyrecord.h"
#include "data/annuality.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class Progress;
class Tdm;

namespace supply {

// The municipality's data needed by the file are all there.
bool enteComplete(Tdm &dm);
extern const char *const EnteIncompleteText;
// The municipality's cadastral code as the files are named by it: four letters or digits.
bool isMunicipalityCode(const QString &code);
// No record of the year is incomplete ("C" missing; a null state does not count). Shows the
// warning when there is one.
bool noIncompleteRecords(Tdm &dm, const Annuality &year);

struct Outcome {
    enum class Kind { Written, Stopped, Failed } kind = Kind::Failed;
    QStringList files;   // full names, in order
    QString error;       // for Failed
    // Written: files of the same municipality and year left by an earlier, longer run, which
    // this run did not write: removed, or still there because they could not be removed.
    QStringList removed, notRemoved;
};

// What the writer needs, read from the database before the first byte is written.
struct Municipality {
    Ente ente;       // the header's and footer's fields
    QString code;    // ENTE_CODICE, the files' first name part
};
Municipality readMunicipality(Tdm &dm);
// Every Italian municipality, by code.
MunicipalityLookup readMunicipalities(Tdm &dm);
// The year's records, read one at a time as they are written.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual int count() = 0;     // how many there will be, for the progress bar
    virtual bool next() = 0;     // the next record becomes current; false at the end
    virtual QVariant value(const char *column) const = 0;   // of the current record
};

// Every record of the year in the database's order, only the columns a record uses, fetched
// as they are written: memory stays flat whatever the year's size. The count and the records
// are of one moment, the count's: other workstations' edits meanwhile do not reach them.
class DatabaseRecords : public RecordSource {
public:
    DatabaseRecords(Tdm &dm, const Annuality &year);
    ~DatabaseRecords() override;
    int count() override;
    bool next() override;
    QVariant value(const char *column) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Writes the year's files into dir: <code>_<year>_<n>.TXT. Stop is asked of progress before
// each record. Only a complete run touches what the folder held: its files take their names
// and the older files of that municipality and year that it did not write go.
Outcome write(const Municipality &municipality, const MunicipalityLookup &municipalities, RecordSource &records,
              const Annuality &year, const QString &dir, Progress *progress);
// The same, its inputs read from the data module.
Outcome writeYear(Tdm &dm, const Annuality &year, const QString &dir, Progress *progress);

// "Sono stati creati i seguenti file: ...", with the files removed.
QString filesMessage(const QStringList &files, const QStringList &removed = {},
                     const QStringList &notRemoved = {});
extern const char *const StoppedText;
extern const char *const BusyText;         // another run of the same year writes into the folder
extern const char *const FolderBusyText;   // another run has held the folder too long
extern const char *const RemovedText;      // "Sono stati rimossi i seguenti file non più validi:"
extern const char *const NotRemovedText;   // "Non è stato possibile rimuovere i seguenti file non più validi:"

}  // namespace supply
