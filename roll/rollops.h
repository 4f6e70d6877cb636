#pragma once
// The roll of one year, as the workspace and the editor work on it: tab statements, search,
// copy of an earlier year, and the lookup of a subject by fiscal code.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class Dataset;
class Progress;
class Tdm;

namespace rollops {

extern const char *const BaseStatement;

// The ten tabs of the workspace: caption, and the statement that lists their records.
QStringList tabCaptions();
QString tabStatement(int tab);

// Search criteria from the panel's boxes: (column, trimmed value) for each box that is not blank.
QList<QPair<QString, QString>> searchCriteria(const QString &surnameOrCompany, const QString &name,
                                            const QString &fiscalCode, bool company);
// The first row, from the top, whose named columns all begin with their values, letter case
// ignored; -1 when none.
int findRow(Dataset *roll, const QList<QPair<QString, QString>> &criteria);

// The years a year's roll may be copied from: 2008 up to the year before it.
QStringList yearsBefore(int year);

// Copies every record of the given year into the roll dataset's current year, as one unit of
// work: everything copied and committed, or, on a stop asked of progress or on any error,
// everything rolled back.
enum class CopyResult { Copied, Stopped, Failed };
CopyResult copyYear(Tdm &dm, int fromYear, Progress *progress, QString *error = nullptr);
extern const char *const CopyStoppedText;

// A reporting year: its ANNUALITA row.
struct Annuality {
    qint64 id = 0;
    int year = 0;
};
// The year's row as the database holds it, created when there is none; when another
// workstation creates it at the same moment, its row. It becomes the current row of
// IBttANNUALITA, re-read when this workstation's list does not have it yet.
Annuality openAnnuality(Tdm &dm, int year);

// A subject already stored under a fiscal code, in any year.
struct Subject {
    QVariant ruoloId;
    QString kind;   // "1" person, "2" company
    QString code;
    QVariant cognome, nome, ragsoc, comuneSede, comuneSedeCod, provSede;
};
std::optional<Subject> lookupFiscalCode(Tdm &dm, const QString &code);

}  // namespace rollops
