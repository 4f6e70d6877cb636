#pragma once
// What the printed documents get from a roll record with no database and no window: the user
// function MIADATA that every template may call, and the questionnaire sent to an occupant
// whose record lacks data: one row of mtQuestionario per missing item, with its options to
// tick, and the variables of the letter's heading and address block.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include <optional>

namespace documents {

// The name under which templates call MIADATA.
inline const QString MiaDataName = QStringLiteral("MIADATA");

// A date as "dd/MM/yyyy"; empty text when the value holds no date. A value is taken as a day
// number (whole days since 30 December 1899): a date, a date and time, or a number; it is a date
// only when that number is greater than zero. Texts are read as numbers or ISO dates.
QString MIADATA(const QVariant &value);

// The report's user-function handler: MIADATA of the argument, or a null value for any other
// function name (the template then gets nothing from the call).
QVariant userFunction(const QString &name, const QVariant &argument);

// Whether a date column holds a date, by the rule of MIADATA.
bool hasDate(const QVariant &value);

// The municipality list (COMUNI) for the domicile's code: name and province by CODICE, letter
// case ignored. Filled in the list's order; for a code that occurs twice the first row wins.
class MunicipalityList {
public:
    struct Municipality {
        QString name;       // COMUNE
        QString province;   // PROV
    };
    void add(const QString &code, const QString &name, const QString &province);
    // Nothing for an empty or unknown code.
    std::optional<Municipality> find(const QString &code) const;
    int size() const { return map_.size(); }

private:
    QHash<QString, Municipality> map_;
};

// One row of mtQuestionario: a missing item and the options to tick for it, one per line, the
// lines separated by carriage returns; an empty mask when the occupant writes the value by hand.
struct QuestionarioRow {
    QString Descr;   // up to 200 characters
    QString mask;
};

// An item the questionnaire asks for when the record lacks it.
struct QuestionarioItem {
    QString column;   // RUOLO column
    bool date;        // missing when it holds no date; a text when it holds no characters
    QString Descr;
    QString mask;
};
// The items in the order the questionnaire lists them.
const QVector<QuestionarioItem> &questionarioItems();

// The variables of the questionnaire, in the order of its address block.
const QStringList &questionarioVariables();   // ENTE, DENOMINAZIONE, INDIRIZZO, CIVICO, KM, CITTA, CAP, PROV

struct Questionario {
    QVector<QuestionarioRow> mtQuestionario;   // only the missing items, in the order above
    QVariantMap variables;                     // every name of questionarioVariables(), as text
};

// The questionnaire of one roll record, its columns by name (a column not given is empty).
// ente: the municipality's denomination (ENTI.ENTE_DENOMINAZIONE_1, read anew by the caller).
Questionario questionario(const QVariantMap &record, const MunicipalityList &comuni, const QString &ente);

}  // namespace documents
