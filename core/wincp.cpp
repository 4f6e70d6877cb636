#include "wincp.h"

#include <QHash>
#include <QStringDecoder>

#include <array>

namespace wincp {

namespace {
// The characters Windows-1252 puts in 0x80-0x9F; the rest of its bytes are Latin-1.
const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                           0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

QString decode(const QByteArray &bytes)
{
    QStringDecoder dec("windows-1252");
    return dec.isValid() ? dec.decode(bytes) : QString::fromLatin1(bytes);
}

QString decodeView(QByteArrayView bytes)
{
    static const auto table = [] {
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = char16_t(i);
        for (int i = 0; i < 32; ++i)
            if (high[i])
                t[0x80 + i] = high[i];
        return t;
    }();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    for (const char c : bytes)
        *p++ = table[uchar(c)];
    return out;
}

QByteArray encode(const QString &text)
{
    // A table, not a converter: the supply file encodes hundreds of thousands of records.
    static const QHash<char16_t, char> fromHigh = [] {
        QHash<char16_t, char> m;
        for (int i = 0; i < 32; ++i)
            if (high[i])
                m.insert(high[i], char(0x80 + i));
        return m;
    }();
    QByteArray out(text.size(), Qt::Uninitialized);
    char *p = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            *p++ = char(u);
        else
            *p++ = fromHigh.value(u, '?');   // what the profile functions write for the rest
    }
    return out;
}

}  // namespace wincp
