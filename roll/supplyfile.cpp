#include "supplyfile.h"

#include "core/supplyrecord.h"
#include "data/busycursor.h"
#include "core/progress.h"
#include "data/tdm.h"
#include "folderexchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace supply {

const char *const EnteIncompleteText = "I dati dell'Ente non sono completi. Operazione annullata";
const char *const StoppedText = "Operazione interrotta dall'Utente";
const char *const BusyText = "I file di questa annualità sono già in creazione in questa cartella da un'altra "
                             "sessione del programma. Riprovare al suo termine.";
const char *const FolderBusyText = "La cartella dei file è tenuta occupata da un'altra sessione del programma, che non "
                                   "risponde. Riprovare più tardi.";
const char *const RemovedText = "Sono stati rimossi i seguenti file non più validi:";
const char *const NotRemovedText = "Non è stato possibile rimuovere i seguenti file non più validi:";

bool enteComplete(Tdm &dm)
{
    Dataset *e = dm.IBttEnti;
    if (!e->isOpen())
        e->open();
    auto blank = [e](const char *c) { return e->value(QString::fromLatin1(c)).toString().trimmed().isEmpty(); };
    return !blank("ENTE_DENOMINAZIONE_1") && e->value(QStringLiteral("ENTE_CODICE_FISCALE")).toString().size() == 11 &&
           !blank("ENTE_CITTA") && isMunicipalityCode(e->value(QStringLiteral("ENTE_CODICE")).toString()) &&
           !blank("ENTE_PROV");
}

bool isMunicipalityCode(const QString &code)
{
    // it names the files: exactly four letters or digits, nothing that could steer a path
    if (code.size() != 4)
        return false;
    for (QChar c : code)
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && !(c >= QLatin1Char('a') && c <= QLatin1Char('z')) &&
            !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    return true;
}

bool noIncompleteRecords(Tdm &dm, const Annuality &year)
{
    bool any = false;
    {
        BusyCursor cursor;
        auto stmt = dm.newStatement();
        fb::Statement &q = *stmt;
        q.prepare(QStringLiteral("select OCC_CODICE_FISCALE, OCC_COGNOME, OCC_NOME, OCC_RAGSOC from RUOLO\n"
                                 "where (STATO <> 'C') and (ANNUALITA_ID = :aid)"));
        q.setParam(QStringLiteral("aid"), year.id);
        q.execute();
        any = q.fetch();
    }
    if (any)
        dm.ShowWarning(QStringLiteral("Vi sono ancora dei record \"incompleti\". L'operazione è stata annullata.\r"
                                      "Per visualizzare i record Incompleti, cliccare sulla tacchetta <Incompleti>"));
    return !any;
}

QString filesMessage(const QStringList &files, const QStringList &removed, const QStringList &notRemoved)
{
    QString m = QStringLiteral("Sono stati creati i seguenti file:");
    auto list = [&m](const QStringList &names) {
        for (const QString &f : names)
            m += QLatin1Char('\r') + QDir::toNativeSeparators(f);
    };
    list(files);
    if (!removed.isEmpty()) {
        m += QLatin1Char('\r') + QString::fromUtf8(RemovedText);
        list(removed);
    }
    if (!notRemoved.isEmpty()) {
        m += QLatin1Char('\r') + QString::fromUtf8(NotRemovedText);
        list(notRemoved);
    }
    return m + QStringLiteral("\rAdesso sarà aperta una sessione di esplora risorse per il loro prelievo");
}

namespace {

// The messages an input/output failure is reported with.
QString ioError(const QString &dir, int err)
{
    if (!QDir(dir).exists())
        return QStringLiteral("Invalid filename");
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return QStringLiteral("File access denied");
    case ENOSPC: return QStringLiteral("Disk full");
    default: return QStringLiteral("I/O error %1").arg(err);
    }
}

struct IoFailure {
    int err;
};
// another run has held the folder too long, or the user stopped while waiting for it
struct FolderBusy {};

// The hidden names a run's files have in the folder before they take their own, and the
// older files of those names while they are moved aside.
QString hiddenName(const QString &finalName, const char *kind)
{
    const QFileInfo fi(finalName);
    return fi.dir().filePath(QLatin1Char('.') + fi.fileName() + QStringLiteral(".korvalen-XXXXXX.") + QLatin1String(kind));
}

