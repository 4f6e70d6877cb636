#pragma once
// A small writer of the binary Excel workbook (.xls): BIFF8 records in the "Workbook" stream of
// an OLE2 compound file, as Excel 97 to 2003 write it and as LibreOffice Calc, Excel and xlrd
// read it. Text cells only, no formats beyond the default one.
//
// Sheets are added one after another; cells go to the last sheet added, in any order (a cell
// set twice keeps its last text). Rows and columns are counted from 1, as a spreadsheet shows
// them: a sheet holds MaxRowsPerSheet rows and MaxColumns columns, and a longer list goes on in
// a further sheet, which the caller adds. Every text lands in the shared-string table once
// however many cells show it; a text with no character beyond Latin-1 is stored one byte a
// character, any other in UTF-16, so accents and the euro sign are kept. An empty text leaves
// the cell empty, which is how a spreadsheet shows an empty text cell.
//
// Memory: eight bytes a cell plus each distinct text once; the file is written in one pass
// straight to its device, with no copy of the whole workbook in memory.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace spreadsheet {

class XlsWorkbook {
public:
    static constexpr int MaxRowsPerSheet = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxSheetNameLength = 31;
    static constexpr int MaxTextLength = 32767;   // characters of a cell's text; the rest is cut

    // Adds a sheet and makes it the one setCell() fills. The name is cut to MaxSheetNameLength
    // characters and each of : \ / ? * [ ] in it becomes '_'; an empty name becomes "Foglio" and
    // the sheet's number. Two sheets whose names differ only by case make save() fail.
    void addSheet(const QString &name);
    int sheetCount() const { return int(m_sheets.size()); }
    QString sheetName(int index) const { return m_sheets.at(index).name; }

    // Sets the text of a cell of the last sheet added; false, and nothing set, when there is no
    // sheet yet or the cell lies outside 1..MaxRowsPerSheet, 1..MaxColumns.
    bool setCell(int row, int column, const QString &text);

    // Writes the workbook; a file already there is replaced only once the new one is complete.
    // On failure answers false with the reason in *error (when given).
    bool save(const QString &path, QString *error = nullptr);
    bool write(QIODevice *device, QString *error = nullptr);
    QByteArray bytes();

private:
    struct Cell {
        quint16 row;      // from 0
        quint16 column;   // from 0
        quint32 string;   // index in the shared-string table, or Cleared
    };
    static constexpr quint32 Cleared = 0xFFFFFFFF;   // an empty text set over an earlier one
    struct Sheet {
        QString name;
        QList<Cell> cells;
        bool ordered = true;   // cells already by row, then column, with no cell twice
    };

    void putInOrder(Sheet &sheet);
    QString nameProblem() const;

    QList<Sheet> m_sheets;
    QStringList m_strings;
    QHash<QString, quint32> m_stringIndex;
};

}  // namespace spreadsheet
