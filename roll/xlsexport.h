#pragma once
// The records of one of the workspace's tabs written to a spreadsheet (.xls): the occupant's
// fiscal code, surname and name or company name, and the property's address, one row per
// record in the order of the tab's statement.
//
// Each sheet has the headings in row 1, row 2 empty and the records from row 3. A sheet holds
// 65,536 rows: a longer tab goes on in "Korvalen export (2)", "Korvalen export (3)" and so on,
// each with its headings, so that no record is left out. The records and their count are read
// in one snapshot of the database: what other workstations commit meanwhile does not reach the
// file. Nothing in the database changes.

#include "data/annuality.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class Progress;
class Tdm;

namespace xlsexport {

extern const char *const SheetName;     // "Korvalen export"
extern const char *const Caption;       // "Esportazione in Excel", the closing message's
extern const char *const FolderTitle;   // "Cartella di destinazione", the folder chooser's

// The eight headings of row 1.
QStringList headings();
// The name of the n-th sheet, from 1: "Korvalen export", then "Korvalen export (n)".
QString sheetName(int n);
// Records a sheet holds below its headings and the empty row.
int recordsPerSheet();

// folder + "export_ddmmyyyy-hhnnss.xls", with a separator between them unless the folder
// already ends with one (a drive or file-system root).
QString fileName(const QString &folder, const QDateTime &when);

// The tab whose caption this is, letter case ignored; -1 when none.
int tabNamed(const QString &caption);

struct Outcome {
    enum class Kind { Written, Stopped, Failed } kind = Kind::Failed;
    QString file;       // full name, when written
    int records = 0;    // records written
    int sheets = 0;
    QString error;      // for Failed: the writer's or the database's message
};

// Writes the tab's records of the year into folder (see fileName; a file of that name is
// replaced). Stop is asked of progress before each record; a stopped or failed export leaves
// no file behind. The database's errors are thrown (fb::Error).
Outcome exportTab(Tdm &dm, const Annuality &year, int tab, const QString &folder, Progress *progress,
                  const QDateTime &when = QDateTime::currentDateTime());

// "Il file <name> è stato creato nella posizione indicata."
QString writtenText(const QString &file);

}  // namespace xlsexport
