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

namespace folderexchange {

struct Incoming {
    QString file;   // a file in the folder, under a temporary name
    QString name;   // the name it takes in the folder
};

// An exclusive hold on a folder among the runs of this program, taken on the folder itself
// (no file of its own in it). Every change a run makes to the folder's names is made while
// it holds the folder, so an exchange never loses a name another run has just made. Taking
// it waits for the run that holds it, which never holds it long.
class FolderLock {
public:
    explicit FolderLock(const QString &dir);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // false where the file system has no such locks: the folder is then never exchanged
    bool lock();
    void unlock();
    bool held() const { return fd_ >= 0; }

private:
    friend bool exchange(FolderLock &, const QString &, const QVector<Incoming> &, const QStringList &);
    void adopt(int fd);   // the folder exchanged in, already locked, takes the old one's place

    QByteArray path_;
    int fd_ = -1;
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

// In one step, dir gets the incoming files under their names (their temporary names go) and
// loses the dropped names; any other entry stays. Needs the folder held. false, with the
// folder untouched, where it cannot be done so: the folder is a mount point, is not the
// user's own, carries extended attributes, holds anything but plain files, or its file system
// does not exchange folders or link files.
bool exchange(FolderLock &lock, const QString &dir, const QVector<Incoming> &incoming, const QStringList &dropped);

// The folders an exchange killed half-way left beside dir: what they hold that dir holds too
// goes, and so does what the run's names match (it was never published, or it was replaced);
// anything else is moved back into dir. Needs the folder held.
void clearLeftovers(FolderLock &lock, const QString &dir, const QRegularExpression &runNames);

}  // namespace folderexchange
