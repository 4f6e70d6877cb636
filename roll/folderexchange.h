#pragma once
// Several files of a folder changed in one step. New files take their names and older ones
// lose theirs all at once, by building the folder's next state beside it (hard links of what
// stays, the new files under their names) and exchanging the two folders in a single rename;
// a program killed at any moment leaves the folder as it was before or as it is after, never
// a mix. Where the folder or its file system does not allow it, nothing is touched and the
// caller goes name by name.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace folderexchange {

struct Incoming {
    QString file;   // a file in the folder, under a temporary name
    QString name;   // the name it takes in the folder
};

// An exclusive hold on a folder among the runs of this program, taken on the folder itself
// (no file of its own in it). Every change a run makes to the folder's names is made while
// it holds the folder, so an exchange never loses a name another run has just made. Taking
// it waits for the run that holds it, which never holds it long; after half a minute (that
// run stopped or hung) it gives up and says the folder is busy.
class FolderLock {
public:
    explicit FolderLock(const QString &dir);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // false where the file system has no such locks (the folder is then never exchanged), or
    // when the wait was given up (gaveUp())
    bool lock();
    void unlock();
    bool held() const { return fd_ >= 0; }
    // Asked while waiting: true gives up at once (stopped()); half a minute gives up too. After
    // one wait given up, every later lock() gives up at once: a run that is ending does not
    // wait again.
    void setStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    bool gaveUp() const { return gaveUp_; }
    bool stopped() const { return stopped_; }   // given up on the stop, not on the time

private:
    friend bool exchange(FolderLock &, const QString &, const QVector<Incoming> &, const QStringList &);
    void adopt(int fd);   // the folder exchanged in, already locked, takes the old one's place

    QByteArray path_;
    int fd_ = -1;
    bool gaveUp_ = false, stopped_ = false;
    std::function<bool()> stop_;
};

// Holds a lock for a scope, unless it is held already.
class Hold {
public:
    explicit Hold(FolderLock &lock) : lock_(lock), taken_(!lock.held() && lock.lock()) {}
    ~Hold()
    {
        if (taken_)
            lock_.unlock();
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    FolderLock &lock_;
    bool taken_;
};

// A run's exclusive hold on a lock file of the folder, taken without waiting. A run that is
// killed lets it go with its process: the file left behind bars nobody, and the next run to
// hold it removes it when done. Taken and let go while the folder is held. On a file system
// without such locks it is taken as it stands: the run goes on, as it did before locks.
class FileLock {
public:
    FileLock(FolderLock &folder, const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    enum class Result { Taken, Busy, Failed };   // Failed: errno tells why
    Result tryLock();
    void unlock();

private:
    FolderLock &folder_;
    QByteArray path_;
    int fd_ = -1;
};

// In one step, dir gets the incoming files under their names (their temporary names go) and
// loses the dropped names; any other entry stays. Needs the folder held. A file another
// program replaced or removed in the folder while the next state was being built is replaced
// or removed in it too, and one it made moves in. false, with the folder untouched, where it
// cannot be done so: the folder is a mount point, is not the user's own, carries extended
// attributes or flags that cannot be given to a new folder, holds anything but plain files,
// is this program's working folder, or its file system does not exchange folders or link files.
bool exchange(FolderLock &lock, const QString &dir, const QVector<Incoming> &incoming, const QStringList &dropped);

// The folders an exchange killed half-way left beside dir (".<folder>.korvalen-invio-XXXXXX"):
// what they hold that dir holds too goes, and so does what the run's names match (it was never
// published, or it was replaced). Anything else stays there, and so does the folder: a file
// made while the run was killed and one removed from the folder since cannot be told apart.
// Needs the folder held.
void clearLeftovers(FolderLock &lock, const QString &dir, const QRegularExpression &runNames);

}  // namespace folderexchange
