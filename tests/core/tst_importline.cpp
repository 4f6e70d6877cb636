// A municipality's file as an import schema reads it: values by format, the cut of a line into
// fields, the filter, and the lines of a file read as a stream.
#include "core/importline.h"
#include "core/wincp.h"

#include <QBuffer>
#include <QtTest>

using namespace importing;

namespace {

// A stream that hands out at most a few bytes per read, and fails once its bytes are spent
// when asked to: every line end, CR LF pair and Ctrl-Z lands on a read boundary somewhere.
class Trickle : public QIODevice {
public:
    // The step caps every read. With failAtEnd set, the stream reports an error once its bytes are
    // spent instead of simply running dry.
    Trickle(QByteArray bytes, qint64 step, bool failAtEnd = false)
        : bytes_(std::move(bytes)), step_(step), failAtEnd_(failAtEnd)
    {
        // Opening Unbuffered keeps QIODevice from reading ahead into its own buffer, so every read
        // the reader makes reaches readData and gets at most step bytes.
        open(ReadOnly | Unbuffered);
    }
    // A sequential device cannot seek or report a size, so the reader has to cope with whatever
    // each read hands it.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        // The smallest of the amount asked for, the step, and what remains, which is 0 once
        // everything has been handed out.
        const qint64 n = qMin(qMin(max, step_), qint64(bytes_.size()) - pos_);
        // An error is returned only when one was asked for, and only after all bytes are spent.
        // Otherwise a spent stream returns 0.
        if (n == 0 && failAtEnd_) {
            setErrorString(QStringLiteral("disco non leggibile"));
            return -1;
        }
        memcpy(data, bytes_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }
    // The stream is read-only, so every write fails.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 pos_ = 0;
    qint64 step_;
    bool failAtEnd_;
};

// Collects every line and checks after each one that lineNumber counts lines from 1. On a mismatch
// the whole result becomes a single entry naming the number, so the comparison fails and shows
// what went wrong.
QByteArrayList readAll(QIODevice &device)
{
    LineReader reader(device);
    QByteArrayList lines;
    QByteArray line;
    while (reader.next(line)) {
        lines << line;
        if (reader.lineNumber() != lines.size())
            return {"line number " + QByteArray::number(reader.lineNumber())};
    }
    return lines;
}

// Turns each view into a byte array so that the fields can be compared with, and printed as, a
// QByteArrayList.
QByteArrayList views(const QVector<QByteArrayView> &fields)
{
    QByteArrayList out;
    for (QByteArrayView f : fields)
        out << f.toByteArray();
    return out;
}

}  // namespace

class TestImportLine : public QObject {
    Q_OBJECT

private slots:
    void convertValue_data();
    void convertValue();
    void layout();
    void splitDelimited_data();
    void splitDelimited();
    void fixedField_data();
    void fixedField();
    void filter_data();
    void filter();
    void lines_data();
    void lines();
    void readError();
    void decodeField();
};

