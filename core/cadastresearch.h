#pragma once
// The cadastral lookup's matching rules: how a value of the roll record becomes a pattern of
// the like operator (width, capitals, trimming, begins-with or contains), and the conditions of
// the four searches with every value a parameter, never written into the statement.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace cadastresearch {

enum class Match { BeginsWith, Contains };

// The first width characters of the value, letters a to z in capitals, without leading and
// trailing blanks.
QString prefix(const QString &value, int width);

// The like pattern of a value: begins-with appends "%"; contains puts "%" before and after a
// text of at most width-2 characters, before only one of width-1, nothing around one of width.
// Every character of the value counts as a wildcard here, as the like operator reads it.
QString pattern(const QString &value, int width, Match kind);

// The same pattern for "like ? escape '\'": the value's own "%", "_" and "\" are escaped so
// that they match only themselves; the "%" added by the rules stay wildcards.
QString literalPattern(const QString &value, int width, Match kind);
QString escapeLike(const QString &text);
inline constexpr char EscapeChar = '\\';

// The four choices of "Cosa cercare...", in the order of the group.
enum class Choice { FiscalCode = 0, Name = 1, Company = 2, Address = 3 };
const QStringList &choiceCaptions();   // "Codice fiscale", "Cognome e/o Nome", ...

// What the search reads of the record being edited.
struct Values {
    QString fiscalCode, surname, firstName, company, street, houseNumber;
};

// The search of one choice: the table searched and the condition on it, with its parameters
// named as :NAME; or, when the value it needs is empty, the message to show instead.
struct Search {
    QString missing;                         // "Codice fiscale non presente", ...
    QString table;                           // INTESTATI or INDIRIZZI
    QString condition;
    QList<QPair<QString, QVariant>> params;  // by name
    bool isValid() const { return missing.isEmpty(); }
};

// A begins-with on UPPER(column) is written "STARTING WITH :P", which the expression index on
// UPPER(column) serves and which matches exactly what "like 'P%'" matches; contains are
// "like :P escape '\'". A first name is compared beside the surname, without its own index.
Search build(Choice choice, const Values &v, bool cadastralFirstNames);

// The messages of the lookup.
extern const char *const NothingFound;       // "Nessun voce individuata"
extern const char *const IdentifiersCopied;  // "Identificativi inseriti"

}  // namespace cadastresearch
