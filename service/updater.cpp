/*
 * Runs the update as a small state machine on stage_. check() fetches the information file.
 * checkFinished() parses it, compares versions and validates every listed address and SHA-256
 * through prepareFiles() before emitting upgradeBegins. download() fixes the local paths,
 * startFile() and fileFinished() fetch the files one after another into out_, and
 * verifyAndHandOver() hashes each file against its fingerprint. Every failure goes through fail(),
 * which drops the pending reply, deletes the files while downloading and emits upgradeAborted.
 * reply_ is the one pending transfer.
 */
#include "updater.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A transfer that stays silent this long fails (no data at all, not the whole transfer).
constexpr int SilenceTimeoutMs = 30000;

// With no host, as for a relative address, the whole URL is named instead, so messages still show
// something.
QString hostOf(const QUrl &url) { return url.host().isEmpty() ? url.toString() : url.host(); }

bool isSha256(const QString &hex)
{
    // Lowercase only, as toHex() produces; an upper-case fingerprint in the information file is
    // refused here.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(hex).hasMatch();
}

// An unreadable file gives an empty string, which never equals a valid fingerprint, so it counts
// as a mismatch.
QString sha256Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

Updater::Updater(QObject *parent) : QObject(parent), net_(new QNetworkAccessManager(this)) {}

Updater::~Updater()
{
    // an unfinished download leaves nothing behind
    if (stage_ == Stage::Downloading) {
        dropReply();
        removeFiles();
    }
}

bool Updater::isAllowedAddress(const QUrl &url)
{
    // An address without a host, such as a relative one, is refused.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// reply_ is a QPointer, so this also reads false once the reply object has been deleted.
bool Updater::isBusy() const { return !reply_.isNull(); }

QNetworkReply *Updater::get(const QUrl &url)
{
    QNetworkRequest request(url);
    // every hop of a redirect is held to the same rule as the first address
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Qt's transfer timeout fires only when no data moves for that long, so a slow but steady
    // download is not cut.
    request.setTransferTimeout(SilenceTimeoutMs);
    QNetworkReply *reply = net_->get(request);
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &to) {
        if (isAllowedAddress(to)) {
            emit reply->redirectAllowed();
        } else {
            dropReply();
            fail(QStringLiteral("Il server ha rinviato a un indirizzo non sicuro (%1): il programma scarica gli "
                                "aggiornamenti solo tramite https.")
                     .arg(to.toString()));
        }
    });
    return reply;
}

void Updater::dropReply()
{
    if (!reply_)
        return;
    // reply_ is cleared and every connection to this object removed before abort(), so the aborted
    // reply's finished signal reaches neither checkFinished() nor fileFinished().
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    // deleteLater(), since this can run inside one of the reply's own signals, such as redirected.
    reply->deleteLater();
}

void Updater::removeFiles()
{
    // Closes the open file before it is removed.
    out_.reset();
    for (const QString &path : std::as_const(files_))
        QFile::remove(path);
    files_.clear();
}

void Updater::fail(const QString &detail)
{
    dropReply();
    // Files are deleted only in the Downloading stage; afterwards the stage is Idle, so abort()
    // becomes a no-op.
    if (stage_ == Stage::Downloading)
        removeFiles();
    stage_ = Stage::Idle;
    emit upgradeAborted(detail);
}

void Updater::check()
{
    // Abandons any earlier check or download, deleting its files, before starting afresh.
    dropReply();
    if (stage_ == Stage::Downloading)
        removeFiles();
    stage_ = Stage::Idle;
    info_ = UpdateInfo();
    // A refused address ends in upgradeAborted, not hostUnreachable.
    if (!isAllowedAddress(informationUrl)) {
        fail(QStringLiteral("L'indirizzo del server degli aggiornamenti (%1) non è sicuro: il programma verifica gli "
                            "aggiornamenti solo tramite https.")
                 .arg(informationUrl.toString()));
        return;
    }
    stage_ = Stage::Checking;
    reply_ = get(informationUrl);
    connect(reply_, &QNetworkReply::finished, this, &Updater::checkFinished);
}