void TestImportLine::convertValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("expected");

    // A null QVariant means the conversion produced no value.
    const QVariant none;
    // Two-digit years pivot at 50: 00 to 49 fall in 2000 to 2049, and 50 to 99 fall in 1950 to
    // 1999, as the rows for 49, 50, 00, 09 and 99 show.
    QTest::newRow("GGMMAA 49 is 2049") << "010149" << "GGMMAA" << QVariant(QDate(2049, 1, 1));
    QTest::newRow("GGMMAA 50 is 1950") << "010150" << "GGMMAA" << QVariant(QDate(1950, 1, 1));
    // 2000 is a leap year, so 29 February 2000 is a real date and is accepted.
    QTest::newRow("GGMMAA 00 is 2000") << "290200" << "GGMMAA" << QVariant(QDate(2000, 2, 29));
    QTest::newRow("GGMMAAAA") << "05032009" << "GGMMAAAA" << QVariant(QDate(2009, 3, 5));
    // An impossible date, a day 0 or a year 0 gives no value, rather than being adjusted to a
    // nearby date.
    QTest::newRow("GGMMAAAA 31 February: empty") << "31022005" << "GGMMAAAA" << none;
    QTest::newRow("GGMMAAAA day 0: empty") << "00032005" << "GGMMAAAA" << none;
    QTest::newRow("GGMMAAAA year 0: empty") << "01010000" << "GGMMAAAA" << none;
    // Only the first eight characters are read, and anything after them is ignored.
    QTest::newRow("GGMMAAAA what follows is not looked at") << "05032009 ore 12" << "GGMMAAAA"
                                                           << QVariant(QDate(2009, 3, 5));
    // Too few characters, or any of the eight that is not a digit, gives no value. A blank or a
    // plus sign is refused even though a number parser might accept it.
    QTest::newRow("GGMMAAAA year cut short: empty") << "0503200" << "GGMMAAAA" << none;
    QTest::newRow("GGMMAAAA a letter: empty") << "05O32009" << "GGMMAAAA" << none;
    QTest::newRow("GGMMAAAA a blank: empty") << " 5032009" << "GGMMAAAA" << none;
    QTest::newRow("GGMMAAAA a sign: empty") << "+5032009" << "GGMMAAAA" << none;
    QTest::newRow("GGMMAAAA nothing: empty") << "" << "GGMMAAAA" << none;
    // The fields sit in fixed places: day at characters 1–2, month at 4–5 and year at 7–10. The
    // characters between them are not checked.
    QTest::newRow("GG/MM/AAAA") << "05/03/2009" << "GG/MM/AAAA" << QVariant(QDate(2009, 3, 5));
    QTest::newRow("GG/MM/AAAA separators not looked at") << "05x03-2009" << "GG/MM/AAAA"
                                                         << QVariant(QDate(2009, 3, 5));
    // A one-digit month pushes the later fields out of their places, so the date fails.
    QTest::newRow("GG/MM/AAAA one-digit month: empty") << "05/3/2009" << "GG/MM/AAAA" << none;
    // The two-digit year form uses the same pivot as GGMMAA.
    QTest::newRow("GG/MM/AA 09") << "05.03.09" << "GG/MM/AA" << QVariant(QDate(2009, 3, 5));
    QTest::newRow("GG/MM/AA 99") << "31/12/99" << "GG/MM/AA" << QVariant(QDate(1999, 12, 31));
    // An empty format means plain text: blanks and control characters are trimmed from both ends
    // only, and inner blanks are kept.
    QTest::newRow("text trimmed of blanks and controls") << "\t \x01 Via Roma 1 \r\x1f" << ""
                                                        << QVariant(QStringLiteral("Via Roma 1"));
    QTest::newRow("text: inner blanks kept") << "  A  B  " << "" << QVariant(QStringLiteral("A  B"));
    // DEL and the C1 controls count as controls and are trimmed. The no-break space is not
    // trimmed, so it stays at the front.
    QTest::newRow("text: DEL and C1 controls trimmed") << QString::fromUtf16(u"\u0081X\u007f\u009d") << ""
                                                       << QVariant(QStringLiteral("X"));
    QTest::newRow("text: no-break space is not a blank") << QString::fromUtf16(u"\u00a0X") << ""
                                                         << QVariant(QString::fromUtf16(u"\u00a0X"));
    // When trimming leaves nothing, the result is still a string, only an empty one.
    QTest::newRow("text: only blanks is an empty text") << " \t " << "" << QVariant(QStringLiteral(""));
    QTest::newRow("text: nothing is an empty text") << "" << "" << QVariant(QStringLiteral(""));
    // A format code that is not recognised falls back to trimmed text, and so does a known code
    // written in lower case.
    QTest::newRow("unknown code is text") << " 010149 " << "AAMMGG" << QVariant(QStringLiteral("010149"));
    QTest::newRow("codes are exact: lower case is text") << "010149" << "ggmmaa"
                                                         << QVariant(QStringLiteral("010149"));
}

void TestImportLine::convertValue()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QVariant, expected);

    const QVariant actual = importing::convertValue(text, format);
    // Types are compared first so that a string can never pass for an expected date or for an
    // empty result.
    QCOMPARE(actual.typeId(), expected.typeId());
    QCOMPARE(actual, expected);
    if (expected.typeId() == QMetaType::QString)
        QVERIFY(!actual.toString().isNull());   // an empty text, never a null one
}

void TestImportLine::layout()
{
    // "1" is delimited and "2 campi" is fixed width, so text may follow the digit. A leading blank
    // or a null string gives Other.
    QCOMPARE(layoutOf(QStringLiteral("1")), Layout::Delimited);
    QCOMPARE(layoutOf(QStringLiteral("2 campi")), Layout::FixedWidth);
    QCOMPARE(layoutOf(QStringLiteral(" 1")), Layout::Other);
    QCOMPARE(layoutOf(QString()), Layout::Other);
}

