#pragma once
// The roll of a year against the cadastral archive: the units of the archive that no record of
// the year names ("which properties does nobody pay for?") and the records of the year whose
// identifiers the archive does not know.
//
// Identifiers are compared as the office compares them (yearcheck::identifierKey): without
// surrounding blanks and leading zeros, letter case aside, on all four of section, sheet, parcel
// and subalterno; a missing value equals an empty one (and "0" equals none). A unit counts as
// named when any of its identifiers is. A unit whose identifiers are all empty names nothing and
// is not listed; a record with no identifier at all is not listed either, only counted: it tells
// nothing about the archive, and the year check already reports the identifiers a record lacks.
//
// The comparison runs on the server, as two anti-joins over the expression indexes
// IDX_IDENTIF_CHIAVE and IDX_RUOLO_CHIAVE, in one snapshot of the database; nothing is written.

#include "data/annuality.h"

#include <QString>
#include <QStringList>
#include <QVector>

class Progress;
class Tdm;

namespace crosscheck {

extern const char *const UnitsSheetName;     // "Unità non dichiarate"
extern const char *const RecordsSheetName;   // "Record senza unità"

// A unit of the archive no record of the year names.
struct Unit {
    qint64 uiuId = 0;
    QString sezione, foglio, particella, subalterno;   // its first identifier, as stored
    QStringList otherIdentifiers;   // its further identifiers, each as yearcheck::identifierText() writes it
    QString address;   // its addresses: street and house numbers, several joined with "; "
    QString holders;   // its holders: "COGNOME NOME" or the company, with the fiscal code; "; "
};

// A record of the year whose identifiers no unit of the archive has.
struct Record {
    qint64 recordId = 0;   // RUOLO_ID
    QString fiscalCode;
    QString name;          // surname and name of a person, the company name otherwise
    QString sezione, foglio, particella, subalterno;   // as stored
    QString address;       // INDIRIZZO and NUM_CIVICO
};

struct Outcome {
    enum class Kind { Done, Stopped } kind = Kind::Done;
    QVector<Unit> undeclaredUnits;   // by sheet, parcel, subalterno, section, then unit
    QVector<Record> unknownRecords;  // likewise, then record
    int recordsWithoutIdentifiers = 0;   // records of the year with all four identifiers empty
    bool clean() const { return undeclaredUnits.isEmpty() && unknownRecords.isEmpty(); }
};

// Compares the year's records with the archive. The progress moves per phase (units, then
// records); Stop is asked before each phase and every hundred rows fetched, and a stopped
// comparison answers Stopped with empty lists. The database's errors are thrown (fb::Error).
Outcome crossCheck(Tdm &dm, const Annuality &year, Progress *progress);

// "Unità non dichiarate: N; record senza unità: M; record senza identificativi catastali: K"
QString summaryText(const Outcome &outcome);
// Writes both lists to an .xls workbook at path (a file there is replaced): the sheets
// UnitsSheetName and RecordsSheetName, each with a title in row 1, the headings in row 2 and a
// row per unit or record from row 3, going on in further sheets ("... (2)") past a sheet's
// rows. Answers an empty text, or the writer's reason for failing.
QString exportXls(const Outcome &outcome, int year, const QString &path);

// The two statements, for a look at their plans: the identifiers of the units no record of the
// year (:ANNUALITA_ID) names, with their addresses and holders; the records of the year with no
// unit, and those with no identifier.
QString unitsStatement();
QString recordsStatement();

// The headings of the two sheets.
QStringList unitHeadings();
QStringList recordHeadings();

}  // namespace crosscheck
