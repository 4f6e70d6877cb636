// The .xls writer: workbooks written here and read back by xlrd, as another program would.
#include "core/xlswriter.h"

#include "../support/xlsread.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using spreadsheet::XlsWorkbook;

using Fill = std::function<void(XlsWorkbook &)>;
// Registering Fill lets QTest::addColumn and QFETCH carry the lambda that fills each workbook in
// readBy_data.
Q_DECLARE_METATYPE(Fill)

namespace {

// The sheets read back from a workbook's bytes; an empty array (and a failed check) when xlrd
// cannot read them.
QJsonArray readBack(const QByteArray &bytes)
{
    // The temporary folder and the file inside it are deleted when this function returns, after
    // xlsread has read the path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xls"));
    QFile file(path);
    // A failed open or a short write returns an empty array, so the caller's comparison fails
    // instead of reading a partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    return xlsread::readBack(path);
}

using xlsread::describe;

// Reads four bytes starting at `at` as an unsigned little-endian number; the bytes 01 02 00 00
// give 0x0201, which is 513.
quint32 le32(const QByteArray &bytes, int at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
           quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
}

}  // namespace

class TestXlsWriter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readBy_data();
    void readBy();
    void manyAndLongStrings();
    void rowsOverTwoSheets();
    void refusedCells_data();
    void refusedCells();
    void sameSheetNameRefused();
    void savedFile();
};

// Every check reads workbooks back through xlrd, so without it the whole test case is skipped.
void TestXlsWriter::initTestCase()
{
    if (!xlsread::hasXlrd())
        QSKIP(XLRD_MISSING_TEXT);
}

