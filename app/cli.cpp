#include "cli.h"

#include "roll/supplyfile.h"
#include "core/progress.h"
#include "data/session.h"
#include "data/tdm.h"

#include <QDir>
#include <QTextStream>

#include <csignal>

namespace cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;
extern "C" void onInterrupt(int) { interrupted = 1; }

// Messages go to the error stream, carriage returns as new lines; questions answer No.
class ConsolePrompter : public Prompter {
public:
    explicit ConsolePrompter(QTextStream &err) : err_(err) {}
    Answer show(const PromptMessage &m) override
    {
        QString text = m.text.trimmed();
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        err_ << text << Qt::endl;
        return m.buttons == PromptMessage::Buttons::YesNo ? Answer::No : Answer::Ok;
    }

private:
    QTextStream &err_;
};

// Nothing is opened, chosen or mailed from the command line.
class NoDesktop : public Desktop {
public:
    bool openDocument(const QString &) override { return false; }
    bool exploreFolder(const QString &) override { return false; }
    QString chooseOpenFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseSaveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(const QString &, const QString &) override { return {}; }
    bool sendMail(const QString &, const QString &, const QString &, const QStringList &) override { return false; }
};

class ConsoleProgress : public Progress {
public:
    explicit ConsoleProgress(QTextStream &err) : err_(err) {}
    void setMaximum(int max) override { max_ = max; }
    void setValue(int value) override
    {
        if (value == max_ || value % 1000 == 0)
            err_ << QStringLiteral("\rrecord %1 di %2").arg(value).arg(max_) << (value == max_ ? "\n" : "") << Qt::flush;
    }
    void reset() override {}
    bool stopRequested() override { return interrupted != 0; }

private:
    QTextStream &err_;
    int max_ = 0;
};

struct Options {
    int year = 0;
    QString database, server, user, out;
    bool hasServer = false;
};

// A message of the program on the error stream, its carriage returns as new lines.
void tell(QTextStream &err, QString text)
{
    err << text.replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
}

int supplyCommand(const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
                  const std::function<QString()> &askPassword)
{
    ConsolePrompter prompter(err);
    NoDesktop desktop;
    Tdm dm(programDir, &prompter, &desktop);
    dm.setWriteSettingsOnExit(false);
    TApplIniFile &ini = dm.ini();

    const ConnectionSettings where{!o.hasServer && ini.dbConnection == 0, o.hasServer ? o.server : ini.server,
                                   o.database.isEmpty() ? ini.dbPath : o.database};
    const QString user = o.user.isEmpty() ? ini.user : o.user;
    QString password = qEnvironmentVariable("KORVALEN_PASSWORD");
    if (password.isNull() && askPassword)
        password = askPassword();

    // the login's session: no upgrade is run from here
    Session session(dm);
    if (session.open(where, {user, password}) != Session::Outcome::Connected) {
        tell(err, session.message());
        // the window shows only the codes of an error it does not know; a log keeps the server's words
        const std::optional<fb::Error> &e = session.error();
        if (e && e->isServerError() && e->kind() == fb::Error::Kind::Other)
            tell(err, e->message());
        return Failed;
    }

    try {
        const std::optional<Annuality> year = findAnnuality(dm, o.year);
        if (!year) {
            err << QStringLiteral("Annualità %1 non presente nel database.").arg(o.year) << Qt::endl;
            return Failed;
        }
        if (!supply::enteComplete(dm)) {
            err << QString::fromUtf8(supply::EnteIncompleteText) << Qt::endl;
            return CheckFailed;
        }
        if (!supply::noIncompleteRecords(dm, *year))
            return CheckFailed;

        const QString dir = o.out.isEmpty() ? programDir + QStringLiteral("DaInviare") : o.out;
        ConsoleProgress progress(err);
        interrupted = 0;
        auto previous = std::signal(SIGINT, onInterrupt);
        const supply::Outcome result = supply::writeYear(dm, *year, dir, &progress);
        std::signal(SIGINT, previous);
        dm.CloseWorkingData();
        switch (result.kind) {
        case supply::Outcome::Kind::Written: {
            for (const QString &f : result.files)
                out << QDir::toNativeSeparators(f) << Qt::endl;
            // the files of an earlier, longer run that are no longer valid
            auto list = [&err](const char *heading, const QStringList &names) {
                if (names.isEmpty())
                    return;
                err << QString::fromUtf8(heading) << Qt::endl;
                for (const QString &f : names)
                    err << QDir::toNativeSeparators(f) << Qt::endl;
            };
            list(supply::RemovedText, result.removed);
            list(supply::NotRemovedText, result.notRemoved);
            return result.notRemoved.isEmpty() ? Ok : Failed;
        }
        case supply::Outcome::Kind::Stopped:
            err << QString::fromUtf8(supply::StoppedText) << Qt::endl;
            return Stopped;
        case supply::Outcome::Kind::Failed:
            err << result.error << Qt::endl;
            return Failed;
        }
    } catch (const fb::Error &e) {
        err << e.message() << Qt::endl;
        return Failed;
    }
    return Failed;
}

}  // namespace

QString usage()
{
    return QStringLiteral(
        "uso: korvalen-cli supply --year ANNO [--database PERCORSO] [--server HOST] [--user UTENTE] [--out CARTELLA]\n"
        "  Scrive i file della fornitura telematica dell'annualità ANNO.\n"
        "  La connessione è quella di KORVALEN.INI, salvo le opzioni; --server la rende remota.\n"
        "  La password si legge da KORVALEN_PASSWORD o si chiede al terminale.");
}

int run(const QStringList &args, const QString &programDir, QTextStream &out, QTextStream &err,
        const std::function<QString()> &askPassword)
{
    if (args.isEmpty() || args.first() != QLatin1String("supply")) {
        err << usage() << Qt::endl;
        return Usage;
    }
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--year")) {
            bool ok = false;
            o.year = value().toInt(&ok);
            if (!ok)
                o.year = 0;
        } else if (a == QLatin1String("--database")) {
            o.database = value();
        } else if (a == QLatin1String("--server")) {
            o.server = value();
            o.hasServer = true;
        } else if (a == QLatin1String("--user")) {
            o.user = value();
        } else if (a == QLatin1String("--out")) {
            o.out = value();
        } else if (a.startsWith(QLatin1String("--password"))) {
            err << QStringLiteral("La password non si passa come argomento: usare KORVALEN_PASSWORD o il terminale.")
                << Qt::endl;
            return Usage;
        } else {
            err << QStringLiteral("Opzione sconosciuta: %1").arg(a) << Qt::endl << usage() << Qt::endl;
            return Usage;
        }
    }
    if (o.year <= 0 || (o.hasServer && o.server.trimmed().isEmpty())) {
        err << usage() << Qt::endl;
        return Usage;
    }
    return supplyCommand(o, programDir, out, err, askPassword);
}

}  // namespace cli
