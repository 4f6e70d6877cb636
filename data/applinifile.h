#pragma once
// The workstation's settings file, KORVALEN.INI in the program folder, and for the run the
// logged-in user's password, which is never written.

#include <QString>

class TApplIniFile {
public:
    explicit TApplIniFile(const QString &programDir);   // programDir ends with a separator

    const QString &fileName() const { return fileName_; }

    void readAll();
    bool writeAll() const;   // false when the file cannot be written

    // fields, in the order of the file
    QString user;
    QString server;
    QString dbPath;
    int dbConnection = 0;    // 0 local, 1 remote
    QString dbPathBck;
    QString password;        // for the run only
    int style = 4;
    int lastUpdateCheck = 0; // days since 30 December 1899
    bool autoNext = true;
    // The update server's information file (HTTPS; plain HTTP only on this machine's loopback).
    QString updateUrl;
    // The support mailbox "Scrivici" writes to.
    QString supportMail;

    static const char *const DefaultUpdateUrl;
    static const char *const DefaultSupportMail;

    // defaults that depend on the program folder
    QString defaultDbPath() const;
    QString defaultDbPathBck() const;

    // What a whole number in the file means: the value when the text is one, else def.
    static int parseInt(const QString &text, int def);

private:
    QString programDir_;
    QString fileName_;
};
