#pragma once
// Text as the Windows offices' files hold it: Windows-1252.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace wincp {

QString decode(const QByteArray &bytes);
// The same text by a table, for the many short values of a large file. The five bytes the code
// page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) become the control characters of the same
// number, as decode() gives them.
QString decodeView(QByteArrayView bytes);
// Characters the code page lacks become '?'.
QByteArray encode(const QString &text);

}  // namespace wincp