void TestXlsWriter::readBy_data()
{
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<QString>("expected");

    // describe writes each sheet as its name, a colon, then its rows separated by " | ", with
    // cells joined by commas. Row 2 is never set, yet it still comes out as "," across the sheet's
    // two columns.
    QTest::newRow("sheet name, headings, a row left empty") << Fill([](XlsWorkbook &book) {
        book.addSheet(QStringLiteral("Korvalen export"));
        book.setCell(1, 1, QStringLiteral("Codice Fiscale"));
        book.setCell(1, 2, QStringLiteral("Cognome"));
        book.setCell(3, 1, QStringLiteral("RSSMRA80A01H501U"));
        book.setCell(3, 2, QStringLiteral("Rossi"));
    }) << "Korvalen export: Codice Fiscale,Cognome | , | RSSMRA80A01H501U,Rossi";

    // A null QString and "" both read back as empty, while " " stays a blank. Row 4 holds only an
    // empty text, so no row is added for it, and the sheet ends at row 2, four columns wide.
    QTest::newRow("empty cells and texts") << Fill([](XlsWorkbook &book) {
        book.addSheet(QStringLiteral("Elenco"));
        book.setCell(1, 1, QStringLiteral("a"));
        book.setCell(1, 2, QString());
        book.setCell(1, 3, QStringLiteral(""));
        book.setCell(1, 4, QStringLiteral("d"));
        book.setCell(2, 2, QStringLiteral(" "));
        book.setCell(4, 1, QString());
    }) << "Elenco: a,,,d | , ,,";

    // Texts that look like numbers or dates stay strings: "00123" keeps its zeros and "1e3" does
    // not become 1000.
    QTest::newRow("leading zeros stay text") << Fill([](XlsWorkbook &book) {
        book.addSheet(QStringLiteral("Numeri"));
        book.setCell(1, 1, QStringLiteral("00123"));
        book.setCell(1, 2, QStringLiteral("0"));
        book.setCell(1, 3, QStringLiteral("12"));
        book.setCell(1, 4, QStringLiteral("1e3"));
        book.setCell(1, 5, QStringLiteral("01/03/2009"));
    }) << "Numeri: 00123,0,12,1e3,01/03/2009";

    // Characters outside Latin-1, such as the euro sign and Greek letters, must come back
    // unchanged in both the cells and the sheet name.
    QTest::newRow("accents, euro and beyond") << Fill([](XlsWorkbook &book) {
        book.addSheet(QString::fromUtf16(u"Città"));
        book.setCell(1, 1, QString::fromUtf16(u"à è ì ò ù"));
        book.setCell(1, 2, QString::fromUtf16(u"€ 12,50"));
        book.setCell(1, 3, QString::fromUtf16(u"Forlì"));
        book.setCell(1, 4, QString::fromUtf16(u"Ελληνικά Ω"));
        book.setCell(1, 5, QString::fromUtf16(u"ÀÉ ÿ"));
    }) << QString::fromUtf16(u"Città: à è ì ò ù,€ 12,50,Forlì,Ελληνικά Ω,ÀÉ ÿ");

    // The same text is set in all six cells of a three-by-two block and must read back in every
    // one of them.
    QTest::newRow("one text in many cells") << Fill([](XlsWorkbook &book) {
        book.addSheet(QStringLiteral("Uguali"));
        for (int row = 1; row <= 3; ++row)
            for (int column = 1; column <= 2; ++column)
                book.setCell(row, column, QStringLiteral("RM"));
    }) << "Uguali: RM,RM | RM,RM | RM,RM";

    // Setting a cell again replaces its text, and setting a null text clears it, so row 2 reads
    // back empty. The order of the calls does not matter, and the sheet is three columns wide
    // because of a3.
    QTest::newRow("cells out of order, set twice, cleared") << Fill([](XlsWorkbook &book) {
        book.addSheet(QStringLiteral("Ordine"));
        book.setCell(3, 2, QStringLiteral("c2"));
        book.setCell(1, 3, QStringLiteral("a3"));
        book.setCell(1, 1, QStringLiteral("primo"));
        book.setCell(1, 1, QStringLiteral("a1"));
        book.setCell(2, 1, QStringLiteral("via"));
        book.setCell(3, 1, QStringLiteral("c1"));
        book.setCell(2, 1, QString());
    }) << "Ordine: a1,,a3 | ,, | c1,c2,";

    // MaxColumns itself is a valid column, so the row reads back as MaxColumns - 1 empty cells
    // joined by commas, followed by "fine".
    QTest::newRow("the last column") << Fill([](XlsWorkbook &book) {
        book.addSheet(QStringLiteral("Bordi"));
        book.setCell(1, XlsWorkbook::MaxColumns, QStringLiteral("fine"));
    }) << QStringLiteral("Bordi: ") + QString(XlsWorkbook::MaxColumns - 1, QLatin1Char(',')) + QStringLiteral("fine");

    // A sheet that has no cells reads back as its name and a colon, with no rows at all.
    QTest::newRow("an empty sheet alone") << Fill([](XlsWorkbook &book) {
        book.addSheet(QStringLiteral("Korvalen export"));
    }) << "Korvalen export:";

    // Sheets are joined by " // " in the order they were added. The empty sheet Due sits between
    // the others, and in Tre only cell (2,2) is set inside a two-by-two block.
    QTest::newRow("an empty sheet between two") << Fill([](XlsWorkbook &book) {
        book.addSheet(QStringLiteral("Uno"));
        book.setCell(1, 1, QStringLiteral("x"));
        book.addSheet(QStringLiteral("Due"));
        book.addSheet(QStringLiteral("Tre"));
        book.setCell(2, 2, QStringLiteral("y"));
    }) << "Uno: x // Due: // Tre: , | ,y";

    QTest::newRow("sheet names cut, cleaned, given") << Fill([](XlsWorkbook &book) {
        book.addSheet(QStringLiteral("Ruolo 2009: case/uffici [tutti] e negozi"));
        book.addSheet(QString());
        book.addSheet(QString::fromUtf16(u"Tassa € *?\\"));
    }) << QString::fromUtf16(u"Ruolo 2009_ case_uffici _tutti_: // Foglio2: // Tassa € ___:");
}

void TestXlsWriter::readBy()
{
    QFETCH(Fill, fill);
    QFETCH(QString, expected);

    // A fresh workbook is filled by the row's lambda, and its bytes are read back and described as
    // one line for comparison.
    XlsWorkbook book;
    fill(book);
    QCOMPARE(describe(readBack(book.bytes())), expected);
}

