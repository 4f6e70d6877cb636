#include "core/xlswriter.h"

#include "core/fileproblem.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace spreadsheet {

namespace {

// BIFF8 record identifiers.
enum : quint16 {
    RecEof = 0x000A,
    RecCodepage = 0x0042,
    RecWindow1 = 0x003D,
    RecContinue = 0x003C,
    RecFont = 0x0031,
    RecBoundSheet = 0x0085,
    RecXf = 0x00E0,
    RecSst = 0x00FC,
    RecLabelSst = 0x00FD,
    RecExtSst = 0x00FF,
    RecDimensions = 0x0200,
    RecRow = 0x0208,
    RecWindow2 = 0x023E,
    RecStyle = 0x0293,
    RecBof = 0x0809,
};

constexpr int MaxRecordData = 8224;   // bytes of a record after its 4-byte header
constexpr int RowsPerBlock = 32;      // rows whose ROW records go together before their cells
constexpr quint16 CellXf = 15;        // the first cell format, after the 15 style formats
constexpr int FontCount = 5;          // fonts 0 to 3 and 5: index 4 is never used
constexpr int StyleXfCount = 15;

// Compound file.
constexpr int SectorSize = 512;
constexpr int MinStandardStream = 4096;   // a shorter stream would belong in the mini stream
constexpr int HeaderFatSlots = 109;
constexpr int EntriesPerSector = SectorSize / 4;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 NoEntry = 0xFFFFFFFF;

void put16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void set16(QByteArray &out, int at, quint32 value)
{
    out[at] = char(value & 0xFF);
    out[at + 1] = char((value >> 8) & 0xFF);
}

bool fitsOneByte(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// The characters of a text, one byte each (only for a text that fitsOneByte) or UTF-16LE.
void putChars(QByteArray &out, QStringView text, bool wide)
{
    for (QChar c : text) {
        if (wide)
            put16(out, c.unicode());
        else
            out.append(char(c.unicode()));
    }
}

// A sheet or font name: length in one byte, then the flags byte and the characters.
void putShortString(QByteArray &out, const QString &text)
{
    const bool wide = !fitsOneByte(text);
    out.append(char(text.size()));
    out.append(char(wide ? 1 : 0));
    putChars(out, text, wide);
}

// Where bytes go: a device, or nowhere when only the size is wanted.
class Output {
public:
    explicit Output(QIODevice *device) : m_device(device) {}

    qint64 position() const { return m_position; }
    bool failed() const { return m_failed; }

    void append(const QByteArray &bytes)
    {
        m_position += bytes.size();
        if (!m_device)
            return;
        if (bytes.size() > ChunkSize) {
            flush();
            write(bytes);
            return;
        }
        m_buffer.append(bytes);
        if (m_buffer.size() >= ChunkSize)
            flush();
    }

    void record(quint16 id, const QByteArray &data)
    {
        QByteArray head;
        put16(head, id);
        put16(head, quint32(data.size()));
        append(head);
        append(data);
    }

    void zeros(qint64 count)
    {
        const QByteArray block(SectorSize, '\0');
        while (count > 0) {
            const qint64 now = std::min<qint64>(count, block.size());
            append(now == block.size() ? block : QByteArray(int(now), '\0'));
            count -= now;
        }
    }

    void flush()
    {
        if (m_device && !m_buffer.isEmpty())
            write(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr int ChunkSize = 1 << 16;

    void write(const QByteArray &bytes)
    {
        if (!m_failed && m_device->write(bytes) != bytes.size())
            m_failed = true;
    }

    QIODevice *m_device;
    QByteArray m_buffer;
    qint64 m_position = 0;
    bool m_failed = false;
};

// The shared-string table as its SST record and the CONTINUE records after it, with where
// every eighth (or so) string starts, for the EXTSST index.
struct StringTable {
    struct Bucket {
        qint64 offset;         // of the string's header, from the start of the SST record
        quint16 inRecord;      // of the string's header, from the start of its record
    };
    QByteArray records;
    QList<Bucket> buckets;
    int stringsPerBucket = 8;
};

class RecordSplitter {
public:
    explicit RecordSplitter(QByteArray &out) : m_out(out) {}

    void begin(quint16 id)
    {
        m_start = int(m_out.size());
        put16(m_out, id);
        put16(m_out, 0);
    }
    void end() { set16(m_out, m_start + 2, quint32(m_out.size() - m_start - 4)); }
    int room() const { return MaxRecordData - int(m_out.size() - m_start - 4); }
    int start() const { return m_start; }

private:
    QByteArray &m_out;
    int m_start = 0;
};

StringTable buildStringTable(const QStringList &strings, quint32 references)
{
    StringTable table;
    const int count = int(strings.size());
    // At most 128 buckets keep the EXTSST record within one record.
    table.stringsPerBucket = std::max(8, (count + 127) / 128);

    QByteArray &out = table.records;
    RecordSplitter record(out);
    record.begin(RecSst);
    put32(out, references);
    put32(out, quint32(count));
    for (int i = 0; i < count; ++i) {
        const QString &text = strings.at(i);
        const bool wide = !fitsOneByte(text);
        const int charSize = wide ? 2 : 1;
        // A string's length and flags never go apart, nor from its first character.
        if (record.room() < 3 + (text.isEmpty() ? 0 : charSize)) {
            record.end();
            record.begin(RecContinue);
        }
        if (i % table.stringsPerBucket == 0)
            table.buckets.append({qint64(out.size()), quint16(out.size() - record.start())});
        put16(out, quint32(text.size()));
        out.append(char(wide ? 1 : 0));
        int done = 0;
        while (done < text.size()) {
            const int now = std::min(int(text.size()) - done, record.room() / charSize);
            if (now == 0) {
                // The rest goes on in a CONTINUE record, which repeats the flags byte first.
                record.end();
                record.begin(RecContinue);
                out.append(char(wide ? 1 : 0));
                continue;
            }
            putChars(out, QStringView(text).mid(done, now), wide);
            done += now;
        }
    }
    record.end();
    return table;
}

QByteArray bof(quint16 kind)
{
    QByteArray data;
    put16(data, 0x0600);   // BIFF8
    put16(data, kind);
    put16(data, 0x0DBB);   // build
    put16(data, 0x07CC);   // year
    put32(data, 0);        // file history
    put32(data, 0x06);     // lowest version that reads the file
    return data;
}

QByteArray font()
{
    QByteArray data;
    put16(data, 200);      // 10 points, in twentieths
    put16(data, 0);        // plain
    put16(data, 0x7FFF);   // automatic colour
    put16(data, 400);      // normal weight
    put16(data, 0);        // no super- or subscript
    data.append(char(0));  // no underline
    data.append(char(0));  // family
    data.append(char(0));  // character set
    data.append(char(0));
    putShortString(data, QStringLiteral("Arial"));
    return data;
}

QByteArray xf(bool style)
{
    QByteArray data;
    put16(data, 0);                        // font
    put16(data, 0);                        // number format: General
    put16(data, style ? 0xFFF5 : 0x0001);  // locked; a style's parent is none, a cell's Normal
    data.append(char(0x20));               // aligned at the bottom
    data.append(char(0));                  // no rotation
    data.append(char(0));                  // no indent
    data.append(char(style ? 0xF4 : 0));   // which attributes the format sets itself
    put32(data, 0);                        // no borders
    put32(data, 0);
    put16(data, 0x20C0);                   // pattern colours: automatic
    return data;
}

QByteArray window1()
{
    QByteArray data;
    put16(data, 0);        // window position
    put16(data, 0);
    put16(data, 0x3A98);   // window size
    put16(data, 0x1D4C);
    put16(data, 0x0038);   // scroll bars and sheet tabs shown
    put16(data, 0);        // active sheet
    put16(data, 0);        // first tab shown
    put16(data, 1);        // sheets selected
    put16(data, 0x0258);   // tab bar width
    return data;
}

QByteArray window2(bool selected)
{
    QByteArray data;
    // Grid, headers, zeros, automatic grid colour, outline symbols; the first sheet selected
    // and shown.
    put16(data, selected ? 0x06B6 : 0x00B6);
    put16(data, 0);        // top row shown
    put16(data, 0);        // left column shown
    put32(data, 0x40);     // grid colour
    put16(data, 0);        // page break preview zoom: default
    put16(data, 0);        // normal zoom: default
    put32(data, 0);
    return data;
}

}  // namespace

void XlsWorkbook::addSheet(const QString &name)
{
    QString cleaned = name.left(MaxSheetNameLength);
    for (QChar &c : cleaned) {
        if (QStringView(u":\\/?*[]").contains(c))
            c = QLatin1Char('_');
    }
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("Foglio%1").arg(m_sheets.size() + 1);
    m_sheets.append(Sheet{cleaned, {}, true});
}

bool XlsWorkbook::setCell(int row, int column, const QString &text)
{
    if (m_sheets.isEmpty() || row < 1 || row > MaxRowsPerSheet || column < 1 || column > MaxColumns)
        return false;
    Sheet &sheet = m_sheets.last();
    const Cell cell{quint16(row - 1), quint16(column - 1), 0};
    quint32 index = Cleared;
    if (!text.isEmpty()) {
        const QString kept = text.left(MaxTextLength);
        const auto found = m_stringIndex.constFind(kept);
        if (found != m_stringIndex.constEnd()) {
            index = found.value();
        } else {
            index = quint32(m_strings.size());
            m_strings.append(kept);
            m_stringIndex.insert(kept, index);
        }
    }
    const bool afterLast = sheet.cells.isEmpty() || sheet.cells.constLast().row < cell.row ||
                           (sheet.cells.constLast().row == cell.row && sheet.cells.constLast().column < cell.column);
    if (index == Cleared && afterLast)
        return true;   // an empty cell past every other: nothing to keep
    if (!afterLast)
        sheet.ordered = false;
    sheet.cells.append({cell.row, cell.column, index});
    return true;
}

// Sorts a sheet's cells by row and column; of a cell set more than once the last text stays,
// and a cell whose last text was empty goes.
void XlsWorkbook::putInOrder(Sheet &sheet)
{
    if (sheet.ordered)
        return;
    auto before = [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    std::stable_sort(sheet.cells.begin(), sheet.cells.end(), before);
    QList<Cell> &cells = sheet.cells;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i + 1 < cells.size() && !before(cells.at(i), cells.at(i + 1)))
            continue;   // the next one is the same cell, set later
        if (cells.at(i).string != Cleared)
            cells[kept++] = cells.at(i);
    }
    cells.resize(kept);
    sheet.ordered = true;
}

QString XlsWorkbook::nameProblem() const
{
    for (int i = 0; i < m_sheets.size(); ++i) {
        for (int j = 0; j < i; ++j) {
            if (m_sheets.at(i).name.compare(m_sheets.at(j).name, Qt::CaseInsensitive) == 0)
                return QStringLiteral("Due fogli hanno lo stesso nome: %1").arg(m_sheets.at(i).name);
        }
    }
    return {};
}

bool XlsWorkbook::write(QIODevice *device, QString *error)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (m_sheets.isEmpty())
        return fail(QStringLiteral("La cartella di lavoro non ha fogli."));
    if (const QString problem = nameProblem(); !problem.isEmpty())
        return fail(problem);

    quint32 references = 0;
    for (Sheet &sheet : m_sheets) {
        putInOrder(sheet);
        references += quint32(sheet.cells.size());
    }
    const StringTable strings = buildStringTable(m_strings, references);

    // The workbook stream: globals, then each sheet. Written once to measure it, which gives
    // the sheets' positions the globals name, and once for real.
    QList<qint64> sheetStarts(m_sheets.size(), 0);
    auto writeStream = [&](Output &out) {
        out.record(RecBof, bof(0x0005));
        QByteArray codepage;
        put16(codepage, 1200);   // UTF-16
        out.record(RecCodepage, codepage);
        out.record(RecWindow1, window1());
        for (int i = 0; i < FontCount; ++i)
            out.record(RecFont, font());
        for (int i = 0; i < StyleXfCount; ++i)
            out.record(RecXf, xf(true));
        out.record(RecXf, xf(false));
        QByteArray normal;
        put16(normal, 0x8000);   // built-in style on format 0
        normal.append(char(0));  // Normal
        normal.append(char(0xFF));
        out.record(RecStyle, normal);
        for (int i = 0; i < m_sheets.size(); ++i) {
            QByteArray data;
            put32(data, quint32(sheetStarts.at(i)));
            data.append(char(0));   // visible
            data.append(char(0));   // worksheet
            putShortString(data, m_sheets.at(i).name);
            out.record(RecBoundSheet, data);
        }
        const qint64 sstStart = out.position();
        out.append(strings.records);
        QByteArray index;
        put16(index, quint32(strings.stringsPerBucket));
        for (const StringTable::Bucket &bucket : strings.buckets) {
            put32(index, quint32(sstStart + bucket.offset));
            put16(index, bucket.inRecord);
            put16(index, 0);
        }
        out.record(RecExtSst, index);
        out.record(RecEof, {});

        for (int i = 0; i < m_sheets.size(); ++i) {
            sheetStarts[i] = out.position();
            const QList<Cell> &cells = m_sheets.at(i).cells;
            out.record(RecBof, bof(0x0010));
            QByteArray dimensions;
            if (cells.isEmpty()) {
                dimensions = QByteArray(14, '\0');
            } else {
                quint16 firstColumn = cells.constFirst().column, lastColumn = firstColumn;
                for (const Cell &cell : cells) {
                    firstColumn = std::min(firstColumn, cell.column);
                    lastColumn = std::max(lastColumn, cell.column);
                }
                put32(dimensions, cells.constFirst().row);
                put32(dimensions, quint32(cells.constLast().row) + 1);
                put16(dimensions, firstColumn);
                put16(dimensions, quint32(lastColumn) + 1);
                put16(dimensions, 0);
            }
            out.record(RecDimensions, dimensions);

            QByteArray block;
            qsizetype at = 0;
            while (at < cells.size()) {
                // A block of rows: their ROW records, then their cells.
                const int blockNumber = cells.at(at).row / RowsPerBlock;
                qsizetype end = at;
                while (end < cells.size() && cells.at(end).row / RowsPerBlock == blockNumber)
                    ++end;
                block.clear();
                for (qsizetype i = at; i < end;) {
                    qsizetype rowEnd = i;
                    while (rowEnd < end && cells.at(rowEnd).row == cells.at(i).row)
                        ++rowEnd;
                    put16(block, RecRow);
                    put16(block, 16);
                    put16(block, cells.at(i).row);
                    put16(block, cells.at(i).column);
                    put16(block, quint32(cells.at(rowEnd - 1).column) + 1);
                    put16(block, 0x00FF);       // default height, in twentieths of a point
                    put32(block, 0);
                    put32(block, 0x000F0100);   // the cell format of the row, unused
                    i = rowEnd;
                }
                for (qsizetype i = at; i < end; ++i) {
                    put16(block, RecLabelSst);
                    put16(block, 10);
                    put16(block, cells.at(i).row);
                    put16(block, cells.at(i).column);
                    put16(block, CellXf);
                    put32(block, cells.at(i).string);
                }
                out.append(block);
                at = end;
            }
            out.record(RecWindow2, window2(i == 0));
            out.record(RecEof, {});
        }
    };

    Output measure(nullptr);
    writeStream(measure);
    const qint64 written = measure.position();
    if (written > qint64(0xFFFFFFFF) - SectorSize)
        return fail(QStringLiteral("La cartella di lavoro è troppo grande per il formato .xls."));
    // Zeros after the last sheet keep even a small workbook out of the mini stream.
    const qint64 streamSize = std::max<qint64>(written, MinStandardStream);

    // Sectors: the stream, then the allocation table, its extension past the header's 109
    // slots, and the directory.
    const quint32 streamSectors = quint32((streamSize + SectorSize - 1) / SectorSize);
    quint32 fatSectors = 1, difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + fatSectors + difatSectors + 1;
        const quint32 fat = (total + EntriesPerSector - 1) / EntriesPerSector;
        const quint32 difat =
            fat > HeaderFatSlots ? (fat - HeaderFatSlots + EntriesPerSector - 2) / (EntriesPerSector - 1) : 0;
        if (fat == fatSectors && difat == difatSectors)
            break;
        fatSectors = fat;
        difatSectors = difat;
    }
    const quint32 firstFat = streamSectors;
    const quint32 firstDifat = firstFat + fatSectors;
    const quint32 directorySector = firstDifat + difatSectors;

    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);        // minor version
    put16(header, 0x0003);        // major version: 512-byte sectors
    put16(header, 0xFFFE);        // little-endian
    put16(header, 9);             // sector size 2^9
    put16(header, 6);             // mini sector size 2^6
    header.append(QByteArray(6, '\0'));
    put32(header, 0);             // directory sectors: not counted in version 3
    put32(header, fatSectors);
    put32(header, directorySector);
    put32(header, 0);
    put32(header, MinStandardStream);
    put32(header, EndOfChain);    // no mini allocation table
    put32(header, 0);
    put32(header, difatSectors ? firstDifat : EndOfChain);
    put32(header, difatSectors);
    for (quint32 i = 0; i < HeaderFatSlots; ++i)
        put32(header, i < fatSectors ? firstFat + i : FreeSector);

    Output out(device);
    out.append(header);
    writeStream(out);
    out.zeros(qint64(streamSectors) * SectorSize - out.position() + SectorSize);

    QByteArray fat;
    fat.reserve(int(fatSectors) * SectorSize);
    for (quint32 i = 0; i < fatSectors * EntriesPerSector; ++i) {
        quint32 entry = FreeSector;
        if (i < streamSectors)
            entry = i + 1 < streamSectors ? i + 1 : EndOfChain;
        else if (i < firstDifat)
            entry = FatSector;
        else if (i < directorySector)
            entry = DifatSector;
        else if (i == directorySector)
            entry = EndOfChain;
        put32(fat, entry);
    }
    out.append(fat);

    QByteArray difat;
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 slot = 0; slot < EntriesPerSector - 1; ++slot) {
            const quint32 n = HeaderFatSlots + d * (EntriesPerSector - 1) + slot;
            put32(difat, n < fatSectors ? firstFat + n : FreeSector);
        }
        put32(difat, d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
    }
    out.append(difat);

    auto entry = [](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray data;
        putChars(data, name, true);
        data.append(QByteArray(64 - data.size(), '\0'));
        put16(data, name.isEmpty() ? 0 : quint32(name.size() + 1) * 2);
        data.append(char(type));
        data.append(char(type ? 1 : 0));   // black
        put32(data, NoEntry);              // no siblings
        put32(data, NoEntry);
        put32(data, child);
        data.append(QByteArray(16 + 4 + 16, '\0'));   // class, state, times
        put32(data, start);
        put32(data, size);
        put32(data, 0);
        return data;
    };
    out.append(entry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0));
    out.append(entry(QStringLiteral("Workbook"), 2, NoEntry, 0, quint32(streamSize)));
    out.append(entry({}, 0, NoEntry, 0, 0));
    out.append(entry({}, 0, NoEntry, 0, 0));
    out.flush();
    if (out.failed())
        return fail(device->errorString());
    return true;
}

bool XlsWorkbook::save(const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Impossibile creare il file %1: %2.")
                         .arg(QDir::toNativeSeparators(path), fileproblem::writeReason(path, file));
        return false;
    }
    QString problem;
    if (!write(&file, &problem)) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, problem);
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Impossibile scrivere il file %1: %2.")
                         .arg(QDir::toNativeSeparators(path), fileproblem::writeReason(path, file));
        return false;
    }
    return true;
}

QByteArray XlsWorkbook::bytes()
{
    QByteArray result;
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    write(&buffer);
    return result;
}

}  // namespace spreadsheet
