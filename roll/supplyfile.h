#pragma once
// The checks before the supply file and the writing of its files into the folder they are sent
// from. The files of a run take their final names only when the whole run has been written, so
// an interrupted or failed run never leaves a file that looks ready to send.

#include <QString>
#include <QStringList>
#include <QVariant>

class Progress;
class Tdm;

namespace supply {

// The municipality's data needed by the file are all there.
bool enteComplete(Tdm &dm);
extern const char *const EnteIncompleteText;
// No record of the year is incomplete ("C" missing; a null state does not count). Shows the
// warning when there is one.
bool noIncompleteRecords(Tdm &dm, const QVariant &annualitaId);

struct Outcome {
    enum class Kind { Written, Stopped, Failed } kind = Kind::Failed;
    QStringList files;   // full names, in order
    QString error;       // for Failed
    // Written: files of the same municipality and year left by an earlier, longer run, which
    // this run did not write: removed, or still there because they could not be removed.
    QStringList removed, notRemoved;
};

// Writes the year's files into dir: <ENTE_CODICE>_<anno>_<n>.TXT. Stop is asked of progress
// before each record. Only a complete run touches what the folder held: its files take their
// names and the older files of that municipality and year that it did not write go.
Outcome write(Tdm &dm, const QVariant &annualitaId, int anno, const QString &dir, Progress *progress);

// "Sono stati creati i seguenti file: ...", with the files removed.
QString filesMessage(const QStringList &files, const QStringList &removed = {},
                     const QStringList &notRemoved = {});
extern const char *const StoppedText;
extern const char *const RemovedText;      // "Sono stati rimossi i seguenti file non più validi:"
extern const char *const NotRemovedText;   // "Non è stato possibile rimuovere i seguenti file non più validi:"

}  // namespace supply
