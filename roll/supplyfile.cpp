#include "supplyfile.h"

#include "core/supplyrecord.h"
#include "data/busycursor.h"
#include "core/progress.h"
#include "data/tdm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace supply {

const char *const EnteIncompleteText = "I dati dell'Ente non sono completi. Operazione annullata";
const char *const StoppedText = "Operazione interrotta dall'Utente";
const char *const RemovedText = "Sono stati rimossi i seguenti file non più validi:";
const char *const NotRemovedText = "Non è stato possibile rimuovere i seguenti file non più validi:";

bool enteComplete(Tdm &dm)
{
    Dataset *e = dm.IBttEnti;
    if (!e->isOpen())
        e->open();
    auto blank = [e](const char *c) { return e->value(QString::fromLatin1(c)).toString().trimmed().isEmpty(); };
    return !blank("ENTE_DENOMINAZIONE_1") && e->value(QStringLiteral("ENTE_CODICE_FISCALE")).toString().size() == 11 &&
           !blank("ENTE_CITTA") && !blank("ENTE_CODICE") && !blank("ENTE_PROV");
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

class PartFile {
public:
    explicit PartFile(const QString &finalName) : finalName_(finalName), file_(finalName + QStringLiteral(".part"))
    {
        errno = 0;
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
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
        if (!file_.flush())
            throw IoFailure{errno ? errno : EIO};
        file_.close();
    }
    void discard()
    {
        file_.close();
        QFile::remove(file_.fileName());
    }
    void publish()   // takes the final name, replacing an older file of that name
    {
        QFile::remove(finalName_);
        errno = 0;
        if (!QFile::rename(file_.fileName(), finalName_))
            throw IoFailure{errno ? errno : EIO};
    }
    const QString &finalName() const { return finalName_; }

private:
    QString finalName_;
    QFile file_;
};

// The files <code>_<anno>_<n>.TXT in dir that are not among those just written, by their
// number. Letter case is ignored, as the file system the program is delivered for does.
QStringList staleFiles(const QString &dir, const QString &code, int anno, const QStringList &written)
{
    const QRegularExpression name(QStringLiteral("^%1_%2_([1-9][0-9]*)\\.TXT$")
                                      .arg(QRegularExpression::escape(code), QString::number(anno)),
                                  QRegularExpression::CaseInsensitiveOption);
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

Records readRecords(Tdm &dm, const Annuality &year)
{
    BusyCursor cursor;
    Records r;
    auto stmt = dm.newStatement();
    fb::Statement &q = *stmt;
    q.prepare(QStringLiteral("select * from RUOLO where (ANNUALITA_ID = :aid)"));
    q.setParam(QStringLiteral("aid"), year.id);
    q.execute();
    for (int i = 0; i < q.columnCount(); ++i)
        r.columns << q.columnName(i).toUpper();
    r.rows = q.fetchAll();
    return r;
}

Outcome writeYear(Tdm &dm, const Annuality &year, const QString &dir, Progress *progress)
{
    return write(readMunicipality(dm), readMunicipalities(dm), readRecords(dm, year), year, dir, progress);
}

Outcome write(const Municipality &municipality, const MunicipalityLookup &lookup, const Records &records,
              const Annuality &year, const QString &dir, Progress *progress)
{
    Outcome out;
    const Ente &e = municipality.ente;
    const int anno = year.year;
    const QString base = QDir(dir).filePath(QStringLiteral("%1_%2").arg(municipality.code).arg(anno));
    auto fileName = [&base](int n) { return QStringLiteral("%1_%2.TXT").arg(base).arg(n); };

    // the columns by name, for each record
    QList<QByteArray> names;   // the views of `column` point into these
    std::unordered_map<std::string_view, int> column;
    for (const QString &c : records.columns)
        names << c.toLatin1();
    for (int i = 0; i < names.size(); ++i)
        column.emplace(std::string_view(names[i].constData(), size_t(names[i].size())), i);
    const QVector<QVector<QVariant>> &rows = records.rows;

    std::vector<std::unique_ptr<PartFile>> parts;
    auto discardAll = [&parts] {
        for (auto &p : parts)
            p->discard();
    };
    try {
        parts.push_back(std::make_unique<PartFile>(fileName(1)));
        if (progress)
            progress->setMaximum(int(rows.size()));
        parts.back()->write(line(header(e, anno)));
        BusyCursor hourglass(BusyCursor::Kind::Hourglass);
        int details = 0;
        for (int i = 0; i < rows.size(); ++i) {
            if (progress && progress->stopRequested()) {
                discardAll();
                progress->reset();
                out.kind = Outcome::Kind::Stopped;
                return out;
            }
            const QVector<QVariant> &row = rows[i];
            const QString record = detail(
                [&row, &column](const char *c) {
                    auto it = column.find(std::string_view(c));
                    return it == column.end() ? QVariant() : row[it->second];
                },
                lookup);
            parts.back()->write(line(record));
            if (progress)
                progress->setValue(i + 1);
            if (++details == DetailsPerFile && i + 1 < rows.size()) {
                parts.back()->write(line(footer(e, anno)));
                parts.back()->close();
                parts.push_back(std::make_unique<PartFile>(fileName(int(parts.size()) + 1)));
                parts.back()->write(line(header(e, anno)));
                details = 0;
            }
        }
        parts.back()->write(line(footer(e, anno)));
        parts.back()->close();
        for (auto &p : parts) {
            p->publish();
            out.files << p->finalName();
        }
        // what an earlier, longer run left beyond these is no longer valid and must not be sent
        QStringList written;
        for (const QString &f : std::as_const(out.files))
            written << QFileInfo(f).absoluteFilePath();
        for (const QString &f : staleFiles(dir, municipality.code, anno, written))
            (QFile::remove(f) ? out.removed : out.notRemoved) << QDir(dir).filePath(QFileInfo(f).fileName());
        out.kind = Outcome::Kind::Written;
    } catch (const IoFailure &f) {
        discardAll();
        out.kind = Outcome::Kind::Failed;
        out.error = ioError(dir, f.err);
        out.files.clear();
    }
    if (progress)
        progress->reset();
    return out;
}

}  // namespace supply
