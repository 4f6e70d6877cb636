#include "dbmaintenance.h"

#include "busycursor.h"
#include "tdm.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/ioctl.h>
#include <csignal>
#include <unistd.h>
#endif

namespace maintenance {

namespace {

ConnectionSettings whereOf(const TApplIniFile &ini)
{
    return ConnectionSettings{ini.dbConnection == 0, ini.server, ini.dbPath};
}

// The login's credentials without role: an attachment only to ask who else is attached.
fb::ConnectParams probeParams(const TApplIniFile &ini)
{
    fb::ConnectParams p = Tdm::toConnectParams(whereOf(ini), Credentials{ini.user, ini.password});
    p.role.clear();
    // the access register is the users' work, not the maintenance's
    p.noDatabaseTriggers = ini.user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0;
    return p;
}

QStringList attachedThroughOwnConnection(const TApplIniFile &ini)
{
    fb::Connection conn;
    conn.attach(probeParams(ini));
    const QStringList names = conn.attachedUserNames();
    conn.detach();
    return names;
}

QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")); }

// The engine inside this process keeps a restore's thread running for a moment after the
// service has answered; ending the process meanwhile crashes it.
void settleEmbeddedRestore(RestoreWay way)
{
    if (way == RestoreWay::Embedded)
        QThread::msleep(500);
}

// The last words of a restore that went to its end. A restore from a backup file that ends
// early stops without an error from the service: only these missing words tell.
const QLatin1String RestoreFinishedMark("finishing, closing, and going home");

// While it lives, the process's standard input is empty. The engine inside this process asks
// for the next volume of a backup file that ends early on the process's own standard input (a
// terminal, the pipe of a scheduled job) and waits there for ever; with nothing to read it gives up.
class NoInput {
public:
    explicit NoInput(bool on)
    {
#ifdef Q_OS_UNIX
        if (!on)
            return;
        active_ = true;
        saved_ = ::dup(STDIN_FILENO);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
        // It also asks on the terminal the program was started from (/dev/tty), whatever the
        // standard input: the process gives that terminal up for good (a window program or a
        // scheduled job has no use for it afterwards).
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty >= 0) {
            // a session's leader that lets its terminal go hangs its own group up: not this process
            struct sigaction ignore {}, before {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGHUP, &ignore, &before);
            ::ioctl(tty, TIOCNOTTY);
            ::sigaction(SIGHUP, &before, nullptr);
            ::close(tty);
        }
#else
        Q_UNUSED(on);
#endif
    }
    ~NoInput()
    {
#ifdef Q_OS_UNIX
        if (active_ && saved_ >= 0) {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
        }
#endif
    }
    NoInput(const NoInput &) = delete;
    NoInput &operator=(const NoInput &) = delete;

private:
    bool active_ = false;
    int saved_ = -1;
};

// Restores, and fails when the service's output stops before the end or the database it made
// is not open for use.
void runRestore(const TApplIniFile &ini, const QString &file, const QString &database, bool replace,
                const fb::LineSink &onLine)
{
    bool finished = false;
    const NoInput noInput(ini.dbConnection == 0);
    services(ini).restore(file, database, restoreOptions(replace), [&](const QString &line) {
        if (line.contains(RestoreFinishedMark))
            finished = true;
        if (onLine)
            onLine(line);
    });
    const fb::Error incomplete = fb::Error::client(QString::fromUtf8(IncompleteRestoreText).arg(file));
    if (!finished)
        throw incomplete;
    fb::ConnectParams p = probeParams(ini);
    p.database = Tdm::databaseName(ini.dbConnection == 0, ini.server, database);
    fb::Connection restored;
    restored.attach(p);
    int shutdown = -1;
    {
        fb::Transaction tr(restored);
        tr.start({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("read")});
        fb::Statement st(restored, tr);
        st.prepare(QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE"));
        st.execute();
        if (st.fetch())
            shutdown = st.value(0).toInt();
        st.close();
        tr.commit();
    }
    restored.detach();
    if (shutdown != 0)
        throw incomplete;
}

bool isThisMachine(const QString &server)
{
    const QString host = server.section(QLatin1Char('/'), 0, 0).trimmed().toLower();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
           host == QSysInfo::machineHostName().toLower();
}

}  // namespace

QString proposedBackupFile(const QString &dbPathBck, const QString &dbPath)
{
    if (!dbPathBck.isEmpty())
        return dbPathBck;
    if (dbPath.isEmpty())
        return dbPath;
    return dbPath.left(dbPath.size() - 1) + QLatin1Char('k');
}

QString proposedBackupFile(const TApplIniFile &ini) { return proposedBackupFile(ini.dbPathBck, ini.dbPath); }

QStringList connectedUsers(Tdm &dm)
{
    BusyCursor busy;
    if (dm.isConnected())
        return dm.attachedUserNames();
    return attachedThroughOwnConnection(dm.ini());
}

bool onlyThisUser(Tdm &dm)
{
    try {
        return connectedUsers(dm).size() == 1;
    } catch (const fb::Error &) {
        return false;
    }
}

QStringList userLines(const QStringList &users)
{
    QStringList lines;
    for (int i = 0; i < users.size(); ++i)
        lines << QString::asprintf("%3d) ", i + 1) + users.at(i);
    return lines;
}

fb::Services services(const TApplIniFile &ini)
{
    return fb::Services(ini.dbConnection == 0 ? QString() : ini.server, ini.user, ini.password);
}

void backup(Tdm &dm, const QString &file, const fb::LineSink &onLine)
{
    TApplIniFile &ini = dm.ini();
    fb::BackupOptions opt;
    opt.ignoreLimbo = true;
    opt.nonTransportable = true;
    services(ini).backup(ini.dbPath, file, onLine, opt);
    ini.dbPathBck = file;
}

RestoreWay restoreWay(const TApplIniFile &ini)
{
    if (ini.dbConnection == 0)
        return RestoreWay::Embedded;
    // the server's files can be renamed from here only when they are this machine's and the
    // folder lets this user do it
    const QFileInfo db(ini.dbPath);
    if (isThisMachine(ini.server) && db.isAbsolute() && db.isFile() && QFileInfo(db.absolutePath()).isWritable())
        return RestoreWay::ServerSwap;
    return RestoreWay::SafetyBackup;
}

fb::RestoreOptions restoreOptions(bool replace)
{
    fb::RestoreOptions opt;
    opt.replace = replace;
    opt.pageSize = 4096;
    opt.buffers = 3000;
    opt.useAllSpace = true;
    return opt;
}

QString siblingPath(const QString &path, const QString &tag, const QString &extension)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString folder = path.left(slash + 1);
    QString name = path.mid(slash + 1);
    QString ext = QStringLiteral(".fdb");
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        ext = name.mid(dot);
        name.truncate(dot);
    }
    if (!extension.isEmpty())
        ext = extension;
    return folder + name + tag + ext;
}