void Updater::checkFinished()
{
    // reply_ is cleared first, so a later fail() or dropReply() does not abort a finished reply;
    // deleteLater() keeps it readable through this function.
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    stage_ = Stage::Idle;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError || status.toInt() != 200) {
        // With no HTTP status, as on a name lookup, TLS or timeout error, the host counts as
        // unreachable. Any status but 200 means the file is missing, e.g. "(404 Not Found)".
        if (status.isValid()) {   // the server answered, without the file
            emit noInformationFile(QStringLiteral("Il server %1 non ha il file di informazioni %2 (%3 %4).")
                                       .arg(hostOf(informationUrl), informationUrl.path())
                                       .arg(status.toInt())
                                       .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        } else {
            emit hostUnreachable(QStringLiteral("Il server %1 non risponde: %2.")
                                     .arg(hostOf(informationUrl), reply->errorString()));
        }
        return;
    }
    info_ = parseUpdateInfo(reply->readAll());
    if (!info_.isValid()) {
        emit noInformationFile(QStringLiteral("Il file di informazioni %1 non annuncia alcuna versione.")
                                   .arg(informationUrl.toString()));
        return;
    }
    if (!isNewerVersion(info_.version, currentVersion)) {
        emit noUpdateAvailable(QStringLiteral("La versione installata (%1) è la più recente: il server annuncia la "
                                              "versione %2.")
                                   .arg(currentVersion, info_.version));
        return;
    }
    // what would refuse the download is told before the user is asked about it
    if (const QString refused = prepareFiles(); !refused.isEmpty()) {
        fail(refused);
        return;
    }
    stage_ = Stage::Announced;
    emit upgradeBegins(info_);
}

QString Updater::prepareFiles()
{
    urls_.clear();
    if (info_.files.isEmpty())
        return QStringLiteral("Il file di informazioni non elenca alcun file da scaricare.");
    // every address and every fingerprint before the first byte
    for (const UpdateFile &file : std::as_const(info_.files)) {
        const QUrl url = informationUrl.resolved(QUrl(file.url));
        if (!isAllowedAddress(url))
            return QStringLiteral("L'indirizzo %1 non è sicuro: il programma scarica gli aggiornamenti solo tramite "
                                  "https. Nessun file è stato scaricato.")
                .arg(url.toString());
        if (!isSha256(file.sha256))
            return QStringLiteral("Per il file %1 il server non indica l'impronta SHA-256: il file non può essere "
                                  "controllato e non viene né scaricato né eseguito.")
                .arg(url.fileName().isEmpty() ? url.toString() : url.fileName());
        urls_ << url;
    }
    return QString();
}

void Updater::download()
{
    // Ignored unless a check has just announced a version, so a second call, or one after abort(),
    // does nothing.
    if (stage_ != Stage::Announced)
        return;
    // urls_ is rebuilt from the current informationUrl before anything is fetched.
    if (const QString refused = prepareFiles(); !refused.isEmpty()) {
        fail(refused);
        return;
    }
    QString folder = downloadFolder;
    // A fixed prefix and the version, with each character outside [0-9A-Za-z._-] turned into "_":
    // "2.1 beta/3" gives "..2.1_beta_3".
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("korvalen-update-") +
                                       QString(info_.version).replace(QRegularExpression(QStringLiteral("[^0-9A-Za-z._-]")),
                                                                      QStringLiteral("_")));
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("Impossibile creare la cartella %1 per scaricare l'aggiornamento.").arg(folder));
        return;
    }
    files_.clear();
    // files_ follows the order of urls_ and info_.files, which verifyAndHandOver() relies on by
    // index. An empty, "." or ".." name becomes "file<i>", and a repeated name gets "<i>_" in
    // front, e.g. two URLs ending in setup.exe give setup.exe and 1_setup.exe.
    for (int i = 0; i < urls_.size(); ++i) {
        QString name = urls_[i].fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            name = QStringLiteral("file%1").arg(i);
        QString path = QDir(folder).filePath(name);
        if (files_.contains(path))
            path = QDir(folder).filePath(QStringLiteral("%1_%2").arg(i).arg(name));
        files_ << path;
    }
    stage_ = Stage::Downloading;
    // -1, so the increment in startFile() begins with file 0.
    current_ = -1;
    startFile();
}