// Texts past the 8224 bytes of one record: the table goes on in CONTINUE records, a long text
// split across them, and the headers of the short ones falling at every place of a record.
void TestXlsWriter::manyAndLongStrings()
{
    QStringList texts;
    texts << QString(20000, QChar(u'è'));                                    // one byte a character
    texts << QString::fromUtf16(u"€").repeated(9000) + QStringLiteral("x");  // two bytes
    for (int i = 0; i < 4000; ++i) {
        // Each text is "voce i " followed by i % 37 copies of one letter, so the lengths shift
        // from text to text. Every third text also gets a euro sign, which needs two bytes per
        // character.
        QString text = QStringLiteral("voce %1 ").arg(i) + QString(i % 37, QLatin1Char('a' + i % 26));
        if (i % 3 == 0)
            text += QString::fromUtf16(u"€");
        texts << text;
    }
    // This text is ten characters over the limit, and the loop below expects it back cut to
    // MaxTextLength.
    texts << QString(XlsWorkbook::MaxTextLength + 10, QLatin1Char('z'));

    XlsWorkbook book;
    book.addSheet(QStringLiteral("Testi"));
    // Text i goes to row i + 1, column 1 + i % 3; for example, text 4 goes to row 5, column 2.
    for (int i = 0; i < texts.size(); ++i)
        book.setCell(i + 1, 1 + i % 3, texts.at(i));
    const QJsonArray sheets = readBack(book.bytes());
    QCOMPARE(sheets.size(), 1);
    const QJsonArray rows = sheets.at(0)[QLatin1String("rows")].toArray();
    QCOMPARE(rows.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        // Each cell reads back as a pair of xlrd's cell type and value; type 1 is xlrd's text
        // type.
        const QJsonArray cell = rows.at(i).toArray().at(i % 3).toArray();
        QCOMPARE(cell.at(0).toInt(), 1);
        QCOMPARE(cell.at(1).toString(), texts.at(i).left(XlsWorkbook::MaxTextLength));
    }
}

// 70,000 rows of eight columns, the shape of an export: a full sheet and the rest on a second.
// The file is big enough for the compound file's allocation table to need its extension.
void TestXlsWriter::rowsOverTwoSheets()
{
    const int total = 70000;
    // Column 1 holds the record number padded to seven digits (42 becomes "0000042"). Column 2
    // holds "Roma". Any other column holds "column-record%1000", so column 5 of record 1234 is
    // "5-234".
    auto text = [](int record, int column) {
        return column == 1 ? QStringLiteral("%1").arg(record, 7, 10, QLatin1Char('0'))
                           : column == 2 ? QStringLiteral("Roma")
                                         : QStringLiteral("%1-%2").arg(column).arg(record % 1000);
    };
    XlsWorkbook book;
    for (int record = 0; record < total; ++record) {
        // The row runs from 1 to MaxRowsPerSheet and then wraps to 1, which starts the second
        // sheet, "Korvalen export (2)".
        const int row = record % XlsWorkbook::MaxRowsPerSheet + 1;
        if (row == 1)
            book.addSheet(record == 0 ? QStringLiteral("Korvalen export") : QStringLiteral("Korvalen export (2)"));
        for (int column = 1; column <= 8; ++column)
            QVERIFY(book.setCell(row, column, text(record, column)));
    }
    const QByteArray bytes = book.bytes();
    // The message ties the header word at byte 72 to the allocation table's extension; a value
    // above zero shows that this many rows made the file large enough to need it.
    QVERIFY2(le32(bytes, 72) > 0, "the file should need sectors of the table's extension");

    const QJsonArray sheets = readBack(bytes);
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets.at(0)[QLatin1String("name")].toString(), QStringLiteral("Korvalen export"));
    QCOMPARE(sheets.at(1)[QLatin1String("name")].toString(), QStringLiteral("Korvalen export (2)"));
    // The first sheet is full, and the second holds only what remains of the 70,000 records.
    QCOMPARE(sheets.at(0)[QLatin1String("rows")].toArray().size(), XlsWorkbook::MaxRowsPerSheet);
    QCOMPARE(sheets.at(1)[QLatin1String("rows")].toArray().size(), total - XlsWorkbook::MaxRowsPerSheet);
    int record = 0;
    for (const QJsonValue &sheet : sheets) {
        for (const QJsonValue &row : sheet[QLatin1String("rows")].toArray()) {
            const QJsonArray cells = row.toArray();
            QCOMPARE(cells.size(), 8);
            for (int column = 1; column <= 8; ++column) {
                // On the first cell that differs, the test fails with that record, column and
                // text, instead of comparing every cell one by one.
                if (cells.at(column - 1)[1].toString() != text(record, column))
                    QFAIL(qPrintable(QStringLiteral("record %1, column %2: %3").arg(record).arg(column).arg(
                        cells.at(column - 1)[1].toString())));
            }
            ++record;
        }
    }
    // record is counted across both sheets, so reaching the total shows that the second sheet
    // continues exactly where the first one stopped.
    QCOMPARE(record, total);
}