namespace {

class Restorer {
public:
    Restorer(Tdm &dm, const QString &file, const fb::LineSink &onLine, RestoreWay way)
        : dm_(dm), ini_(dm.ini()), file_(file), onLine_(onLine), way_(way), db_(ini_.dbPath)
    {
    }

    RestoreResult run()
    {
        // what the data module shows now goes with the file
        dm_.disconnectDatabase();
        try {
            if (way_ == RestoreWay::SafetyBackup)
                replaceAfterSafetyBackup();
            else
                restoreBesideAndSwap();
        } catch (const fb::Error &e) {
            fail(e.message());
        }
        if (result_.ok)
            ini_.dbPathBck = file_;
        reopen();
        return result_;
    }

private:
    void log(const QString &line)
    {
        if (onLine_)
            onLine_(line);
    }

    void fail(const QString &what)
    {
        result_.ok = false;
        if (result_.failure.isEmpty())
            result_.failure = QString::fromUtf8(RestoreFailedText).arg(what);
        else
            result_.failure += QLatin1Char('\r') + what;
    }

    void tellSafetyBackup()
    {
        if (!result_.safetyBackup.isEmpty())
            result_.failure += QLatin1Char('\r') + QString::fromUtf8(SafetyBackupText).arg(ini_.server, result_.safetyBackup);
    }

    // Nobody but this program may be attached when the file is replaced. The attachment is
    // made the way the restore goes, so a local restore finds a server holding the file.
    bool aloneOnDatabase()
    {
        try {
            const QStringList names = attachedThroughOwnConnection(ini_);
            if (names.size() > 1) {
                result_.othersConnected = true;
                result_.users = names;
                fail(QString::fromUtf8(OthersConnectedRestoreText));
                return false;
            }
        } catch (const fb::Error &e) {
            if (way_ == RestoreWay::Embedded && e.kind() == fb::Error::Kind::FileHeldByAnotherEngine)
                fail(QString::fromUtf8(HeldByServerText).arg(db_));
            else
                fail(e.message());
            return false;
        }
        return true;
    }

