#pragma once
// The online update, without windows: fetches the information file, compares the announced
// version with ours, downloads the files it lists and hands them over to be run. It reports
// through signals, on the thread it lives on; the transfers never block.
//
//     check() -> noUpdateAvailable | noInformationFile | hostUnreachable | upgradeBegins(info)
//     upgradeBegins -> the caller asks the user, then download() or abort()
//     download() -> fileDownloadStarts, downloadProgress..., then the hand-over or upgradeAborted
//
// Safety: addresses are https:// only; plain http:// only for a loopback host (127.0.0.0/8,
// ::1, localhost). Every file must carry its SHA-256 in the information file and match it once
// downloaded; otherwise every downloaded file is deleted and nothing runs. Nothing is handed
// over before every file has been checked.

#include "core/conventions.h"
#include "core/updateinfo.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class Updater : public QObject {
    Q_OBJECT
public:
    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    // Whether the program may fetch from this address: https, or http to a loopback host.
    static bool isAllowedAddress(const QUrl &url);

    QString currentVersion = QString::fromLatin1(conventions::ProgramVersion);
    QUrl informationUrl;
    // Where the files are downloaded to; a folder of its own under the temporary folder when empty.
    QString downloadFolder;
    // The hand-over: runs the downloaded, checked files (the first is the setup). Tests replace it.
    std::function<void(const QStringList &files, const UpdateInfo &info)> handOver;

    // Starts the check; a check or download under way is abandoned first.
    void check();
    // After upgradeBegins: downloads the announced files, checks them, hands them over.
    void download();
    // Stops whatever runs; a download under way ends with upgradeAborted and leaves no file.
    void abort();

    bool isBusy() const;
    const UpdateInfo &info() const { return info_; }
    // The files of the last download, while they exist.
    QStringList downloadedFiles() const { return files_; }

signals:
    // Each carries the layer's own wording of what happened, for the user.
    void noUpdateAvailable(const QString &detail);
    void noInformationFile(const QString &detail);
    void hostUnreachable(const QString &detail);
    void upgradeBegins(const UpdateInfo &info);
    void downloadProgress(int percent);
    void fileDownloadStarts(const QString &url);
    // detail is empty when the user cancelled.
    void upgradeAborted(const QString &detail);
    // Every file downloaded and checked, just before the hand-over.
    void downloadChecked(const QStringList &files);

private:
    enum class Stage { Idle, Checking, Announced, Downloading };
    QNetworkReply *get(const QUrl &url);
    void checkFinished();
    // The files' addresses, each checked with its fingerprint; the reason to refuse, or nothing.
    QString prepareFiles();
    void startFile();
    void fileReadyRead();
    void fileProgress(qint64 received, qint64 total);
    void fileFinished();
    void verifyAndHandOver();
    void fail(const QString &detail);
    void removeFiles();
    void dropReply();

    QNetworkAccessManager *net_;
    QPointer<QNetworkReply> reply_;
    Stage stage_ = Stage::Idle;
    UpdateInfo info_;
    QList<QUrl> urls_;
    QStringList files_;
    int current_ = -1;
    std::unique_ptr<QFile> out_;
};
