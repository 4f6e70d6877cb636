// The workstation's settings file: any bytes read as settings without harm, and the file the
// program writes reads back the same and is written again the same.
//
// The file lives in a folder of this process's own, in memory where the system allows it.
#include "data/applinifile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QString folder()
{
    // kept to the very end: the folder is removed at exit, after the statics are gone
    static const QString *const dir = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString d = base + QStringLiteral("/korvalen-fuzz-ini-%1/").arg(getpid());
        QDir().mkpath(d);
        atexit([] { QDir(folder()).removeRecursively(); });
        return new QString(d);
    }();
    return *dir;
}

bool same(const TApplIniFile &a, const TApplIniFile &b)
{
    return a.user == b.user && a.server == b.server && a.dbPath == b.dbPath && a.dbConnection == b.dbConnection &&
           a.dbPathBck == b.dbPathBck && a.style == b.style && a.lastUpdateCheck == b.lastUpdateCheck &&
           a.autoNext == b.autoNext && a.updateUrl == b.updateUrl && a.supportMail == b.supportMail;
}

QByteArray contents(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    return f.readAll();
}

// The lines that are not blank.
QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> out;
    for (const QByteArray &line : text.split('\n'))
        if (!line.trimmed().isEmpty())
            out << line;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TApplIniFile ini(folder());
    {
        QFile f(ini.fileName());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            abort();
    }
    ini.readAll();
    if (!ini.writeAll())
        abort();
    // The first writing may change what the file holds (a character Windows-1252 lacks); from
    // the second on the same lines are written again, never one more (the parser moves a
    // comment at the top of the file by a blank line or two until it settles).
    TApplIniFile again(folder());
    again.readAll();
    if (!again.writeAll())
        abort();
    const QByteArray second = contents(ini.fileName());
    TApplIniFile third(folder());
    third.readAll();
    if (!same(again, third) || !third.writeAll())
        abort();
    if (lines(contents(ini.fileName())) != lines(second)) {
        if (getenv("FUZZ_DEBUG"))
            fprintf(stderr, "second:\n%s\nthird:\n%s\n", second.constData(), contents(ini.fileName()).constData());
        abort();
    }
    return 0;
}
