#include "folderexchange.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

// What becomes of an entry of a folder beside `dir` that an exchange made.
enum class Fate {
    Remove,    // it is in dir too, or it is garbage
    MoveIn,    // it takes its name in dir, which has none
    Replace,   // it takes its name in dir, in place of the file there
    Keep       // it stays, and so does the folder beside: nothing is guessed away
};
using FateOf = std::function<Fate(const QByteArray &name, const struct stat &beside, const struct stat *inDir)>;

// Empties and removes a folder beside `dir`: an entry that dir holds too (the same file under
// the same name) goes; the others go where `fate` says.
void clearFolder(const QByteArray &folder, const QByteArray &dir, const FateOf &fate)
{
    QList<QByteArray> names;
    if (!namesIn(folder, &names))
        return;
    for (const QByteArray &name : std::as_const(names)) {
        const QByteArray path = join(folder, name), there = join(dir, name);
        struct stat here, in;
        if (::lstat(path.constData(), &here) != 0)
            continue;
        const bool present = ::lstat(there.constData(), &in) == 0;
        switch (present && sameFile(here, in) ? Fate::Remove : fate(name, here, present ? &in : nullptr)) {
        case Fate::Remove:
            if (!S_ISDIR(here.st_mode))
                ::unlink(path.constData());
            break;
        case Fate::MoveIn: ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, there.constData(), RENAME_NOREPLACE); break;
        case Fate::Replace: ::rename(path.constData(), there.constData()); break;
        case Fate::Keep: break;
        }
    }
    ::rmdir(folder.constData());
}

// The names of the folders an exchange of dir makes beside it.
QByteArray besidePrefix(const QByteArray &name) { return "." + name + ".korvalen-invio-"; }

// The inode flags of a folder (no copy-on-write, synchronous, case folding...); 0 where the
// file system has none.
int flagsOf(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// The flags a user gives a folder, which a new folder must be given too. The file system's own
// (an indexed folder, extents, inline data) are left to it; immutable and append-only folders
// never get this far, as the run cannot write into them.
constexpr int UserFlags = (FS_FL_USER_MODIFIABLE & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | FS_NOCOW_FL | FS_PROJINHERIT_FL
#ifdef FS_CASEFOLD_FL
                          | FS_CASEFOLD_FL
#endif
    ;

// The folder carries extended attributes that a new folder would not get: any but the security
// label, which the new folder gets from the system's policy as the old one did.
bool foreignAttributes(const QByteArray &dir)
{
    const ssize_t size = ::llistxattr(dir.constData(), nullptr, 0);
    if (size <= 0)
        return false;
    QByteArray list(int(size), '\0');
    const ssize_t got = ::llistxattr(dir.constData(), list.data(), size_t(list.size()));
    if (got < 0)
        return true;
    for (const QByteArray &name : list.left(int(got)).split('\0'))
        if (!name.isEmpty() && name != "security.selinux")
            return true;
    return false;
}

// This process works in the folder or below it: its relative names would stay with the old one.
bool workingIn(const QByteArray &dir)
{
    const QByteArray here = QFile::encodeName(QDir::current().canonicalPath());
    return here == dir || here.startsWith(dir + '/');
}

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
    if (gaveUp_)
        return false;
    // The folder under the name may be exchanged while this run waits for it: then the one
    // waited for is gone, and the one now under the name is taken instead.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // never waits for ever: a run stopped or hung while it holds the folder makes this one
        // give up, and a stop asked meanwhile is not kept waiting beyond that
        QElapsedTimer waited;
        waited.start();
        int r;
        while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
            const bool late = waited.elapsed() >= 30000;
            if (late || (stop_ && stop_())) {
                ::close(fd);
                stopped_ = !late;
                gaveUp_ = true;
                return false;
            }
            QThread::msleep(20);
        }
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

FileLock::FileLock(FolderLock &folder, const QString &path) : folder_(folder), path_(QFile::encodeName(path)) {}

FileLock::~FileLock() { unlock(); }

FileLock::Result FileLock::tryLock()
{
    if (fd_ >= 0)
        return Result::Taken;
    Hold hold(folder_);
    // the file may go between the open and the lock (its holder done): then the one now under
    // the name is tried
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path_.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return Result::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) {
                fd_ = fd;   // a file system without such locks: the file is kept, unlocked
                return Result::Taken;
            }
            ::close(fd);
            if (err == EWOULDBLOCK)
                return Result::Busy;
            errno = err;
            return Result::Failed;
        }
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::lstat(path_.constData(), &named) == 0 && sameFile(held, named)) {
            fd_ = fd;
            return Result::Taken;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return Result::Failed;
}