mode_t currentUmask()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// A file of the run, written under a temporary name of its own in the target folder. The name
// is made and opened exclusively: a file or a link planted there is never followed or
// overwritten.
class PartFile {
public:
    explicit PartFile(const QString &finalName) : finalName_(finalName), file_(hiddenName(finalName, "part"))
    {
        file_.setAutoRemove(true);
        errno = 0;
        if (!file_.open())
            throw IoFailure{errno ? errno : EIO};
    }
    void write(const QByteArray &bytes)
    {
        errno = 0;
        if (file_.write(bytes) != bytes.size())
            throw IoFailure{errno ? errno : EIO};
    }
    void close()
    {
        errno = 0;
        if (!file_.flush() || ::fsync(file_.handle()) != 0)   // on disk before it takes its name
            throw IoFailure{errno ? errno : EIO};
        // a temporary file is its owner's alone; the file to send gets what any new file of
        // this program gets (0666 less the umask)
        if (::fchmod(file_.handle(), 0666 & ~currentUmask()) != 0)
            throw IoFailure{errno ? errno : EIO};
        file_.close();
    }
    void discard() { file_.remove(); }
    QString temporaryName() const { return file_.fileName(); }
    const QString &finalName() const { return finalName_; }
    void published() { file_.setAutoRemove(false); }

private:
    QString finalName_;
    QTemporaryFile file_;
};

// rename(2): atomic, replaces what the new name held, never follows a link there; errno tells why not.
int renameFile(const QString &from, const QString &to)
{
    errno = 0;
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : (errno ? errno : EIO);
}

// Moves a file aside to a fresh hidden name beside it; answers that name, or empty with errno.
QString moveAside(const QString &file)
{
    QTemporaryFile aside(hiddenName(file, "bak"));   // a fresh, unique name
    if (!aside.open())
        return QString();
    const QString asideName = aside.fileName();
    aside.close();
    aside.setAutoRemove(false);
    if (const int err = renameFile(file, asideName)) {
        QFile::remove(asideName);
        errno = err;
        return QString();
    }
    return asideName;
}

bool writeJournal(const QString &journal, const QStringList &lines)
{
    QFile f(journal);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = QFile::encodeName(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return f.write(bytes) == bytes.size() && f.flush() && ::fsync(f.handle()) == 0;
}

// The files of a run take their names name by name, where the folder cannot be made anew: the
// older files of those names and the earlier run's extra files (stale) are moved aside first,
// the new ones take the names, and only then the moved-aside ones go. On a failure everything
// is put back as it was. A journal beside them (written before the first name changes, removed
// once the last new file has its name) tells a later run that a run was killed in between, and
// which names it gave that had no older file: that run puts everything back
// (clearYearLeftovers). A stale file that cannot be moved aside stays (notRemoved). Answers 0
// or the errno of the failure.
int publishAll(std::vector<std::unique_ptr<PartFile>> &parts, const QStringList &stale, const QString &journal,
               QStringList *removed, QStringList *notRemoved)
{
    if (parts.size() == 1 && stale.isEmpty()) {   // one rename replaces the older file in one step
        if (const int err = renameFile(parts.front()->temporaryName(), parts.front()->finalName()))
            return err;
        parts.front()->published();
        return 0;
    }
    QStringList fresh;   // names that have no older file
    for (auto &p : parts) {
        const QFileInfo older(p->finalName());
        if (!older.exists() && !older.isSymLink())
            fresh << older.fileName();
    }
    if (!writeJournal(journal, fresh)) {
        const int err = errno ? errno : EIO;
        QFile::remove(journal);
        return err;
    }
    QList<QPair<QString, QString>> movedAside;   // (final name, aside name)
    QStringList taken;
    auto undo = [&] {
        for (const QString &f : std::as_const(taken))
            QFile::remove(f);
        for (const auto &m : std::as_const(movedAside))
            renameFile(m.second, m.first);
        QFile::remove(journal);
    };
    for (auto &p : parts) {
        const QFileInfo older(p->finalName());
        if (!older.exists() && !older.isSymLink())
            continue;
        if (older.isDir() && !older.isSymLink())
            continue;   // a folder cannot be moved aside as a file: taking its name fails below
        const QString asideName = moveAside(p->finalName());
        if (asideName.isEmpty()) {
            const int err = errno ? errno : EIO;
            undo();
            return err;
        }
        movedAside << qMakePair(p->finalName(), asideName);
    }
    QStringList staleAside;
    for (const QString &f : stale) {
        const QString asideName = moveAside(f);
        if (asideName.isEmpty()) {
            *notRemoved << f;
            continue;
        }
        movedAside << qMakePair(f, asideName);
        staleAside << f;
    }
    for (auto &p : parts) {
        if (const int err = renameFile(p->temporaryName(), p->finalName())) {
            undo();
            return err;
        }
        p->published();
        taken << p->finalName();
    }
    QFile::remove(journal);   // from here the new files stand
    for (const auto &m : std::as_const(movedAside))
        QFile::remove(m.second);
    *removed << staleAside;
    return 0;
}

// What every file name of a year's run begins with: <code>_<anno>. Concatenated, never through
// arg(): a "%1" in a name is text.
QString yearStem(const QString &code, int anno) { return code + QLatin1Char('_') + QString::number(anno); }

// The names of a year's files to send, <code>_<anno>_<n>.TXT, n captured. Letter case is
// ignored, as the file system the program is delivered for does.
QRegularExpression yearFileNames(const QString &code, int anno)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(yearStem(code, anno)) +
                                  QStringLiteral("_([1-9][0-9]*)\\.TXT$"),
                              QRegularExpression::CaseInsensitiveOption);
}