void TestImportLine::splitDelimited_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArrayList>("fields");

    // A separator at the end closes the last field without opening an empty one, while two
    // separators in a row do make an empty field between them.
    QTest::newRow("separator at the end: no field after it") << QByteArray("A;B;") << ';' << QByteArrayList{"A", "B"};
    QTest::newRow("consecutive separators: an empty field") << QByteArray("A;;C") << ';' << QByteArrayList{"A", "", "C"};
    // Quotes are ordinary bytes, so a separator inside them still splits the field.
    QTest::newRow("quotes mean nothing") << QByteArray("\"Rossi; Mario\";12") << ';'
                                         << QByteArrayList{"\"Rossi", " Mario\"", "12"};
    // An empty line has no fields, while a lone separator has one empty field before it.
    QTest::newRow("empty line: no field") << QByteArray("") << ';' << QByteArrayList{};
    QTest::newRow("a lone separator: one empty field") << QByteArray(";") << ';' << QByteArrayList{""};
    QTest::newRow("leading separator") << QByteArray(";A") << ';' << QByteArrayList{"", "A"};
    // With a blank as separator, each blank counts on its own: two blanks make an empty field, and
    // the trailing blank adds none.
    QTest::newRow("a single blank as separator") << QByteArray("A B  C ") << ' '
                                                 << QByteArrayList{"A", "B", "", "C"};
    QTest::newRow("no separator: the whole line") << QByteArray("A;B") << ',' << QByteArrayList{"A;B"};
}

void TestImportLine::splitDelimited()
{
    QFETCH(QByteArray, line);
    QFETCH(char, separator);
    QFETCH(QByteArrayList, fields);

    // The form that returns a vector and the form that fills one must agree. Both sets of views
    // point into line, which outlives the comparisons.
    QCOMPARE(views(importing::splitDelimited(line, separator)), fields);
    // The vector starts with a stale entry, so the filling form has to clear it before adding
    // fields.
    QVector<QByteArrayView> reused{QByteArrayView("stale")};
    importing::splitDelimited(line, separator, reused);
    QCOMPARE(views(reused), fields);
}

void TestImportLine::fixedField_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("expected");   // null: the field sets nothing

    // Starts are 1-based on the 10-character line ABCDEFGHIJ. A field that runs past the end is
    // cut to what is there, so 8 for 5 gives HIJ.
    QTest::newRow("8 of 5: to the line's end") << 8 << 5 << QByteArray("HIJ");
    // A start past the last character gives no field at all, which is different from an empty
    // field.
    QTest::newRow("11: beyond the end") << 11 << 1 << QByteArray();
    QTest::newRow("10: the last character") << 10 << 5 << QByteArray("J");
    QTest::newRow("1 of 3") << 1 << 3 << QByteArray("ABC");
    QTest::newRow("whole line") << 1 << 10 << QByteArray("ABCDEFGHIJ");
    // Length 0 gives a field that is present but empty, while start 0 gives no field.
    QTest::newRow("length 0: empty") << 3 << 0 << QByteArray("");
    QTest::newRow("start 0: nothing") << 0 << 3 << QByteArray();
}

void TestImportLine::fixedField()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);

    const auto field = importing::fixedField("ABCDEFGHIJ", start, length);
    // A null expected array stands for no field, and an empty one for a present but empty field.
    QCOMPARE(field.has_value(), !expected.isNull());
    if (field)
        QCOMPARE(field->toByteArray(), expected);
}

void TestImportLine::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("line");   // Windows-1252
    QTest::addColumn<bool>("accepted");

    // The filter matches the start of the line regardless of case. A line shorter than the filter
    // fails, and an empty filter accepts every line, even an empty one.
    QTest::newRow("ab: AB123") << "ab" << QByteArray("AB123") << true;
    QTest::newRow("ab: ab123") << "ab" << QByteArray("ab123") << true;
    QTest::newRow("XYZ: xyz, all of it") << "XYZ" << QByteArray("xyz") << true;
    QTest::newRow("ab: xab") << "ab" << QByteArray("xab") << false;
    QTest::newRow("ab: a, shorter") << "ab" << QByteArray("a") << false;
    QTest::newRow("ab: empty line") << "ab" << QByteArray("") << false;
    QTest::newRow("no filter: empty line") << "" << QByteArray("") << true;
    // Blanks and signs in the filter are compared as plain characters, not as patterns.
    QTest::newRow("1;: blanks and signs are plain characters") << "1;" << QByteArray("1;x") << true;
    // The line's bytes are read as Windows-1252 before comparing, so single bytes above 0x7F can
    // match the filter's accented letters in either case.
    QTest::newRow("à: À") << QString::fromUtf16(u"\u00e0") << QByteArray("\xc0 1") << true;
    QTest::newRow("ÿ: Ÿ, which Windows-1252 keeps at 0x9F") << QString::fromUtf16(u"\u00ff")
                                                           << QByteArray("\x9f") << true;
    // Only case is ignored: an accented letter does not match its plain letter.
    QTest::newRow("a: á") << "a" << QByteArray("\xe1") << false;
}

void TestImportLine::filter()
{
    QFETCH(QString, filter);
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);

    QCOMPARE(LineFilter(filter).accepts(line), accepted);
}

