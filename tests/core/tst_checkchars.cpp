// The check letter of a codice fiscale and the check digit of a partita IVA, and what the clerk is
// told when one is wrong. The valid codes were worked out by hand from the official tables.
#include "core/checkchars.h"

#include <QtTest>

// Each slot named with _data fills a table of rows, and QtTest runs the slot of the same name
// without _data once for every row, fetching the columns by name.
class TestCheckChars : public QObject {
    Q_OBJECT
private slots:
    void fiscalCode_data();
    void fiscalCode();
    void vatNumber_data();
    void vatNumber();
    void notice_data();
    void notice();
};

void TestCheckChars::fiscalCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("ok");
    QTest::newRow("valid") << "RSSMRA85T10A562S" << true;
    QTest::newRow("valid, woman") << "BNCLRA90A41F205I" << true;
    QTest::newRow("valid, check letter M") << "VRDGPP80C15H501M" << true;
    // Case does not matter: the lower-case and mixed-case forms of valid codes are accepted.
    QTest::newRow("lower case") << "bnclra90a41f205i" << true;
    QTest::newRow("mixed case") << "RssMra85t10A562s" << true;
    // In a homonym code, letters take the place of digits, and the check letter is computed over
    // the code as written. With N in place of 2 the letter is H, while the plain code ends in S,
    // so the row that pairs N with S must fail.
    QTest::newRow("homonym, last digit replaced") << "RSSMRA85T10A56NH" << true;
    QTest::newRow("homonym, all digits replaced") << "RSSMRAURTMLARQNJ" << true;
    QTest::newRow("homonym with the check letter of the plain code") << "RSSMRA85T10A56NS" << false;
    QTest::newRow("wrong check letter") << "RSSMRA85T10A562T" << false;
    QTest::newRow("two digits swapped") << "RSSMRA58T10A562S" << false;
    // The check character is always a letter, so a digit there fails. The notice rows below still
    // name S as the expected letter for this code.
    QTest::newRow("digit as check character") << "RSSMRA85T10A5620" << false;
    // Only the letters that can stand for a digit in a homonym code may fill a digit's place, and
    // A is not one of them.
    QTest::newRow("letter not a homonym replacement") << "RSSMRA85T10A56AS" << false;
    QTest::newRow("digit where a letter goes") << "RSSMR085T10A562S" << false;
    // An accented capital is not taken as a letter, so this 16-character code fails even though
    // its length is right.
    QTest::newRow("accented letter") << QStringLiteral("RSSMRÀ85T10A562S") << false;
    QTest::newRow("blank inside") << "RSSMRA85 10A562S" << false;
    QTest::newRow("15 characters") << "RSSMRA85T10A562" << false;
    QTest::newRow("17 characters") << "RSSMRA85T10A562SX" << false;
    // Nothing is trimmed: the trailing blank makes 17 characters.
    QTest::newRow("trailing blank") << "RSSMRA85T10A562S " << false;
    // An 11-digit partita IVA is never accepted as a codice fiscale.
    QTest::newRow("partita IVA") << "12345678903" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCheckChars::fiscalCode()
{
    QFETCH(QString, code);
    QFETCH(bool, ok);
    QCOMPARE(checkchars::fiscalCodeCheckOk(code), ok);
}

