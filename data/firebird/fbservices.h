#pragma once
// The Firebird services manager: backup and restore with their verbose output, and the
// security database's users. One service attachment per action.

#include "fbapi.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace fb {

struct UserInfo {
    QString userName;
    QString password;      // only sent, never read back
    QString firstName;
    QString middleName;
    QString lastName;
};

struct RestoreOptions {
    bool replace = true;
    int pageSize = 8192;
    int buffers = 0;       // 0: the server's default
    bool useAllSpace = false;   // fill each page instead of leaving room for updates
};

struct BackupOptions {
    bool ignoreLimbo = false;        // transactions in limbo are left out
    bool nonTransportable = false;   // the engine's own format, not the portable one
};

using LineSink = std::function<void(const QString &line)>;

class Services {
public:
    // server: "host" or "host/port"; empty for the embedded engine in this process.
    Services(const QString &server, const QString &user, const QString &password);

    void backup(const QString &database, const QString &backupFile, const LineSink &onLine = {},
                const BackupOptions &opt = {});
    void restore(const QString &backupFile, const QString &database, const RestoreOptions &opt = {},
                 const LineSink &onLine = {});

    void addUser(const UserInfo &u);
    // Null fields of u are left as they are; an empty (not null) name clears it.
    void modifyUser(const UserInfo &u);
    void deleteUser(const QString &userName);
    QList<UserInfo> users();
    std::optional<UserInfo> user(const QString &userName);

    QString serviceName() const;

private:
    QString server_, user_, password_;
};

}  // namespace fb
