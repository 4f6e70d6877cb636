#pragma once
// Where the database is and who connects to it: typed values that travel from the login (or
// the command line) to the connection, and stay with the data module for the run.

#include <QString>

struct ConnectionSettings {
    bool local = true;   // the file opened by the engine inside this process; otherwise through a server
    QString server;      // the server's host name, "host/port" for another port; not used when local
    QString path;        // the database file, as the server sees it

    static ConnectionSettings embedded(const QString &path) { return {true, QString(), path}; }
    static ConnectionSettings remote(const QString &server, const QString &path) { return {false, server, path}; }
};

struct Credentials {
    QString user;       // as typed
    QString password;
};
