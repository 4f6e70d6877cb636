// The update server's information file, and the version rule on the texts it announces.
#include "core/updateinfo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const UpdateInfo info = parseUpdateInfo(bytes);
    for (const UpdateFile &f : info.files)
        if (f.url.isEmpty())
            abort();   // an empty #url names no file
    // The version rule is an order: a version equals itself, and swapping the two turns the sign.
    const qsizetype half = bytes.indexOf('\0');
    const QString a = info.version;
    const QString b = half < 0 ? QString::fromUtf8(bytes.left(16)) : QString::fromUtf8(bytes.mid(half + 1));
    if (compareVersions(a, a) != 0 || compareVersions(b, b) != 0)
        abort();
    const int ab = compareVersions(a, b), ba = compareVersions(b, a);
    if (ab < -1 || ab > 1 || ab != -ba)
        abort();
    if (isNewerVersion(a, b) != (ab > 0))
        abort();
    return 0;
}
