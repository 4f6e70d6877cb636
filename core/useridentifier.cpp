/*
 * Checks database user names against the plain-identifier rule and gives their capitalised and
 * quoted forms. quoted() adds quotes without escaping anything inside, so it counts on a name that
 * passed isValid().
 */
#include "useridentifier.h"

namespace useridentifier {

const char *const InvalidText =
    "Utente non valido.\rIl nome utente può contenere solo lettere (senza accenti), cifre e i caratteri "
    "\"_\" e \"$\", deve iniziare con una lettera e non può superare i 31 caratteri.";

namespace {
// ASCII letters only, so an accented letter fails the check.
bool isLetter(QChar c) { return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
}  // namespace

bool isValid(const QString &name)
{
    // Only the first character must be a letter, so "_x" and "1x" fail while "x_1$" passes.
    if (name.isEmpty() || name.size() > MaxLength || !isLetter(name.front()))
        return false;
    for (QChar c : name)
        if (!isLetter(c) && !isDigit(c) && c != QLatin1Char('_') && c != QLatin1Char('$'))
            return false;
    return true;
}

QString normalized(const QString &name) { return name.toUpper(); }

QString quoted(const QString &name) { return QLatin1Char('"') + normalized(name) + QLatin1Char('"'); }

}  // namespace useridentifier