void TestCheckChars::vatNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("ok");
    // Worked through for 12345678903: the digits in odd places give 1+3+5+7+9 = 25. The digits in
    // even places are doubled, and 9 is taken from any result over 9, giving 4+8+3+7+0 = 22. The
    // total 47 ends in 7, and 10 − 7 gives the check digit 3.
    QTest::newRow("valid") << "12345678903" << true;
    QTest::newRow("valid, leading zero") << "01234567897" << true;
    // The 9 in an even place doubles to 18 and counts as 9, so 02790221218 sums to 11 + 21 = 32
    // and its check digit is 8.
    QTest::newRow("valid, doubled digit over 9") << "02790221218" << true;
    QTest::newRow("valid, check digit 2") << "80000000002" << true;
    QTest::newRow("wrong check digit") << "12345678904" << false;
    // Swapping the first two digits moves them between odd and even places, so the sum becomes 46
    // and the expected digit becomes 4.
    QTest::newRow("two digits swapped") << "21345678903" << false;
    // The sum for all zeros would give check digit 0, yet the row expects rejection, so an
    // all-zero number is refused whatever its sum.
    QTest::newRow("all zeros") << "00000000000" << false;
    QTest::newRow("10 digits") << "1234567890" << false;
    QTest::newRow("12 digits") << "123456789030" << false;
    QTest::newRow("letter") << "1234567890A" << false;
    QTest::newRow("blank inside") << "12345 78903" << false;
    QTest::newRow("codice fiscale") << "RSSMRA85T10A562S" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCheckChars::vatNumber()
{
    QFETCH(QString, number);
    QFETCH(bool, ok);
    QCOMPARE(checkchars::vatNumberCheckOk(number), ok);
}

void TestCheckChars::notice_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("notice");
    QTest::newRow("fiscal code, wrong letter") << "RSSMRA85T10A562T" << "Carattere di controllo errato: atteso S";
    QTest::newRow("fiscal code lower case, wrong letter") << "bnclra90a41f205a" << "Carattere di controllo errato: atteso I";
    QTest::newRow("homonym, wrong letter") << "RSSMRA85T10A56NS" << "Carattere di controllo errato: atteso H";
    // A digit in the check place still gets a notice, because only that place is wrong and the
    // expected letter can be computed.
    QTest::newRow("fiscal code, digit as check character") << "RSSMRA85T10A5620" << "Carattere di controllo errato: atteso S";
    QTest::newRow("fiscal code, right") << "RSSMRA85T10A562S" << "";
    QTest::newRow("fiscal code lower case, right") << "bnclra90a41f205i" << "";
    // A code of the wrong shape gets no notice at all, rather than a notice about its check
    // letter.
    QTest::newRow("fiscal code, wrong shape") << "RSSMR085T10A562T" << "";
    QTest::newRow("partita IVA, wrong digit") << "12345678904" << "Cifra di controllo errata: attesa 3";
    // For 55555555551 the odd places give 25 and the five even places give 10 each, counted as 1,
    // for 30 in all, so the expected digit is 0.
    QTest::newRow("partita IVA, check digit 0 expected") << "55555555551" << "Cifra di controllo errata: attesa 0";
    QTest::newRow("partita IVA, right") << "12345678903" << "";
    // No notice for all zeros, which matches the all-zero number being refused outright above.
    QTest::newRow("partita IVA, all zeros") << "00000000000" << "";
    QTest::newRow("15 characters") << "RSSMRA85T10A562" << "";
    QTest::newRow("10 digits") << "1234567890" << "";
    QTest::newRow("11 characters, not digits") << "1234567890A" << "";
    QTest::newRow("empty") << "" << "";
}

void TestCheckChars::notice()
{
    QFETCH(QString, code);
    QFETCH(QString, notice);
    // A notice always ends with the expected character, so the two functions must agree on it.
    QCOMPARE(checkchars::checkCharacterNotice(code), notice);
    // the character the notice names, or the one a right code ends with
    const QChar expected = checkchars::expectedCheckCharacter(code);
    // With a notice, expectedCheckCharacter must return the notice's last character. For a right
    // code it must return the code's own last character, upper-cased so lower-case input compares
    // equal. For any other code its result is not checked.
    if (!notice.isEmpty())
        QCOMPARE(expected, notice.back());
    else if (checkchars::fiscalCodeCheckOk(code) || checkchars::vatNumberCheckOk(code))
        QCOMPARE(expected, code.back().toUpper());
}

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestCheckChars)
#include "tst_checkchars.moc"