void Updater::startFile()
{
    ++current_;
    // Past the last file, every file is verified before anything is handed over.
    if (current_ >= urls_.size()) {
        verifyAndHandOver();
        return;
    }
    out_ = std::make_unique<QFile>(files_[current_]);
    // Truncate overwrites a file left by an earlier run under the same path.
    if (!out_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("Impossibile scrivere il file %1: %2.").arg(files_[current_], out_->errorString()));
        return;
    }
    emit fileDownloadStarts(urls_[current_].toString());
    // A listener may have called abort() during the signal, which already set the stage to Idle
    // and removed the files.
    if (stage_ != Stage::Downloading)   // stopped by whoever heard it
        return;
    reply_ = get(urls_[current_]);
    connect(reply_, &QNetworkReply::readyRead, this, &Updater::fileReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &Updater::fileProgress);
    connect(reply_, &QNetworkReply::finished, this, &Updater::fileFinished);
}

void Updater::fileReadyRead()
{
    // Data goes to disk as it arrives, so a file is never held whole in memory; the guard covers a
    // reply or file already dropped by fail().
    if (reply_ && out_ && out_->write(reply_->readAll()) < 0)
        fail(QStringLiteral("Impossibile scrivere il file %1: %2.").arg(out_->fileName(), out_->errorString()));
}

void Updater::fileProgress(qint64 received, qint64 total)
{
    const int n = urls_.size();
    // Each file counts as an equal share: 3 files with the second half done give (1·100 + 50)/3 =
    // 50. An unknown total (0 or -1) counts as 0%, and n is never 0 because prepareFiles() refuses
    // an empty list.
    const qint64 part = total > 0 ? std::clamp<qint64>(received * 100 / total, 0, 100) : 0;
    emit downloadProgress(int((current_ * 100 + part) / n));
}

void Updater::fileFinished()
{
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError || status.toInt() != 200) {
        // An HTTP answer other than 200 is reported as code and phrase; otherwise the network
        // error text is used.
        const QString why = status.isValid() && status.toInt() != 200
                                ? QStringLiteral("%1 %2").arg(status.toInt()).arg(
                                      reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                                : reply->errorString();
        fail(QStringLiteral("Lo scaricamento di %1 non è riuscito (%2).").arg(urls_[current_].toString(), why));
        return;
    }
    // The rest of the data is written and flushed before closing, so a full disk fails here rather
    // than going unnoticed.
    if (out_->write(reply->readAll()) < 0 || !out_->flush()) {
        fail(QStringLiteral("Impossibile scrivere il file %1: %2.").arg(out_->fileName(), out_->errorString()));
        return;
    }
    out_->close();
    out_.reset();
    startFile();
}

void Updater::verifyAndHandOver()
{
    for (int i = 0; i < files_.size(); ++i) {
        // Files are paired with fingerprints by index; the first mismatch fails while still
        // Downloading, so fail() deletes every downloaded file.
        if (sha256Of(files_[i]) != info_.files[i].sha256) {
            fail(QStringLiteral("Il file %1 scaricato non corrisponde alla sua impronta SHA-256: potrebbe essere "
                                "danneggiato o alterato. Tutti i file scaricati sono stati cancellati e nessuno "
                                "verrà eseguito.")
                     .arg(QFileInfo(files_[i]).fileName()));
            return;
        }
    }
    // Idle before the signals, so abort() afterwards or the destructor no longer deletes the
    // handed-over files.
    stage_ = Stage::Idle;
    emit downloadProgress(100);
    const QStringList files = files_;
    emit downloadChecked(files);
    if (handOver)
        handOver(files, info_);
}

void Updater::abort()
{
    if (stage_ == Stage::Idle)
        return;
    // The empty detail tells listeners the user cancelled.
    fail(QString());
}
