/*
 * Turns values of the edited record into like patterns and search conditions: prefix cuts, raises
 * and trims a value, around adds the wildcards, escapeLike protects the value's own wildcards, and
 * build picks, per choice, the table, the condition text and the named parameters. Nothing here
 * runs a query; values reach the statement only as parameters.
 */
#include "cadastresearch.h"

namespace cadastresearch {

const char *const NothingFound = "Nessun voce individuata";
const char *const IdentifiersCopied = "Identificativi inseriti";

// Cutting comes before trimming, so leading blanks use up the width: prefix("  rossi", 5) takes "
// ros" and gives "ROS".
QString prefix(const QString &value, int width)
{
    QString s = value.left(width);
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    // blanks are the control characters and the space, as the trimming of the stored values
    int from = 0, to = int(s.size());
    while (from < to && s.at(from).unicode() <= ' ')
        ++from;
    while (to > from && s.at(to - 1).unicode() <= ' ')
        --to;
    return s.mid(from, to - from);
}

namespace {

// length is the character count of the unescaped text, passed apart from text because text may be
// its escaped form.
QString around(const QString &text, int length, int width, Match kind)
{
    const QString pct = QStringLiteral("%");
    if (kind == Match::BeginsWith)
        return text + pct;
    // With width 50, a text of 48 characters becomes "%text%", one of 49 "%text", one of 50 the
    // text alone, so an unescaped pattern never exceeds width characters.
    if (length <= width - 2)
        return pct + text + pct;
    if (length == width - 1)
        return pct + text;
    return text;
}

}  // namespace

QString pattern(const QString &value, int width, Match kind)
{
    const QString p = prefix(value, width);
    return around(p, int(p.size()), width, kind);
}

// Puts EscapeChar before each %, _ and backslash, so 10%_ becomes 10\%\_ and the result is at most
// twice as long as the text.
QString escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char(EscapeChar))
            out += QLatin1Char(EscapeChar);
        out += c;
    }
    return out;
}

QString literalPattern(const QString &value, int width, Match kind)
{
    const QString p = prefix(value, width);
    // the rules count the characters of the value, not of its escaped form
    return around(escapeLike(p), int(p.size()), width, kind);
}

const QStringList &choiceCaptions()
{
    static const QStringList captions = {QStringLiteral("Codice fiscale"), QStringLiteral("Cognome e/o Nome"),
                                         QStringLiteral("Ragione sociale"), QStringLiteral("Indirizzo e numero")};
    return captions;
}

// Each case returns at once: with missing set and no table when its required value is empty,
// otherwise with table, condition and parameters; an optional second value only appends a
// condition joined by "and".
Search build(Choice choice, const Values &v, bool cadastralFirstNames)
{
    Search s;
    // The like operand is cast wider than any column: an escaped value may be twice as long.
    const QString likeOperand = QStringLiteral(" like cast(:%1 as varchar(220)) escape '\\'");
    switch (choice) {
    case Choice::FiscalCode:
        if (v.fiscalCode.isEmpty()) {
            s.missing = QStringLiteral("Codice fiscale non presente");
            return s;
        }
        s.table = QStringLiteral("INTESTATI");
        s.condition = QStringLiteral("(UPPER(COD_FISCALE) starting with :CF)");
        // No pattern here: starting with takes the bare prefix, so the value is neither escaped
        // nor given a "%".
        s.params << qMakePair(QStringLiteral("CF"), QVariant(prefix(v.fiscalCode, 16)));
        return s;
    case Choice::Name:
        if (v.surname.isEmpty()) {
            s.missing = QStringLiteral("Cognome non presente");
            return s;
        }
        s.table = QStringLiteral("INTESTATI");
        s.condition = QStringLiteral("(UPPER(COGNOME) starting with :COGNOME)");
        s.params << qMakePair(QStringLiteral("COGNOME"), QVariant(prefix(v.surname, 50)));
        if (!v.firstName.isEmpty()) {
            if (cadastralFirstNames) {
                // "|| ''" keeps the optimizer off the index on UPPER(NOME): the surname's index
                // finds few holders, a short first name would add thousands to intersect
                s.condition += QStringLiteral("and(UPPER(NOME) || '' starting with :NOME)");
                s.params << qMakePair(QStringLiteral("NOME"), QVariant(prefix(v.firstName, 50)));
            } else {
                s.condition += QStringLiteral("and(UPPER(COGNOME)") + likeOperand.arg(QStringLiteral("NOME")) +
                               QLatin1Char(')');
                s.params << qMakePair(QStringLiteral("NOME"),
                                      QVariant(literalPattern(v.firstName, 50, Match::Contains)));
            }
        }
        return s;
    case Choice::Company:
        if (v.company.isEmpty()) {
            s.missing = QStringLiteral("Ragione sociale non presente");
            return s;
        }
        s.table = QStringLiteral("INTESTATI");
        s.condition = QStringLiteral("(UPPER(DENOMINAZIONE) starting with :RAGSOC)");
        s.params << qMakePair(QStringLiteral("RAGSOC"), QVariant(prefix(v.company, 100)));
        return s;
    case Choice::Address:
        if (v.street.isEmpty()) {
            s.missing = QStringLiteral("Indirizzo non presente");
            return s;
        }
        s.table = QStringLiteral("INDIRIZZI");
        s.condition = QStringLiteral("(UPPER(DENOMINAZIONE)") + likeOperand.arg(QStringLiteral("VIA")) + QLatin1Char(')');
        // Contains: a street typed as any part of the name matches, its own % and _ escaped by
        // literalPattern.
        s.params << qMakePair(QStringLiteral("VIA"), QVariant(literalPattern(v.street, 50, Match::Contains)));
        if (!v.houseNumber.isEmpty()) {
            // A house number narrows the street search and is matched only against the start of
            // CIVICO1.
            s.condition += QStringLiteral("and(UPPER(CIVICO1) starting with :CIVICO)");
            s.params << qMakePair(QStringLiteral("CIVICO"), QVariant(prefix(v.houseNumber, 6)));
        }
        return s;
    }
    return s;
}

}  // namespace cadastresearch