// The files <code>_<anno>_<n>.TXT in dir that are not among those just written, by their number.
QStringList staleFiles(const QString &dir, const QString &code, int anno, const QStringList &written)
{
    const QRegularExpression name = yearFileNames(code, anno);
    QList<QPair<qulonglong, QString>> found;
    for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = name.match(fi.fileName());
        if (m.hasMatch() && !written.contains(fi.absoluteFilePath()))
            found << qMakePair(m.captured(1).toULongLong(), fi.absoluteFilePath());
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto &f : found)
        out << f.second;
    return out;
}

// The names a run of this program gives its files in the folder, of whatever municipality
// and year: the files to send, their temporary and moved-aside names, a year's lock.
const QRegularExpression &runNames()
{
    static const QRegularExpression names(
        QStringLiteral("^(?:[A-Za-z0-9]{4}_[0-9]+_[1-9][0-9]*\\.TXT|\\.[A-Za-z0-9]{4}_[0-9]+_[1-9][0-9]*\\.TXT\\.korvalen-[A-Za-z0-9]{6}"
                       "\\.(?:part|bak)|\\.[A-Za-z0-9]{4}_[0-9]+\\.(?:lock|korvalen-journal))$"),
        QRegularExpression::CaseInsensitiveOption);
    return names;
}

// A hidden file of a year's run in the folder: its lock (".lock"), its journal.
QString yearFile(const QString &dir, const QString &code, int anno, const char *suffix)
{
    return QDir(dir).filePath(QLatin1Char('.') + yearStem(code, anno) + QLatin1String(suffix));
}

// The journal of a year's run that changes its names one by one.
QString journalOf(const QString &dir, const QString &code, int anno) { return yearFile(dir, code, anno, ".korvalen-journal"); }

// What a killed run of the year left in the folder under its hidden names. Its temporary
// files go. Where its journal is there, it was killed while its files took their names one by
// one: the older files it had moved aside take their names back and the names it gave that had
// none go, so the folder is as before it. Without the journal its moved-aside files are what a
// completed run had left to remove. Only with the year's lock held: no live run of the year has
// any.
void clearYearLeftovers(const QString &dir, const QString &code, int anno)
{
    const QString journal = journalOf(dir, code, anno);
    const bool rollBack = QFileInfo::exists(journal);
    const QRegularExpression name(QStringLiteral("^\\.(") + QRegularExpression::escape(yearStem(code, anno)) +
                                  QStringLiteral("_[1-9][0-9]*\\.TXT)\\.korvalen-[A-Za-z0-9]{6}\\.(part|bak)$"));
    for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = name.match(fi.fileName());
        if (fi.isSymLink() || !m.hasMatch())
            continue;
        if (rollBack && m.captured(2) == QLatin1String("bak"))
            renameFile(fi.absoluteFilePath(), QDir(dir).filePath(m.captured(1)));
        else
            QFile::remove(fi.absoluteFilePath());
    }
    if (!rollBack)
        return;
    const QRegularExpression own = yearFileNames(code, anno);
    QFile f(journal);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QString fresh = QFile::decodeName(line);
            if (own.match(fresh).hasMatch())   // only the year's own file names
                QFile::remove(QDir(dir).filePath(fresh));
        }
    f.close();
    QFile::remove(journal);
}

}  // namespace

