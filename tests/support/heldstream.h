#pragma once
// A command-line program's error stream held nearly full, so that a test knows where the program
// stands when it sends it a signal: the program's next write that does not fit waits until the
// test reads.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The program's error stream as a named pipe this test holds nearly full: the program's next
// write that does not fit waits until the test reads. What the program is doing then is fixed.
class HeldErrorStream {
public:
    // room: the bytes the program may still write before it waits (none: its first write waits)
    explicit HeldErrorStream(const QString &path, int room = 0) : path_(path)
    {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            return;
        read_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        write_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (read_ < 0 || write_ < 0)
            return;
        ::fcntl(write_, F_SETPIPE_SZ, 4096);
        const int size = ::fcntl(write_, F_GETPIPE_SZ);
        filler_ = QByteArray(size - room, '#');
        ok_ = ::write(write_, filler_.constData(), size_t(filler_.size())) == filler_.size();
    }
    ~HeldErrorStream()
    {
        for (const int fd : {read_, write_})
            if (fd >= 0)
                ::close(fd);
    }
    bool isValid() const { return ok_; }
    const QString &path() const { return path_; }
    // Once the program has its end open: the pipe's end comes with the program's.
    void letGo()
    {
        ::close(write_);
        write_ = -1;
    }
    // Reads until the program has ended (or a generous limit has passed); what the program
    // wrote, the filler left out.
    QByteArray readUntilTheEnd(QProcess &cli)
    {
        QByteArray all;
        auto readWhatIsThere = [&] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(read_, buf, sizeof buf)) > 0)
                all.append(buf, int(n));
        };
        QDeadlineTimer limit(120000);
        while (cli.state() != QProcess::NotRunning && !limit.hasExpired()) {
            readWhatIsThere();
            cli.waitForFinished(50);
        }
        readWhatIsThere();
        return all.startsWith(filler_) ? all.mid(filler_.size()) : all;
    }

private:
    QString path_;
    int read_ = -1, write_ = -1;
    QByteArray filler_;
    bool ok_ = false;
};

// The program's main thread waits in a write on its error stream (Linux: /proc/PID/syscall
// names the system call a thread is in and its first argument).
inline bool waitsOnItsErrorStream(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 && fields[0] == "1" && fields[1] == "0x2";
}
