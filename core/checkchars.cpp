#include "checkchars.h"

namespace checkchars {

namespace {

constexpr int FiscalCodeLength = 16;
constexpr int VatNumberLength = 11;

// The value of a character in an odd position (1-based) of the codice fiscale; a digit counts
// as the letter in the same place of the alphabet (0 as A, 1 as B, ...).
constexpr int OddValues[26] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18,
                               20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};

// The letters that stand for the digits 0-9 in a homonym's code.
const QLatin1String HomonymLetters("LMNPQRSTUV");

bool isLetter(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Whether position i (0-based) of a codice fiscale holds a digit (or its homonym letter):
// the year (7-8), the day (10-11) and the place (13-15), 1-based.
bool isDigitPosition(int i) { return i == 6 || i == 7 || i == 9 || i == 10 || i == 12 || i == 13 || i == 14; }

// Only the letters a-z are raised: a full case mapping would turn some characters into two.
QChar asciiUpper(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 'a' + 'A') : c; }

// The 16 characters in capitals if the first 15 have the codice fiscale's shape, else an empty
// text; the 16th is only compared with the check letter.
QString fiscalCodeShape(const QString &code)
{
    if (code.size() != FiscalCodeLength)
        return QString();
    QString upper(FiscalCodeLength, QChar());
    for (int i = 0; i < FiscalCodeLength; ++i)
        upper[i] = asciiUpper(code.at(i));
    for (int i = 0; i < FiscalCodeLength - 1; ++i) {
        const QChar c = upper.at(i);
        const bool ok = isDigitPosition(i) ? isDigit(c) || HomonymLetters.contains(c) : isLetter(c);
        if (!ok)
            return QString();
    }
    return upper;
}

// The check letter of the first 15 characters of a codice fiscale in capitals, of its shape.
QChar fiscalCheckLetter(const QString &upper)
{
    int sum = 0;
    for (int i = 0; i < FiscalCodeLength - 1; ++i) {
        const QChar c = upper.at(i);
        const int index = isDigit(c) ? c.unicode() - '0' : c.unicode() - 'A';
        sum += (i % 2 == 0) ? OddValues[index] : index;  // i even: an odd position, 1-based
    }
    return QChar('A' + sum % 26);
}

bool isVatShape(const QString &number)
{
    if (number.size() != VatNumberLength)
        return false;
    for (QChar c : number)
        if (!isDigit(c))
            return false;
    return true;
}

// The check digit of the first ten digits of a partita IVA.
int vatCheckDigit(const QString &number)
{
    int sum = 0;
    for (int i = 0; i < VatNumberLength - 1; ++i) {
        int d = number.at(i).unicode() - '0';
        if (i % 2 == 1) {  // an even position, 1-based
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return (10 - sum % 10) % 10;
}

}  // namespace

bool fiscalCodeCheckOk(const QString &code)
{
    const QString upper = fiscalCodeShape(code);
    return !upper.isEmpty() && fiscalCheckLetter(upper) == upper.at(FiscalCodeLength - 1);
}

bool vatNumberCheckOk(const QString &number)
{
    if (!isVatShape(number) || number == QString(VatNumberLength, QLatin1Char('0')))
        return false;
    return vatCheckDigit(number) == number.at(VatNumberLength - 1).unicode() - '0';
}

QChar expectedCheckCharacter(const QString &code)
{
    const QString upper = fiscalCodeShape(code);
    if (!upper.isEmpty())
        return fiscalCheckLetter(upper);
    if (isVatShape(code))
        return QChar('0' + vatCheckDigit(code));
    return QChar();
}

QString checkCharacterNotice(const QString &code)
{
    const QChar expected = expectedCheckCharacter(code);
    if (expected.isNull() || expected == asciiUpper(code.back()))
        return QString();
    return expected.isDigit() ? QStringLiteral("Cifra di controllo errata: attesa ") + expected
                              : QStringLiteral("Carattere di controllo errato: atteso ") + expected;
}

}  // namespace checkchars