void FileLock::unlock()
{
    if (fd_ < 0)
        return;
    Hold hold(folder_);
    struct stat held, named;
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.constData(), &named) == 0 && sameFile(held, named))
        ::unlink(path_.constData());
    ::close(fd_);
    fd_ = -1;
}

bool exchange(FolderLock &lock, const QString &dir, const QVector<Incoming> &incoming, const QStringList &dropped)
{
    if (!lock.held())
        return false;
    const Paths p = pathsOf(dir);
    struct stat ds, ps;
    if (::lstat(p.dir.constData(), &ds) != 0 || !S_ISDIR(ds.st_mode) || ds.st_uid != ::geteuid() ||
        ::stat(p.parent.constData(), &ps) != 0 || ps.st_dev != ds.st_dev || workingIn(p.dir))
        return false;
    // ACLs and other attributes would not pass to the new folder
    if (foreignAttributes(p.dir))
        return false;

    std::set<QByteArray> skip;
    for (const QString &d : dropped)
        skip.insert(QFile::encodeName(QFileInfo(d).fileName()));
    for (const Incoming &in : incoming)
        skip.insert(QFile::encodeName(QFileInfo(in.file).fileName()));
    QList<QByteArray> names;
    if (!namesIn(p.dir, &names))
        return false;
    std::map<QByteArray, struct stat> kept;   // what stays, as it was linked
    for (const QByteArray &name : std::as_const(names)) {
        // a folder or a link can be neither carried over as it is nor replaced by a file
        struct stat st;
        if (::lstat(join(p.dir, name).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (!skip.count(name))
            kept.emplace(name, st);
    }
    auto removeAll = [](const QByteArray &, const struct stat &, const struct stat *) { return Fate::Remove; };

    QByteArray beside = join(p.parent, besidePrefix(p.name) + "XXXXXX");
    if (!::mkdtemp(beside.data()))
        return false;
    const int fd = ::open(beside.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto abandon = [&] {
        if (fd >= 0)
            ::close(fd);
        clearFolder(beside, p.dir, removeAll);   // links and the new files' second names only
        return false;
    };
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return abandon();
    // the old folder's flags first, while the new one is empty (some are given only then)
    {
        const int old = ::open(p.dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int wanted = old >= 0 ? flagsOf(old) & UserFlags : 0;
        if (old >= 0)
            ::close(old);
        int flags = (flagsOf(fd) & ~UserFlags) | wanted;
        if ((flagsOf(fd) & UserFlags) != wanted && (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0 || (flagsOf(fd) & UserFlags) != wanted))
            return abandon();
    }
    for (auto &k : kept)
        // what was linked, which another program may have replaced since the listing
        if (::link(join(p.dir, k.first).constData(), join(beside, k.first).constData()) != 0 ||
            ::lstat(join(beside, k.first).constData(), &k.second) != 0)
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

    // The folder that was now lies beside. What another program did in it after the links were
    // made (this program's runs wait for the lock) is done in the new one too: a file it
    // removed goes, one it replaced or made comes in.
    for (const auto &k : kept) {
        struct stat was, now;
        if (::lstat(join(beside, k.first).constData(), &was) != 0 && errno == ENOENT &&
            ::lstat(join(p.dir, k.first).constData(), &now) == 0 && sameFile(now, k.second))
            ::unlink(join(p.dir, k.first).constData());
    }
    clearFolder(beside, p.dir, [&skip, &kept](const QByteArray &name, const struct stat &was, const struct stat *now) {
        if (skip.count(name))
            return Fate::Remove;   // the new files' temporary names, the older files replaced or dropped
        const auto k = kept.find(name);
        if (k != kept.end()) {
            if (sameFile(was, k->second))
                return Fate::Remove;   // as linked: what the new folder has since is what stands
            // replaced beside meanwhile: where the new folder still has what was linked, it comes in
            return now && sameFile(*now, k->second) ? Fate::Replace : Fate::Keep;
        }
        return now ? Fate::Keep : Fate::MoveIn;   // made beside meanwhile
    });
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
        // What is neither in the folder nor the run's own may be a file made meanwhile or one
        // removed from the folder since: which, nothing tells, so it stays where it is.
        clearFolder(path, p.dir, [&runNames](const QByteArray &n, const struct stat &st, const struct stat *) {
            return !S_ISDIR(st.st_mode) && runNames.match(QFile::decodeName(n)).hasMatch() ? Fate::Remove : Fate::Keep;
        });
    }
}

}  // namespace folderexchange
