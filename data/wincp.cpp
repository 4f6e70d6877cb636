#include "wincp.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace wincp {

QString decode(const QByteArray &bytes)
{
    QStringDecoder dec("windows-1252");
    return dec.isValid() ? dec.decode(bytes) : QString::fromLatin1(bytes);
}

QByteArray encode(const QString &text)
{
    QStringEncoder enc("windows-1252");
    if (!enc.isValid())
        return text.toLatin1();
    QByteArray out = enc.encode(text);
    // Qt marks an unmappable character with SUB (0x1A); the profile functions write '?'.
    out.replace('\x1a', '?');
    return out;
}

}  // namespace wincp
