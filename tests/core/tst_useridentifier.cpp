// The user names the program accepts: plain Firebird identifiers only, kept in capitals.
#include "core/useridentifier.h"

#include <QtTest>

class TestUserIdentifier : public QObject {
    Q_OBJECT
private slots:
    void isValid_data();
    void isValid();
    void normalizedAndQuoted();
};

void TestUserIdentifier::isValid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("capitals") << "MROSSI" << true;
    // Lower case is accepted here; normalized then turns it into capitals, as the last test shows.
    QTest::newRow("lower case") << "mrossi" << true;
    QTest::newRow("digits, underscore, dollar") << "M_ROSSI$2" << true;
    // Thirty-one characters are accepted and thirty-two refused, so the length limit lies between
    // these two rows.
    QTest::newRow("31 characters") << QString(31, QLatin1Char('A')) << true;
    QTest::newRow("32 characters") << QString(32, QLatin1Char('A')) << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("digit first") << "1ROSSI" << false;
    QTest::newRow("underscore first") << "_ROSSI" << false;
    QTest::newRow("blank") << "M ROSSI" << false;
    QTest::newRow("quote") << "M'ROSSI" << false;
    QTest::newRow("double quote") << "M\"ROSSI" << false;
    QTest::newRow("semicolon") << "MROSSI;DROP" << false;
    QTest::newRow("hyphen") << "M-ROSSI" << false;
    // Only unaccented letters pass, so the capital O with a grave accent makes the whole name
    // invalid.
    QTest::newRow("accented letter") << QStringLiteral("NICOLÒ") << false;
    QTest::newRow("dot") << "M.ROSSI" << false;
}

void TestUserIdentifier::isValid()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(useridentifier::isValid(name), valid);
}

void TestUserIdentifier::normalizedAndQuoted()
{
    QCOMPARE(useridentifier::normalized(QStringLiteral("mRossi_1")), QStringLiteral("MROSSI_1"));
    // quoted capitalises before it adds the double quotes, so "mrossi" becomes "\"MROSSI\"".
    QCOMPARE(useridentifier::quoted(QStringLiteral("mrossi")), QStringLiteral("\"MROSSI\""));
}

QTEST_APPLESS_MAIN(TestUserIdentifier)
#include "tst_useridentifier.moc"
