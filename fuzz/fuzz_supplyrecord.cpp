// The records of the supply file built from arbitrary column values: every record is exactly
// 368 characters with "A" last, and its line 368 bytes without a control character plus CR LF.
#include "core/supplyrecord.h"

#include <QDate>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace supply;

namespace {

// Any UTF-16 text: from Windows-1252 bytes, or code units as they come (lone surrogates and
// control characters included).
QString someText(FuzzedDataProvider &in)
{
    const std::string s = in.ConsumeRandomLengthString(120);
    if (in.ConsumeBool())
        return QString::fromLatin1(s.data(), qsizetype(s.size()));
    QString out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out += QChar(char16_t(uchar(s[i]) | uchar(s[i + 1]) << 8));
    return out;
}

// The values a column may hold: nothing, a text, a date (within the database's range, or an
// invalid one), a number.
QVariant someValue(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return QVariant();
    case 1: return QVariant(QString());
    case 2: return QDate::fromJulianDay(in.ConsumeIntegralInRange<qint64>(QDate(1, 1, 1).toJulianDay(),
                                                                           QDate(9999, 12, 31).toJulianDay()));
    case 3: return QVariant(QDate());
    case 4: return QVariant(in.ConsumeIntegral<int>());
    default: return someText(in);
    }
}

void check(const QString &record, char type)
{
    if (record.size() != RecordLength || record.front() != QLatin1Char(type) || record.back() != QLatin1Char('A'))
        abort();
    const QByteArray bytes = line(record);
    if (bytes.size() != RecordLength + 2 || !bytes.endsWith("\r\n"))
        abort();
    for (qsizetype i = 0; i < RecordLength; ++i)
        if (uchar(bytes[i]) < 0x20 || uchar(bytes[i]) == 0x7F)
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int anno = in.ConsumeIntegralInRange(1, 10000);   // the year written is anno - 1, four digits
    Ente ente{someValue(in), someValue(in), someValue(in), someValue(in)};
    MunicipalityLookup comuni;
    QStringList codes;
    for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        codes << someText(in);
        comuni.add(codes.back(), someText(in), someText(in));
    }
    QHash<QByteArray, QVariant> values;
    for (const char *column : detailColumns()) {
        const bool aCode = !strcmp(column, "CAT_COD_AMM") || !strcmp(column, "CAT_COD_COMUNE");
        values.insert(column, aCode && !codes.isEmpty() && in.ConsumeBool()
                                  ? QVariant(codes[in.ConsumeIntegralInRange<qsizetype>(0, codes.size() - 1)])
                                  : someValue(in));
    }
    check(header(ente, anno), '0');
    check(footer(ente, anno), '9');
    check(detail([&](const char *column) { return values.value(column); }, comuni), '1');
    return 0;
}
