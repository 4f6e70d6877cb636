#pragma once
// The update server's information file and the version rule.
//
// The file is a list of lines "key=value", keys looked up without regard to case:
//   #version=8.10
//   #url=https://host/path/setup.exe          the files to download, in order: #url, #url0, #url1...
//   #sha256=<64 hex digits>                   the SHA-256 of #url; #sha256_0 of #url0, and so on
//   #message={text of the announcement,
//   possibly on several lines}
//   #method=1                                 how the download is applied (a digit)
//   #date=...                                 read, not used
// Lines that are not "key=value" with a key starting with '#' are ignored.

#include <QByteArray>
#include <QList>
#include <QString>

struct UpdateFile {
    QString url;      // as written; relative to the information file when not absolute
    QString sha256;   // lower-case hex, empty when the file carries none
};

struct UpdateInfo {
    QString version;   // empty: the file announces nothing
    QString message;
    QString date;
    int method = 0;
    QList<UpdateFile> files;

    bool isValid() const { return !version.isEmpty(); }
};

UpdateInfo parseUpdateInfo(const QByteArray &text);

// Compares two versions: the dot-separated parts as whole numbers from the left, up to four
// (a missing part counts as 0); when a part is not a number, the two texts are compared as plain
// text. Negative, zero or positive as a is older than, the same as or newer than b.
int compareVersions(const QString &a, const QString &b);
inline bool isNewerVersion(const QString &announced, const QString &current)
{
    return compareVersions(announced, current) > 0;
}
