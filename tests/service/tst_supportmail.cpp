// "Scrivici": the mailto: address of the message to support, and the main window's entries
// handing it to the desktop.
#include "support/mainstation.h"

#include "app/frmmain.h"
#include "app/splashform.h"
#include "data/tdm.h"
#include "service/supportmail.h"

#include <QAction>
#include <QFileInfo>
#include <QtTest>

namespace {

// keys keeps every field name in the order found, so tests can check that there are no extra
// fields.
struct Decoded {
    QString recipient, subject;
    QStringList lines;
    QStringList keys;
};

// Taken apart by hand as a mail client does: "?" ends the recipient, "&" separates the fields,
// "=" ends a field's name; only then is each piece decoded.
Decoded decode(const QUrl &url)
{
    // Splits the still-encoded text, so an escaped "&" or "=" inside the denomination cannot be
    // mistaken for a separator.
    const QByteArray text = url.toEncoded();
    Decoded d;
    if (!text.startsWith("mailto:"))
        return d;
    const int q = text.indexOf('?');
    // Offset 7 skips "mailto:". The recipient runs up to the "?".
    d.recipient = QUrl::fromPercentEncoding(text.mid(7, q - 7));
    for (const QByteArray &field : text.mid(q + 1).split('&')) {
        const int eq = field.indexOf('=');
        const QByteArray key = field.left(eq);
        const QString value = QUrl::fromPercentEncoding(field.mid(eq + 1));
        d.keys << QString::fromLatin1(key);
        if (key == "subject")
            d.subject = value;
        else if (key == "body")
            d.lines = value.split(QStringLiteral("\r\n"));
    }
    return d;
}

void setDenomination(const QString &db, const QString &name)
{
    // Writes straight to the database, outside the window's own connection, and doubles any quote
    // so the name stays one SQL literal.
    testdb::execute(testdb::embedded(db), QStringLiteral("UPDATE ENTI SET ENTE_DENOMINAZIONE_1 = '%1'")
                                              .arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''"))));
}

}  // namespace

class TestSupportMail : public QObject {
    Q_OBJECT

private slots:
    void url_data();
    void url();
    void entryHandsTheMessage_data();
    void entryHandsTheMessage();
    void noMailClient();
};

void TestSupportMail::url_data()
{
    QTest::addColumn<QString>("denomination");
    QTest::newRow("empty") << QString();
    QTest::newRow("accents and separators") << QStringLiteral("Comune di Forlì & Sant'Agata sul Santerno +1; a=b #2 ?");
    QTest::newRow("line break") << QStringLiteral("Unione dei Comuni\r\ndella Valle");
}

void TestSupportMail::url()
{
    QFETCH(QString, denomination);
    const QUrl url = supportmail::messageUrl(QStringLiteral("assistenza@velmora.example"), QStringLiteral("korvalen"),
                                             QStringLiteral("8.03"), denomination);
    QVERIFY(url.isValid());
    // nothing a mail client could split or read as a space is left bare
    const QByteArray encoded = url.toEncoded();
    const QByteArray query = encoded.mid(encoded.indexOf('?') + 1);
    // Only unreserved characters, "%", "&" and "=" may appear in the query. Spaces, "+", "#", "?"
    // and ";" from the denomination must all be escaped.
    for (char c : query)
        QVERIFY2(QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%&=").contains(c), encoded.constData());

    const Decoded d = decode(url);
    // The recipient carries a display name before the address given.
    QCOMPARE(d.recipient, QStringLiteral("Assistenza Velmora <assistenza@velmora.example>"));
    QCOMPARE(d.keys, (QStringList{"subject", "body"}));
    QCOMPARE(d.subject, QStringLiteral("Messaggio da :") + denomination);
    // A denomination with a line break spans several body lines, so the body is compared with
    // bodyLines instead of the fixed list.
    if (!denomination.contains(QLatin1Char('\n'))) {
        QCOMPARE(d.lines, (QStringList{"Prodotto:korvalen", "Versione:8.03", QStringLiteral("Cliente: ") + denomination, "",
                                       "Inserire qui i Vostri commenti ......."}));
    } else {
        QCOMPARE(d.lines.join(QStringLiteral("\r\n")), supportmail::bodyLines("korvalen", "8.03", denomination).join("\r\n"));
    }
    // The closing prompt follows an empty line: two CRLF pairs.
    QVERIFY(encoded.contains("%0D%0A%0D%0AInserire"));
}

void TestSupportMail::entryHandsTheMessage_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("toolbar") << QStringLiteral("tbScrivici");
    QTest::newRow("menu") << QStringLiteral("mScrivici");
}

void TestSupportMail::entryHandsTheMessage()
{
    QFETCH(QString, entry);
    MainStation station;
    station.openDatabase();
    station.dm->ini().supportMail = QStringLiteral("aiuto@comune.example");
    station.openMainWindow();
    ScriptedPrompter &prompter = station.prompter;
    ScriptedDesktop &desktop = station.desktop;
    const QString db = station.db.path();
    auto *action = station.frm->findChild<QAction *>(entry);
    QVERIFY(action && action->isEnabled());

    // the denomination is read when the message is made, not when the window opened
    setDenomination(db, QStringLiteral("Comune di Forlì & C."));
    action->trigger();
    QCOMPARE(desktop.requests.size(), 1);
    QCOMPARE(desktop.requests[0].kind, QStringLiteral("url"));
    // The product name is the executable's base name.
    const QString product = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The URL handed over equals messageUrl built from the same inputs, passed as its encoded
    // text.
    QCOMPARE(desktop.requests[0].args,
             QStringList{QString::fromLatin1(supportmail::messageUrl(QStringLiteral("aiuto@comune.example"), product,
                                                                     QStringLiteral("8.03"), QStringLiteral("Comune di Forlì & C."))
                                                 .toEncoded())});
    QCOMPARE(decode(QUrl::fromEncoded(desktop.requests[0].args[0].toLatin1())).lines.value(2),
             QStringLiteral("Cliente: Comune di Forlì & C."));
    // No message is shown, and the busy cursor is gone afterwards.
    QVERIFY(prompter.shown.isEmpty());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestSupportMail::noMailClient()
{
    MainStation station;
    ScriptedPrompter &prompter = station.prompter;
    ScriptedDesktop &desktop = station.desktop;
    // The desktop refuses the URL. The request is still made once, then one message gives the
    // address to write to by hand.
    desktop.succeed = false;
    station.openDatabase();
    station.dm->ini().supportMail = QStringLiteral("aiuto@comune.example");
    station.openMainWindow();
    station.frm->tbScrivici->trigger();
    QCOMPARE(desktop.requests.size(), 1);
    QCOMPARE(prompter.texts().size(), 1);
    QCOMPARE(prompter.texts()[0].trimmed(),
             QStringLiteral("Non è stato possibile aprire il programma di posta elettronica di questa postazione.\r"
                            "Scrivere all'assistenza all'indirizzo aiuto@comune.example"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(TestSupportMail)
#include "tst_supportmail.moc"
