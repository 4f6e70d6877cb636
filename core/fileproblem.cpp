/*
 * Finds why a write failed by checking from the path upward: a folder at the path, a missing or
 * non-folder parent, a full disk, an unwritable parent, an unwritable existing file; the first
 * that holds gives the reason.
 */
#include "fileproblem.h"

#include <QDir>
#include <QFileInfo>

namespace fileproblem {

QString writeReason(const QString &path, const QFileDevice &file)
{
    const QFileInfo target(path);
    const QString folder = QDir::toNativeSeparators(target.absolutePath());
    if (target.isDir())
        return QStringLiteral("esiste già una cartella con questo nome");
    const QFileInfo parent(target.absolutePath());
    if (!parent.exists())
        return QStringLiteral("la cartella %1 non esiste").arg(folder);
    if (!parent.isDir())
        return QStringLiteral("%1 non è una cartella").arg(folder);
    // Only the file's last error tells a full disk apart, so it is checked after the folder's own
    // state is known to be sound.
    if (file.error() == QFileDevice::ResourceError)
        return QStringLiteral("lo spazio sul disco è esaurito");
    if (!parent.isWritable())
        return QStringLiteral("la cartella %1 è di sola lettura o non si hanno i permessi per scriverci").arg(folder);
    if (target.exists() && !target.isWritable())
        return QStringLiteral("il file è di sola lettura o è aperto in un altro programma");
    return QStringLiteral("errore del sistema (%1)").arg(file.errorString());
}

}  // namespace fileproblem