void TestImportLine::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("lines");

    // Both CR LF and LF end a line, and a last line with no end still counts.
    QTest::newRow("CR LF") << QByteArray("A1\r\nB2\r\n") << QByteArrayList{"A1", "B2"};
    QTest::newRow("LF, last line without an end") << QByteArray("A1\nB2") << QByteArrayList{"A1", "B2"};
    // Empty lines come back as empty lines, but the final line end does not open an extra one.
    QTest::newRow("empty lines are lines") << QByteArray("\r\nA\r\n\r\n") << QByteArrayList{"", "A", ""};
    // Only a CR followed by LF ends a line; a lone CR stays in the line's bytes.
    QTest::newRow("a lone CR stays in the line") << QByteArray("A\rB\r\n") << QByteArrayList{"A\rB"};
    // Ctrl-Z ends the input wherever it appears. The part of the line before it is still returned,
    // and nothing after it is read.
    QTest::newRow("Ctrl-Z mid-line ends the input") << QByteArray("A1\r\nB2\x1a" "C3\r\nD4\r\n")
                                                    << QByteArrayList{"A1", "B2"};
    // A Ctrl-Z on a line of its own does not produce an empty line.
    QTest::newRow("Ctrl-Z on a line of its own") << QByteArray("A1\r\n\x1a\r\nB2\r\n") << QByteArrayList{"A1"};
    QTest::newRow("Ctrl-Z first") << QByteArray("\x1a" "A1\r\n") << QByteArrayList{};
    QTest::newRow("empty file") << QByteArray() << QByteArrayList{};

    const QByteArray big(1024 * 1024, 'x');
    // A line far longer than the reader's buffer still comes back whole.
    QTest::newRow("a line of 1 MB") << QByteArray(big + "\r\nB2\r\n") << QByteArrayList{big, "B2"};
    const qsizetype b = LineReader::BufferSize;
    // With reads filling the buffer from the file's start, b − 2 bytes plus five more make a line
    // of b + 3 bytes that runs past the end of the first buffer.
    const QByteArray acrossBuffer = QByteArray(b - 2, 'a') + "bcdef";
    QTest::newRow("a line across the buffer's end") << QByteArray(acrossBuffer + "\r\nB2") << QByteArrayList{acrossBuffer, "B2"};
    // With b − 1 bytes before it, the CR takes the last place in the buffer and its LF starts the
    // next buffer, so the pair must still be seen as one line end.
    const QByteArray toCR(b - 1, 'c');
    QTest::newRow("CR ends a buffer, LF starts the next") << QByteArray(toCR + "\r\nB2\r\n") << QByteArrayList{toCR, "B2"};
    // Here the LF itself is the last byte of the buffer.
    const QByteArray toLF(b - 1, 'l');
    QTest::newRow("LF the buffer's last byte") << QByteArray(toLF + "\nB2\n") << QByteArrayList{toLF, "B2"};
    // A Ctrl-Z that is the first byte of a new buffer still ends the input.
    QTest::newRow("Ctrl-Z first in a buffer") << QByteArray(toLF + "\n\x1a" "B2\n") << QByteArrayList{toLF};
}

void TestImportLine::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, lines);

    // QBuffer hands the reader large blocks, while Trickle with a step of 3 shifts every read
    // boundary. Both must yield the same lines.
    QBuffer file(&bytes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(readAll(file), lines);

    Trickle stream(bytes, 3);
    QCOMPARE(readAll(stream), lines);
}

void TestImportLine::readError()
{
    // The nine bytes arrive in reads of up to 5 bytes, so the line end after B2 comes in the
    // second read and a third read then fails.
    Trickle stream("A1\r\nB2\r\nC", 5, true);
    LineReader reader(stream);
    QByteArray line;
    QVERIFY(reader.next(line));
    QVERIFY(reader.next(line));
    QCOMPARE(line, QByteArray("B2"));
    // failed stays false as long as complete lines can still be returned.
    QVERIFY(!reader.failed());
    QVERIFY(!reader.next(line));   // the C is not a line: the rest of it could not be read
    QVERIFY(reader.failed());
    QCOMPARE(reader.errorString(), QStringLiteral("disco non leggibile"));
    // After a failure, further calls keep returning false.
    QVERIFY(!reader.next(line));
}

void TestImportLine::decodeField()
{
    QByteArray all;
    // Every one of the 256 byte values must decode exactly as wincp::decode does.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QCOMPARE(importing::decodeField(all), wincp::decode(all));
    // The bytes 0xEC and 0x80 come out as ì and the euro sign, and the plain ASCII bytes around
    // them are unchanged.
    QCOMPARE(importing::decodeField("Forl\xec \x80"), QString::fromUtf16(u"Forl\u00ec \u20ac"));
}

// No application object is needed: the QBuffer and the Trickle stream work without one.
QTEST_APPLESS_MAIN(TestImportLine)
#include "tst_importline.moc"
