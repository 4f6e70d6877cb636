#pragma once
// Text as the Windows offices' files hold it: Windows-1252.

#include <QByteArray>
#include <QString>

namespace wincp {

QString decode(const QByteArray &bytes);
// Characters the code page lacks become '?'.
QByteArray encode(const QString &text);

}  // namespace wincp