void TestXlsWriter::refusedCells_data()
{
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    // With no sheet yet, even cell (1,1) is refused.
    QTest::newRow("no sheet yet") << false << 1 << 1;
    QTest::newRow("row 0") << true << 0 << 1;
    QTest::newRow("past the last row") << true << XlsWorkbook::MaxRowsPerSheet + 1 << 1;
    QTest::newRow("column 0") << true << 1 << 0;
    QTest::newRow("past the last column") << true << 1 << XlsWorkbook::MaxColumns + 1;
}

void TestXlsWriter::refusedCells()
{
    QFETCH(bool, sheet);
    QFETCH(int, row);
    QFETCH(int, column);

    XlsWorkbook book;
    if (sheet)
        book.addSheet(QStringLiteral("Foglio"));
    // setCell returns false and keeps nothing. In the no-sheet case, the sheet added afterwards
    // still reads back empty, so the refused cell was not saved for later.
    QVERIFY(!book.setCell(row, column, QStringLiteral("x")));
    if (!sheet)
        book.addSheet(QStringLiteral("Foglio"));
    QCOMPARE(describe(readBack(book.bytes())), QStringLiteral("Foglio:"));
}

void TestXlsWriter::sameSheetNameRefused()
{
    XlsWorkbook book;
    book.addSheet(QStringLiteral("Korvalen export"));
    // These two names differ only in case, so save fails, the error message names the second one,
    // and no file is created.
    book.addSheet(QStringLiteral("KORVALEN EXPORT"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doppio.xls"));
    QString error;
    QVERIFY(!book.save(path, &error));
    QVERIFY2(error.contains(QStringLiteral("KORVALEN EXPORT")), qPrintable(error));
    QVERIFY(!QFile::exists(path));
}

// A file of the same name is replaced; a folder that is not there gives the reason.
void TestXlsWriter::savedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export_05032009-143012.xls"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is longer than the workbook, so any leftover tail from it would make the
        // byte comparison below fail.
        old.write(QByteArray(100000, 'x'));
    }
    XlsWorkbook book;
    book.addSheet(QStringLiteral("Korvalen export"));
    book.setCell(1, 1, QStringLiteral("Codice Fiscale"));
    QString error;
    QVERIFY2(book.save(path, &error), qPrintable(error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), book.bytes());

    // why not, in Italian: the system's text is English
    const QString missing = dir.filePath(QStringLiteral("manca/export.xls"));
    // For a folder that does not exist, save returns false and sets an Italian message naming both
    // the file and the folder, with native separators.
    QVERIFY(!book.save(missing, &error));
    QCOMPARE(error, QStringLiteral("Impossibile creare il file %1: la cartella %2 non esiste.")
                        .arg(QDir::toNativeSeparators(missing), QDir::toNativeSeparators(dir.filePath(QStringLiteral("manca")))));
    // A folder with the file's own name gets its own message.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("cartella.xls")));
    const QString folder = dir.filePath(QStringLiteral("cartella.xls"));
    QVERIFY(!book.save(folder, &error));
    QCOMPARE(error, QStringLiteral("Impossibile creare il file %1: esiste già una cartella con questo nome.")
                        .arg(QDir::toNativeSeparators(folder)));
}

QTEST_GUILESS_MAIN(TestXlsWriter)
#include "tst_xlswriter.moc"