Municipality readMunicipality(Tdm &dm)
{
    Dataset *ente = dm.IBttEnti;
    if (!ente->isOpen())
        ente->open();
    return {Ente{ente->value(QStringLiteral("ENTE_CODICE_FISCALE")), ente->value(QStringLiteral("ENTE_DENOMINAZIONE_1")),
                 ente->value(QStringLiteral("ENTE_CITTA")), ente->value(QStringLiteral("ENTE_PROV"))},
            ente->value(QStringLiteral("ENTE_CODICE")).toString()};
}

MunicipalityLookup readMunicipalities(Tdm &dm)
{
    MunicipalityLookup lookup;
    dm.forEachRow(QStringLiteral("select CODICE, COMUNE, PROV from COMUNI order by COMUNE"), {}, [&](const fb::Statement &q) {
        lookup.add(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        return true;
    });
    return lookup;
}

struct DatabaseRecords::Impl {
    Tdm &dm;
    Annuality year;
    QList<QByteArray> names;                              // the views of `column` point into these
    std::unordered_map<std::string_view, int> column;
    // The count and the records are read in one snapshot, begun at the count: what other
    // workstations commit while the files are written does not reach them, and there are as
    // many records as were counted.
    std::unique_ptr<fb::Transaction> snapshot;
    std::unique_ptr<fb::Statement> cursor;

    std::unique_ptr<fb::Statement> newStatement()
    {
        if (!snapshot)
            snapshot = dm.newSnapshot();
        return std::make_unique<fb::Statement>(snapshot->connection(), *snapshot);
    }
};

DatabaseRecords::DatabaseRecords(Tdm &dm, const Annuality &year) : d(new Impl{dm, year, {}, {}, {}, {}})
{
    for (const char *c : detailColumns()) {
        d->names << QByteArray(c);
        d->column.emplace(std::string_view(d->names.last().constData(), size_t(d->names.last().size())),
                          int(d->names.size()) - 1);
    }
}

DatabaseRecords::~DatabaseRecords() = default;

int DatabaseRecords::count()
{
    BusyCursor cursor;
    auto q = d->newStatement();
    q->prepare(QStringLiteral("select count(*) from RUOLO where (ANNUALITA_ID = :aid)"));
    q->setParam(QStringLiteral("aid"), d->year.id);
    q->execute();
    return q->fetch() ? q->value(0).toInt() : 0;
}

bool DatabaseRecords::next()
{
    if (!d->cursor) {
        QStringList columns;
        for (const QByteArray &n : std::as_const(d->names))
            columns << QString::fromLatin1(n);
        d->cursor = d->newStatement();
        d->cursor->prepare(QStringLiteral("select %1 from RUOLO where (ANNUALITA_ID = :aid)").arg(columns.join(QStringLiteral(", "))));
        d->cursor->setParam(QStringLiteral("aid"), d->year.id);
        d->cursor->execute();
    }
    return d->cursor->fetch();
}

QVariant DatabaseRecords::value(const char *column) const
{
    auto it = d->column.find(std::string_view(column));
    return it == d->column.end() || !d->cursor ? QVariant() : d->cursor->value(it->second);
}

Outcome writeYear(Tdm &dm, const Annuality &year, const QString &dir, Progress *progress)
{
    DatabaseRecords records(dm, year);
    return write(readMunicipality(dm), readMunicipalities(dm), records, year, dir, progress);
}

Outcome write(const Municipality &municipality, const MunicipalityLookup &lookup, RecordSource &records,
              const Annuality &year, const QString &dir, Progress *progress)
{
    Outcome out;
    const Ente &e = municipality.ente;
    const int anno = year.year;
    if (!isMunicipalityCode(municipality.code)) {
        out.error = QString::fromUtf8(EnteIncompleteText);
        return out;
    }
    if (!QDir(dir).exists()) {
        out.error = ioError(dir, ENOENT);
        return out;
    }
    // The folder itself, by its full name (where dir is a link to it or a relative name): the
    // run works on it by that name, and the names it tells are dir's. Every name the run makes
    // or removes there is made or removed while it holds the folder: a run of another year
    // that makes the folder anew meanwhile would lose it.
    const QString folderPath = QFileInfo(dir).canonicalFilePath();
    auto shown = [&dir](const QString &path) { return QDir(dir).filePath(QFileInfo(path).fileName()); };
    const QString base = QDir(folderPath).filePath(yearStem(municipality.code, anno));
    auto fileName = [&base](int n) { return base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".TXT"); };
    folderexchange::FolderLock folder(folderPath);
    folder.setStop([progress] { return progress && progress->stopRequested(); });
    auto given = [&out, &folder, progress] {   // the folder not had: stopped by the user, or busy
        out.kind = folder.stopped() ? Outcome::Kind::Stopped : Outcome::Kind::Failed;
        out.error = folder.stopped() ? QString() : QString::fromUtf8(FolderBusyText);
        out.files.clear();
        if (progress)
            progress->reset();
        return out;
    };
    // one run of a year into a folder at a time, whichever workstation or program makes it
    folderexchange::FileLock lock(folder, yearFile(folderPath, municipality.code, anno, ".lock"));
    {
        folderexchange::Hold hold(folder);
        if (folder.gaveUp())
            return given();
        errno = 0;
        switch (lock.tryLock()) {
        case folderexchange::FileLock::Result::Taken: break;
        case folderexchange::FileLock::Result::Busy: out.error = QString::fromUtf8(BusyText); return out;
        case folderexchange::FileLock::Result::Failed: out.error = ioError(dir, errno ? errno : EACCES); return out;
        }
        // what a run killed half-way left
        folderexchange::clearLeftovers(folder, folderPath, runNames());
        clearYearLeftovers(folderPath, municipality.code, anno);
    }

    std::vector<std::unique_ptr<PartFile>> parts;
    auto discardAll = [&parts, &folder] {
        folderexchange::Hold hold(folder);
        for (auto &p : parts)
            p->discard();
    };
    auto newPart = [&parts, &folder](const QString &finalName) {
        folderexchange::Hold hold(folder);
        if (folder.gaveUp())
            throw FolderBusy{};
        parts.push_back(std::make_unique<PartFile>(finalName));
    };
    try {
        const int total = records.count();
        newPart(fileName(1));
        if (progress)
            progress->setMaximum(total);
        parts.back()->write(line(header(e, anno)));
        BusyCursor hourglass(BusyCursor::Kind::Hourglass);
        const Columns value = [&records](const char *c) { return records.value(c); };
        int details = 0, written = 0;
        while (records.next()) {
            if (progress && progress->stopRequested()) {   // asked before each record
                discardAll();
                progress->reset();
                out.kind = Outcome::Kind::Stopped;
                return out;
            }
            if (details == DetailsPerFile) {
                parts.back()->write(line(footer(e, anno)));
                parts.back()->close();
                newPart(fileName(int(parts.size()) + 1));
                parts.back()->write(line(header(e, anno)));
                details = 0;
            }
            parts.back()->write(line(detail(value, lookup)));
            ++details;
            if (progress)
                progress->setValue(++written);
        }
        parts.back()->write(line(footer(e, anno)));
        parts.back()->close();
        folderexchange::Hold hold(folder);
        if (folder.gaveUp())
            throw FolderBusy{};
        // what an earlier, longer run left beyond these files is no longer valid and must not
        // be sent
        QStringList names;
        for (auto &p : parts)
            names << QFileInfo(p->finalName()).absoluteFilePath();
        const QStringList stale = staleFiles(folderPath, municipality.code, anno, names);
        // More than one name to change: all of them in one step where the folder allows it,
        // so that a run killed half-way never leaves a mix of two runs' files to be sent.
        bool exchanged = false;
        if (parts.size() + size_t(stale.size()) > 1) {
            QVector<folderexchange::Incoming> incoming;
            for (auto &p : parts)
                incoming.push_back({p->temporaryName(), p->finalName()});
            exchanged = folderexchange::exchange(folder, folderPath, incoming, names + stale);
        }
        if (exchanged) {
            for (auto &p : parts)
                p->published();
            for (const QString &f : stale)
                out.removed << shown(f);
        } else {
            QStringList removed, notRemoved;
            if (const int err = publishAll(parts, stale, journalOf(folderPath, municipality.code, anno), &removed, &notRemoved))
                throw IoFailure{err};
            for (const QString &f : std::as_const(removed))
                out.removed << shown(f);
            for (const QString &f : std::as_const(notRemoved))
                out.notRemoved << shown(f);
        }
        for (auto &p : parts)
            out.files << shown(p->finalName());
        out.kind = Outcome::Kind::Written;
    } catch (const IoFailure &f) {
        discardAll();
        out.kind = Outcome::Kind::Failed;
        out.error = ioError(dir, f.err);
        out.files.clear();
    } catch (const FolderBusy &) {
        discardAll();
        return given();
    }
    if (progress)
        progress->reset();
    return out;
}

}  // namespace supply
