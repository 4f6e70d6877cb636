#include "folderexchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace folderexchange {

namespace {

bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

QByteArray join(const QByteArray &dir, const QByteArray &name) { return dir + '/' + name; }

// The names in a folder, "." and ".." aside; false when it cannot be read.
bool namesIn(const QByteArray &dir, QList<QByteArray> *names)
{
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return false;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            *names << name;
    }
    ::closedir(d);
    return true;
}

void syncFolder(const QByteArray &dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Empties and removes a folder beside `dir` that an exchange made: an entry that dir holds
// too (the same file under the same name) goes, so does one `garbage` names; anything else
// moves into dir, unless dir has that name already, and then the folder stays.
void clearFolder(const QByteArray &folder, const QByteArray &dir, const std::function<bool(const QByteArray &)> &garbage)
{
    QList<QByteArray> names;
    if (!namesIn(folder, &names))
        return;
    for (const QByteArray &name : std::as_const(names)) {
        const QByteArray path = join(folder, name);
        struct stat here, there;
        if (::lstat(path.constData(), &here) != 0)
            continue;
        const bool duplicate = ::lstat(join(dir, name).constData(), &there) == 0 && sameFile(here, there);
        if (duplicate || (!S_ISDIR(here.st_mode) && garbage(name)))
            ::unlink(path.constData());
        else
            ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, join(dir, name).constData(), RENAME_NOREPLACE);
    }
    ::rmdir(folder.constData());
}

// The names of the folders an exchange of dir makes beside it: ".<name>.invio-XXXXXX".
QByteArray besidePrefix(const QByteArray &name) { return "." + name + ".invio-"; }

struct Paths {
    QByteArray dir, parent, name;
};

Paths pathsOf(const QString &dir)
{
    const QFileInfo fi(QDir::cleanPath(dir));
    return {QFile::encodeName(fi.absoluteFilePath()), QFile::encodeName(fi.absolutePath()), QFile::encodeName(fi.fileName())};
}

}  // namespace

FolderLock::FolderLock(const QString &dir) : path_(QFile::encodeName(dir)) {}

FolderLock::~FolderLock() { unlock(); }

bool FolderLock::lock()
{
    if (fd_ >= 0)
        return true;
    // The folder under the name may be exchanged while this run waits for it: then the one
    // waited for is gone, and the one now under the name is taken instead.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int r;
        do
            r = ::flock(fd, LOCK_EX);
        while (r != 0 && errno == EINTR);
        struct stat held, named;
        if (r == 0 && ::fstat(fd, &held) == 0 && ::stat(path_.constData(), &named) == 0 && sameFile(held, named)) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
        if (r != 0)
            return false;
    }
    return false;
}

void FolderLock::unlock()
{
    if (fd_ >= 0)
        ::close(fd_);   // releases the lock
    fd_ = -1;
}

void FolderLock::adopt(int fd)
{
    // the new folder is held before the old one is let go: a run waiting on the old one then
    // finds it replaced and waits on this one
    const int old = fd_;
    fd_ = fd;
    if (old >= 0)
        ::close(old);
}

bool exchange(FolderLock &lock, const QString &dir, const QVector<Incoming> &incoming, const QStringList &dropped)
{
    if (!lock.held())
        return false;
    const Paths p = pathsOf(dir);
    struct stat ds, ps;
    if (::lstat(p.dir.constData(), &ds) != 0 || !S_ISDIR(ds.st_mode) || ds.st_uid != ::geteuid() ||
        ::stat(p.parent.constData(), &ps) != 0 || ps.st_dev != ds.st_dev)
        return false;
    // ACLs and labels would not pass to the new folder
    if (::llistxattr(p.dir.constData(), nullptr, 0) > 0)
        return false;

    std::set<QByteArray> skip;
    for (const QString &d : dropped)
        skip.insert(QFile::encodeName(QFileInfo(d).fileName()));
    for (const Incoming &in : incoming)
        skip.insert(QFile::encodeName(QFileInfo(in.file).fileName()));
    QList<QByteArray> names, kept;
    if (!namesIn(p.dir, &names))
        return false;
    for (const QByteArray &name : std::as_const(names)) {
        // a folder or a link can be neither carried over as it is nor replaced by a file
        struct stat st;
        if (::lstat(join(p.dir, name).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (!skip.count(name))
            kept << name;
    }

    QByteArray beside = join(p.parent, besidePrefix(p.name) + "XXXXXX");
    if (!::mkdtemp(beside.data()))
        return false;
    const int fd = ::open(beside.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto abandon = [&] {
        if (fd >= 0)
            ::close(fd);
        clearFolder(beside, p.dir, [](const QByteArray &) { return true; });
        return false;
    };
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return abandon();
    for (const QByteArray &name : std::as_const(kept))
        if (::link(join(p.dir, name).constData(), join(beside, name).constData()) != 0)
            return abandon();
    for (const Incoming &in : incoming)
        if (::link(join(p.dir, QFile::encodeName(QFileInfo(in.file).fileName())).constData(),
                   join(beside, QFile::encodeName(QFileInfo(in.name).fileName())).constData()) != 0)
            return abandon();
    struct stat bs;
    if (::fchmod(fd, ds.st_mode & 07777) != 0 || ::fstat(fd, &bs) != 0 ||
        (bs.st_gid != ds.st_gid && ::fchown(fd, uid_t(-1), ds.st_gid) != 0))
        return abandon();
    ::fsync(fd);
    if (::renameat2(AT_FDCWD, beside.constData(), AT_FDCWD, p.dir.constData(), RENAME_EXCHANGE) != 0)
        return abandon();
    syncFolder(p.parent);
    lock.adopt(fd);

    // The folder that was now lies beside. A name made in it after the links were made (by
    // another program: this program's runs wait for the lock) moves into the new one.
    clearFolder(beside, p.dir, [&skip](const QByteArray &name) { return skip.count(name) > 0; });
    return true;
}

void clearLeftovers(FolderLock &lock, const QString &dir, const QRegularExpression &runNames)
{
    if (!lock.held())
        return;
    // a folder beside exists only while its run holds the folder: with the folder held here,
    // every one found is a killed run's
    const Paths p = pathsOf(dir);
    const QByteArray prefix = besidePrefix(p.name);
    QList<QByteArray> names;
    if (!namesIn(p.parent, &names))
        return;
    for (const QByteArray &name : std::as_const(names)) {
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        const QByteArray path = join(p.parent, name);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        clearFolder(path, p.dir, [&runNames](const QByteArray &n) {
            return runNames.match(QFile::decodeName(n)).hasMatch();
        });
    }
}

}  // namespace folderexchange
