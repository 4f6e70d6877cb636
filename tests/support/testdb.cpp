/*
 * Gives each test its own Firebird database file, copied from a template built at a given schema
 * version, and the helpers to attach to it embedded or through the private test server.
 * templatePath prefers the shared template folder and otherwise builds the template once per
 * process with database/build.sh. FreshDatabase copies that template into a temporary folder of
 * its own. The server's name and password come from environment variables. scalar and execute each
 * run one statement in a transaction of their own and commit it.
 */
#include "testdb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace testdb {

namespace {

// Templates come from the ctest fixture that builds them once per run; a test run by hand
// builds its own.
QString templatePath(int version)
{
    // KORVALEN_TEMPLATE_DIR is a string literal joined at compile time; for version 3 this gives
    // "<dir>/v3.fdb".
    const QString shared = QStringLiteral(KORVALEN_TEMPLATE_DIR "/v%1.fdb").arg(version);
    if (QFile::exists(shared))
        return shared;
    // Static, so the folder and whatever is built in it last until the process ends; each version
    // is built at most once per process, and later calls find the file and skip the build.
    static QTemporaryDir own;
    const QString path = own.filePath(QStringLiteral("v%1.fdb").arg(version));
    if (!QFile::exists(path)) {
        QProcess p;
        p.start(QStringLiteral(KORVALEN_SOURCE_DIR "/database/build.sh"), {path, QString::number(version)});
        // Waits up to two minutes. A timeout or a nonzero exit stops the whole test program
        // through qFatal, printing the script's standard error.
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            qFatal("database/build.sh failed: %s", p.readAllStandardError().constData());
    }
    return path;
}

}  // namespace

FreshDatabase::FreshDatabase(int version)
{
    // On the private server's side of the machine when one runs, so both ways can reach it.
    const QString base = qEnvironmentVariable("KORVALEN_TEST_DATA");
    // Held by unique_ptr, so the folder and the copy inside it are deleted when the FreshDatabase
    // is destroyed; QTemporaryDir replaces XXXXXX with a unique suffix.
    dir_ = std::make_unique<QTemporaryDir>(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/korvalen-test-XXXXXX")
                                                          : base + QStringLiteral("/db-XXXXXX"));
    if (!dir_->isValid())
        qFatal("cannot make a temporary folder");
    // path_ is set only after the folder exists, and every failure after it ends in qFatal;
    // isValid relies on this.
    path_ = dir_->filePath(QStringLiteral("korvalen.fdb"));
    if (!QFile::copy(templatePath(version), path_))
        qFatal("cannot copy the template database");
    // Read and write for the group as well as the owner, so that another process in the same group
    // can open and write the copy.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
}

QString FreshDatabase::remoteName() const { return server() + QLatin1Char(':') + path_; }

// True exactly when KORVALEN_TEST_SERVER is set and not empty.
bool hasServer() { return !server().isEmpty(); }
QString server() { return qEnvironmentVariable("KORVALEN_TEST_SERVER"); }
QString sysdbaPassword() { return qEnvironmentVariable("KORVALEN_TEST_PASSWORD"); }

// The password is left unset.
fb::ConnectParams embedded(const QString &path, const QString &user, const QString &role)
{
    fb::ConnectParams p;
    p.database = path;
    p.user = user;
    p.role = role;
    return p;
}

fb::ConnectParams remote(const QString &remoteName, const QString &user, const QString &password, const QString &role)
{
    fb::ConnectParams p;
    p.database = remoteName;
    p.user = user;
    p.password = password;
    p.role = role;
    return p;
}

QString uniqueUserName(const QString &prefix)
{
    // Atomic, so concurrent callers never get the same number. For prefix "clerk", pid 4211 and
    // the third call, the name is "CLERK_4211_2".
    static QAtomicInt counter;
    return QStringLiteral("%1_%2_%3")
        .arg(prefix.toUpper())
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}

QVariant scalar(fb::Connection &conn, const QString &sql)
{
    fb::Transaction tr(conn);
    tr.start();
    fb::Statement q(conn, tr);
    q.prepare(sql);
    q.execute();
    // With no row, fetch is false and the result is a null QVariant; only the first row is read.
    QVariant v = q.fetch() ? q.value(0) : QVariant();
    q.close();
    tr.commit();
    return v;
}

void execute(const fb::ConnectParams &params, const QString &sql)
{
    // Attaches anew for every call, independent of any connection the test already holds.
    fb::Connection conn;
    conn.attach(params);
    fb::Transaction tr(conn);
    tr.start();
    conn.executeImmediate(tr, sql);
    tr.commit();
}

}  // namespace testdb
