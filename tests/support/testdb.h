#pragma once
// Fresh databases for tests, built by the delivered database/build.sh, and the private
// Firebird server that scripts/test.sh starts for tests that need TCP.

#include "data/firebird/fbapi.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testdb {

// A fresh copy of the delivered database at the given schema version, in a folder of its own
// that goes away with the object.
class FreshDatabase {
public:
    explicit FreshDatabase(int version = 3);
    const QString &path() const { return path_; }
    bool isValid() const { return !path_.isEmpty(); }
    // "host/port:path" on the private test server.
    QString remoteName() const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

// The private test server, or nothing when the tests run without one.
bool hasServer();
QString server();           // "127.0.0.1/PORT"
QString sysdbaPassword();

// Embedded attachment as SYSDBA (no password is checked without a server).
fb::ConnectParams embedded(const QString &path, const QString &user = QStringLiteral("SYSDBA"),
                           const QString &role = QString());
// TCP attachment to the private server.
fb::ConnectParams remote(const QString &remoteName, const QString &user, const QString &password,
                         const QString &role = QString());

// A user name unique within this test run (the private server's users outlive one test).
QString uniqueUserName(const QString &prefix);

// Runs one statement in a transaction of its own and returns the first column of its first row.
QVariant scalar(fb::Connection &conn, const QString &sql);
// Attaches, runs one statement exactly as written (DDL, GRANT, DML) and commits.
void execute(const fb::ConnectParams &params, const QString &sql);

}  // namespace testdb

#define REQUIRE_TEST_SERVER()                                                                  \
    do {                                                                                       \
        if (!testdb::hasServer())                                                              \
            QSKIP("no private Firebird server: run the tests through scripts/test.sh");        \
    } while (0)
