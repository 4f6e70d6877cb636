#pragma once
// The printed documents of a year's roll, filled and laid out but not yet shown: the list of a
// workspace tab, the sheet of one record and the questionnaire of one record. The windows show
// the result in the preview; the command line writes the list as a PDF file.
//
// Every document starts from nothing: the report's variables, dataset and template of an
// earlier document are gone, and a template that cannot be loaded stops the document with a
// message naming the file (never a print with the template loaded before).

#include "data/annuality.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>

class Dataset;
class Progress;
class Tdm;

namespace report {
class Report;
}

namespace rollprint {

extern const char *const ListTemplate;            // "elenco.frf"
extern const char *const SheetTemplate;           // "scheda.frf"
extern const char *const QuestionnaireTemplate;   // "quest.frf"

// The values the program gives every document besides its own variables, as the group SISTEMA:
// DATA (dd/mm/yyyy), ORA (hh:mm) and ENTE (the municipality's denomination).
extern const char *const SystemGroup;   // "SISTEMA"
QVariantMap systemValues(const QString &ente, const QDateTime &when);

// A roll record as a template sees it: every column by its name, and the group DESCR with the
// description of each coded column's code.
QVariantMap templateRecord(QVariantMap columns);
// The current row of a dataset over RUOLO, with what is being typed into it.
QVariantMap currentRecord(const Dataset &roll);

struct Outcome {
    enum class Kind {
        Ready,     // the report holds the rendered document
        Nothing,   // nothing to print (the record sheet of an empty list)
        Stopped,
        Failed,    // error: the message for the user (a missing template names the file)
    } kind = Kind::Failed;
    QString error;
    QString title;   // the preview's caption
    int records = 0;
};

// A list longer than this many records takes minutes and much memory to lay out (some 12 KB a
// record with the delivered template): the workspace asks first.
inline constexpr int LargeList = 5000;

// The list of the tab's records of the year, in the tab's order, with FILTRO the tab's caption.
// The records are read in one snapshot, apart from the workspace's list. With more than
// LargeList records, confirm (when given) is asked with their count; false ends the list as
// stopped. Stop is asked of progress every few records. The database's errors are thrown
// (fb::Error).
Outcome prepareList(Tdm &dm, report::Report &report, const Annuality &year, int tab, Progress *progress = nullptr,
                    const std::function<bool(int records)> &confirm = nullptr,
                    const QDateTime &when = QDateTime::currentDateTime());

// The sheet of the roll's current record (IBttRUOLO), as it stands.
Outcome prepareSheet(Tdm &dm, report::Report &report, const QDateTime &when = QDateTime::currentDateTime());

// The questionnaire of the roll's current record (IBttRUOLO, with what is being typed): the
// rows of its missing items and the variables of its address block; the municipality's name
// read anew, the domicile's town from the municipality list. The letter also gets the record
// itself as the group RECORD (RECORD.INDIRIZZO, RECORD.CAT_FOGLIO...), so that it can say which
// property it is about.
extern const char *const RecordGroup;   // "RECORD"
Outcome prepareQuestionnaire(Tdm &dm, report::Report &report, const QDateTime &when = QDateTime::currentDateTime());

}  // namespace rollprint
