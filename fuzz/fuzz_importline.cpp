// The lines of a municipality's file as an import schema takes them: read by the line reader,
// filtered, cut at a separator and at fixed columns, each field converted by a format code.
//
// Input: separator (1 byte), start and length of a fixed field (2 bytes each, signed), format
// (1 byte), filter length (1 byte) and the filter's bytes, then the file.
#include "core/importline.h"
#include "core/wincp.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace importing;

namespace {

const char *const Formats[] = {TextFormat, DateDDMMYYYY, DateDDMMYY, DateSlashDDMMYYYY, DateSlashDDMMYY, "X"};

bool isTrimmed(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool within(QByteArrayView part, QByteArrayView whole)
{
    return part.size() == 0 || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void convert(QByteArrayView field, const QString &format)
{
    const QString text = decodeField(field);
    if (text.size() != field.size())
        abort();
    const QVariant v = convertValue(text, format);
    if (format.isEmpty() || format == QLatin1String("X")) {
        if (v.typeId() != QMetaType::QString)
            abort();
        const QString s = v.toString();
        if (s.isNull() || (!s.isEmpty() && (isTrimmed(s.front()) || isTrimmed(s.back()))) || !text.contains(s))
            abort();
    } else if (!v.isNull() && (v.typeId() != QMetaType::QDate || !v.toDate().isValid())) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 7)
        return 0;
    const char separator = char(data[0]);
    const int start = int16_t(uint16_t(data[1] | data[2] << 8));
    const int length = int16_t(uint16_t(data[3] | data[4] << 8));
    const QString format = QLatin1String(Formats[data[5] % 6]);
    const size_t filterSize = data[6] % 8;
    data += 7;
    size -= 7;
    if (size < filterSize)
        return 0;
    const LineFilter filter(wincp::decodeView(QByteArrayView(data, qsizetype(filterSize))));
    data += filterSize;
    size -= filterSize;

    QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&file);
    device.open(QIODevice::ReadOnly);
    LineReader reader(device);
    QByteArray line;
    QVector<QByteArrayView> fields;
    const qsizetype maxLines = file.count('\n') + 1;
    while (reader.next(line)) {
        if (reader.lineNumber() > maxLines || line.contains('\n') || line.contains(char(26)) || line.size() > file.size())
            abort();
        (void)filter.accepts(line);
        // A line always passes a filter made of its own beginning, whatever the letter case.
        const QString own = wincp::decodeView(QByteArrayView(line).first(std::min<qsizetype>(line.size(), 5)));
        if (!LineFilter(own).accepts(line) || !LineFilter(own.toLower()).accepts(line))
            abort();

        splitDelimited(line, separator, fields);
        QByteArray joined;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (!within(fields[i], line) || fields[i].contains(separator))
                abort();
            if (i)
                joined += separator;
            joined += fields[i].toByteArray();
            convert(fields[i], format);
        }
        const QByteArray expected = line.endsWith(separator) ? line.chopped(1) : line;
        if (joined != expected)
            abort();

        const std::optional<QByteArrayView> cut = fixedField(line, start, length);
        if (cut.has_value() != (start >= 1 && start <= line.size()))
            abort();
        if (cut) {
            if (!within(*cut, line) || cut->size() > std::max(length, 0) || cut->data() != line.constData() + start - 1)
                abort();
            convert(*cut, format);
        }
    }
    if (reader.failed())
        abort();
    return 0;
}
