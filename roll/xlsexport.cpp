/*
 * Writes the records of one workspace tab of a year into an .xls workbook. exportTab opens a
 * database snapshot and counts the tab's records in it with tabRecordCount, so the progress
 * maximum matches the rows it then reads. It runs the tab's own statement and looks up the column
 * positions once. Each row goes to the current sheet, and startSheet opens a new sheet with
 * headings whenever the current one is full. The snapshot is committed before saving; a stop
 * request returns Stopped without saving anything.
 */
#include "xlsexport.h"

#include "core/progress.h"
#include "core/rolltabs.h"
#include "core/xlswriter.h"
#include "data/busycursor.h"
#include "data/tdm.h"
#include "roll/tabrecords.h"

#include <QDir>

namespace xlsexport {

const char *const SheetName = "Korvalen export";
const char *const Caption = "Esportazione in Excel";
const char *const FolderTitle = "Cartella di destinazione";

namespace {
// Rows of a sheet above the records: the headings and an empty row.
constexpr int HeadRows = 2;
// The progress bar moves every this many records (and at the last one).
constexpr int ProgressStep = 100;

// The columns read, in this order.
enum Column { CodiceFiscale, Persona, Cognome, Nome, RagSoc, Indirizzo, NumCivico, Interno, Scala, ColumnCount };
// Indexed by Column, so these names must stay in the enum's order: at[] is filled from them.
const char *const columnNames[ColumnCount] = {"OCC_CODICE_FISCALE", "OCC_PERSONA", "OCC_COGNOME",
                                              "OCC_NOME",           "OCC_RAGSOC",  "INDIRIZZO",
                                              "NUM_CIVICO",         "INTERNO",     "SCALA"};

// A column's value as its stored text; null gives an empty text.
QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

void startSheet(spreadsheet::XlsWorkbook &book)
{
    // Sheets count from 1, so the first sheet gets the plain name and the second gets "(2)".
    book.addSheet(sheetName(book.sheetCount() + 1));
    // Only row 1 is written, leaving row 2 empty, so records begin at row HeadRows + 1.
    const QStringList heads = headings();
    for (int c = 0; c < heads.size(); ++c)
        book.setCell(1, c + 1, heads[c]);
}
}  // namespace

QStringList headings()
{
    return {QStringLiteral("Codice Fiscale"), QStringLiteral("Cognome"),   QStringLiteral("Nome"),
            QStringLiteral("Ragione Sociale"), QStringLiteral("Indirizzo"), QStringLiteral("N. civico"),
            QStringLiteral("Interno"),         QStringLiteral("Scala")};
}

QString sheetName(int n)
{
    const QString base = QString::fromLatin1(SheetName);
    // For example, n = 3 gives "Korvalen export (3)"; 0 and negative numbers also give the plain
    // name.
    return n <= 1 ? base : base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
}

int recordsPerSheet() { return spreadsheet::XlsWorkbook::MaxRowsPerSheet - HeadRows; }

QString fileName(const QString &folder, const QDateTime &when)
{
    QString name = folder;
    // Both '/' and the native separator are accepted, so a root such as "C:\" gets no second
    // separator.
    if (!name.endsWith(QLatin1Char('/')) && !name.endsWith(QDir::separator()))
        name += QLatin1Char('/');
    // The name is exact to the second, so a second export within the same second gets the same
    // name.
    return name + QStringLiteral("export_") + when.toString(QStringLiteral("ddMMyyyy-HHmmss")) + QStringLiteral(".xls");
}

int tabNamed(const QString &caption)
{
    const QStringList captions = rolltabs::tabCaptions();
    for (int i = 0; i < captions.size(); ++i)
        if (captions[i].compare(caption.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString writtenText(const QString &file)
{
    return QStringLiteral("Il file ") + QDir::toNativeSeparators(file) + QStringLiteral(" è stato creato nella posizione indicata.");
}

Outcome exportTab(Tdm &dm, const Annuality &year, int tab, const QString &folder, Progress *progress, const QDateTime &when)
{
    Outcome out;
    out.file = fileName(folder, when);
    BusyCursor hourglass(BusyCursor::Kind::Hourglass);

    // the tab's own statement and order, its count and its rows of one moment
    const QString statement = rolltabs::tabStatement(tab);
    const QString aid = QStringLiteral("ANNUALITA_ID");
    std::unique_ptr<fb::Transaction> snapshot = dm.newSnapshot();
    // Counted in the same snapshot as the rows, so the last record fetched is the one that reaches
    // the maximum.
    const int total = tabRecordCount(*snapshot, year, tab);
    if (progress)
        progress->setMaximum(total);

    fb::Statement rows(snapshot->connection(), *snapshot);
    rows.prepare(statement);
    rows.setParam(aid, year.id);
    rows.execute();
    int at[ColumnCount];
    for (int c = 0; c < ColumnCount; ++c)
        at[c] = rows.columnIndex(QString::fromLatin1(columnNames[c]));

    spreadsheet::XlsWorkbook book;
    startSheet(book);
    int row = HeadRows;   // the last row filled on the current sheet
    while (rows.fetch()) {
        if (progress && progress->stopRequested()) {   // asked before each record
            rows.close();
            progress->reset();
            out.kind = Outcome::Kind::Stopped;
            out.file.clear();
            return out;
        }
        // The check comes before the increment, so a full sheet starts a new one only when another
        // record arrives, and no empty sheet is added at the end.
        if (row == spreadsheet::XlsWorkbook::MaxRowsPerSheet) {
            startSheet(book);
            row = HeadRows;
        }
        ++row;
        auto put = [&](int column, Column c) { book.setCell(row, column, text(rows.value(at[c]))); };
        put(1, CodiceFiscale);
        // When OCC_PERSONA is "1", surname and name go in columns 2 and 3 and column 4 stays
        // empty. Any other value, null included, puts the company name in column 4.
        if (text(rows.value(at[Persona])) == QLatin1String("1")) {
            put(2, Cognome);
            put(3, Nome);
        } else {
            put(4, RagSoc);
        }
        put(5, Indirizzo);
        put(6, NumCivico);
        put(7, Interno);
        put(8, Scala);
        ++out.records;
        // For example, with a total of 250 the bar is set at 100, 200 and 250.
        if (progress && (out.records % ProgressStep == 0 || out.records == total))
            progress->setValue(out.records);
    }
    // The snapshot ends once every row is read, so a failed save has no database work left open.
    snapshot->commit();
    out.sheets = book.sheetCount();

    QString error;
    if (!book.save(out.file, &error)) {
        out.kind = Outcome::Kind::Failed;
        out.error = error;
        // The name is cleared so that a failed export reports no file.
        out.file.clear();
    } else {
        out.kind = Outcome::Kind::Written;
    }
    if (progress)
        progress->reset();
    return out;
}

}  // namespace xlsexport
