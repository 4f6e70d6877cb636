#pragma once
// The check of a whole year: the editor's blocking and non-blocking checks and the check
// characters of the fiscal code or partita IVA, run over every record of the year, those that
// were never opened (without STATO) included; and the fiscal codes that occur more than once
// with overlapping occupation periods on the same cadastral identifiers. The records are read
// in one snapshot of the database, one statement for all of them; nothing is written.

#include "data/annuality.h"

#include <QDateTime>
#include <QString>
#include <QVector>

class Progress;
class Tdm;

namespace yearcheck {

// The problem of a record that shares its fiscal code and its cadastral identifiers with
// another record of the year whose occupation period overlaps its own: the heading of its group;
// each record's problem adds its identifiers and period ("...: Fg. 31 Part. 1207 Sub. 1, dal
// 01/01/2001").
extern const char *const DuplicateText;
// A 16-character code without the codice fiscale's shape.
extern const char *const FiscalShapeText;
// 11 characters that are no partita IVA the tax office gives (not all digits, or all zeros).
extern const char *const VatShapeText;

struct Finding {
    qint64 recordId = 0;   // RUOLO_ID
    QString fiscalCode;
    QString name;          // surname and name of a person, the company name otherwise
    QString problem;
    bool blocking = false; // a problem that forbids saving the record in the editor
    // The heading the problem is listed under: the problem itself, but for a wrong check
    // character, whose text tells the expected one and so differs from record to record.
    QString group;
    // What the problem says beyond its heading: empty when it is the heading, the text after
    // "heading: " when it goes on from it, else the whole problem.
    QString detail() const;
};

struct Outcome {
    enum class Kind { Done, Stopped } kind = Kind::Done;
    int records = 0;               // records read
    QVector<Finding> findings;     // by group (blocking groups first), then by fiscal code and record
    int blockingRecords() const;   // records with at least one blocking problem
};

// "Record controllati: N; problemi: M; record con problemi bloccanti: K"
QString summaryText(const Outcome &outcome);

// The headings of the wrong check characters' groups.
extern const char *const FiscalCheckGroup;
extern const char *const VatCheckGroup;

// Checks every record of the year. Stop is asked of progress every hundred records; a stopped
// check answers Stopped with no findings. The database's errors are thrown (fb::Error).
Outcome checkYear(Tdm &dm, const Annuality &year, Progress *progress);

// The findings in a spreadsheet (.xls): the headings "Problema", "Bloccante", "Codice fiscale",
// "Nominativo", "Dettaglio" in row 1, one finding a row from row 2 in the order of the outcome; a
// list longer than a sheet goes on in further sheets, each with its headings. A file already
// there is replaced only once the new one is complete. Answers the writer's error, empty when
// written.
QString writeXls(const Outcome &outcome, int year, const QString &path);
// folder + "controllo_<year>_ddmmyyyy-hhnnss.xls".
QString xlsFileName(const QString &folder, int year, const QDateTime &when);

// "Sez. A Fg. 12 Part. 345 Sub. 3", the parts that are empty left out.
QString identifierText(const QString &sezione, const QString &foglio, const QString &particella,
                       const QString &subalterno);

// A cadastral identifier as the office compares it: without surrounding blanks and leading zeros.
QString identifierKey(const QString &identifier);

}  // namespace yearcheck