    void restoreBesideAndSwap()
    {
        if (!aloneOnDatabase()) {
            result_.failure += QLatin1Char('\r') + QString::fromUtf8(DatabaseUntouchedText);
            return;
        }
        // a name of its own: nothing that is there already is ever removed or written over (a
        // run ended in the same second may have left its file, which its server may still be
        // writing)
        QString fresh = siblingPath(db_, QStringLiteral("-ripristino-") + stamp());
        for (int n = 2; QFileInfo::exists(fresh) || QFileInfo(fresh).isSymLink(); ++n)
            fresh = siblingPath(db_, QStringLiteral("-ripristino-%1-%2").arg(stamp()).arg(n));
        log(QString::fromUtf8(RestoringIntoLogText).arg(fresh));
        try {
            runRestore(ini_, file_, fresh, false, onLine_);
            settleEmbeddedRestore(way_);
        } catch (const fb::Error &e) {
            settleEmbeddedRestore(way_);
            QFile::remove(fresh);
            fail(e.message());
            result_.failure += QLatin1Char('\r') + QString::fromUtf8(DatabaseUntouchedText);
            return;
        }
        // somebody may have come in meanwhile
        if (!aloneOnDatabase()) {
            QFile::remove(fresh);
            result_.failure += QLatin1Char('\r') + QString::fromUtf8(DatabaseUntouchedText);
            return;
        }
        log(QString::fromUtf8(SwapLogText).arg(db_));
        // rename(2) puts the restored file in the database's place in one step, the old file
        // going with it: whenever the process ends, the database's name holds the old archive
        // or the restored one, never nothing.
        if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(db_).constData()) != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            QFile::remove(fresh);
            fail(QString::fromUtf8(SwapFailedText).arg(db_, why));
            result_.failure += QLatin1Char('\r') + QString::fromUtf8(DatabaseUntouchedText);
            return;
        }
        result_.ok = true;
    }

    void replaceAfterSafetyBackup()
    {
        if (!aloneOnDatabase()) {
            result_.failure += QLatin1Char('\r') + QString::fromUtf8(DatabaseUntouchedText);
            return;
        }
        fb::Services svc = services(ini_);
        const QString safety = siblingPath(db_, QStringLiteral("-sicurezza-") + stamp(), QStringLiteral(".fbk"));
        log(QString::fromUtf8(SafetyBackupLogText).arg(safety));
        try {
            fb::BackupOptions opt;
            opt.ignoreLimbo = true;
            opt.nonTransportable = true;
            svc.backup(db_, safety, onLine_, opt);
        } catch (const fb::Error &e) {
            fail(QString::fromUtf8(SafetyBackupFailedText).arg(ini_.server, safety, e.message()));
            result_.failure += QLatin1Char('\r') + QString::fromUtf8(DatabaseUntouchedText);
            return;
        }
        result_.safetyBackup = safety;
        try {
            // the server refuses to drop a database somebody is attached to
            runRestore(ini_, file_, db_, true, onLine_);
        } catch (const fb::Error &e) {
            fail(e.message());
            try {
                runRestore(ini_, safety, db_, true, onLine_);
                result_.failure += QLatin1Char('\r') + QString::fromUtf8(RebuiltFromSafetyText);
            } catch (const fb::Error &again) {
                result_.failure += QLatin1Char('\r') + QString::fromUtf8(RebuildFailedText).arg(again.message());
            }
            tellSafetyBackup();
            return;
        }
        result_.ok = true;
    }

    void reopen()
    {
        try {
            dm_.connectDatabase(whereOf(ini_), Credentials{ini_.user, ini_.password});
            dm_.OpenWorkingData();
            result_.reopened = true;
        } catch (const std::exception &e) {
            const QString what = QString::fromUtf8(ReopenFailedText).arg(QString::fromUtf8(e.what()));
            if (result_.ok) {
                result_.ok = false;
                result_.failure = what;
                tellSafetyBackup();
            } else {
                result_.failure += QLatin1Char('\r') + what;
            }
        }
    }

    Tdm &dm_;
    TApplIniFile &ini_;
    QString file_;
    fb::LineSink onLine_;
    RestoreWay way_;
    QString db_;
    RestoreResult result_;
};

}  // namespace

RestoreResult restore(Tdm &dm, const QString &file, const fb::LineSink &onLine, std::optional<RestoreWay> way)
{
    return Restorer(dm, file, onLine, way.value_or(restoreWay(dm.ini()))).run();
}

}  // namespace maintenance
