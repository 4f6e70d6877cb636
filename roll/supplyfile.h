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
};

// Writes the year's files into dir: <ENTE_CODICE>_<anno>_<n>.TXT. Stop is asked of progress
// before each record.
Outcome write(Tdm &dm, const QVariant &annualitaId, int anno, const QString &dir, Progress *progress);

// "Sono stati creati i seguenti file: ..."
QString filesMessage(const QStringList &files);
extern const char *const StoppedText;

}  // namespace supply
