#include "cli.h"

#include "stopsignals.h"
#include "roll/supplyfile.h"
#include "roll/rollprint.h"
#include "roll/xlsexport.h"
#include "roll/yearcheck.h"
#include "roll/crosscheck.h"
#include "roll/yearcopy.h"
#include "report/report.h"
#include "core/progress.h"
#include "core/rolltabs.h"
#include "data/annuality.h"
#include "data/dbmaintenance.h"
#include "data/session.h"
#include "data/tdm.h"
#include "import/cadastreload.h"
#include "import/importer.h"
#include "import/schemaexchange.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

// The terminal as it was before the password prompt turned its echo off, while the prompt is on.
termios promptTerminal{};
std::atomic<bool> promptActive{false};

// While nothing of the run is on disk yet (the password, the connection, the checks) the command
// takes a stop at its next checkpoint. One it does not reach within a second - the client library
// waiting on a server that never answers - ends the process from this thread: the terminal's echo
// back, the message, exit code Stopped; nothing is unwound, and there is nothing of the run to
// remove. Once the writer runs, stopping is the writer's alone: it discards the run's files
// before its next record.
class StopWatch {
public:
    StopWatch()
    {
        const int signalPipe = stopsignals::pipeFd();
        if (signalPipe < 0 || ::pipe2(quit_, O_CLOEXEC) != 0)
            return;
        // the signals go to the main thread, where they interrupt the prompt
        sigset_t both, before;
        sigemptyset(&both);
        sigaddset(&both, SIGINT);
        sigaddset(&both, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &both, &before);
        thread_ = std::thread([this, signalPipe] { watch(signalPipe); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~StopWatch()
    {
        claim(Finished);
        if (thread_.joinable()) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(quit_[1], &byte, 1);
            thread_.join();
        }
        for (const int fd : quit_)
            if (fd >= 0)
                ::close(fd);
    }
    StopWatch(const StopWatch &) = delete;
    StopWatch &operator=(const StopWatch &) = delete;

    // The command has seen the stop and ends the run itself.
    void takeStop() { claim(Finished); }
    // The writer is about to run: from here a stop is its alone.
    void startWriting() { claim(Writing); }

    static constexpr std::chrono::milliseconds Grace{1000};

private:
    enum Phase { Preparing, Writing, Finished, Forced };

    // Leaves Preparing; when this thread is already ending the process, waits for it.
    void claim(Phase next)
    {
        int expected = Preparing;
        if (!phase_.compare_exchange_strong(expected, next) && expected == Forced)
            for (;;)
                ::pause();
    }

    void watch(int signalPipe)
    {
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> deadline;
        pollfd fds[2] = {{signalPipe, POLLIN, 0}, {quit_[0], POLLIN, 0}};
        for (;;) {
            int timeout = -1;
            if (deadline) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
                timeout = int(std::max<long long>(0, left.count()));
            }
            const int n = ::poll(fds, 2, timeout);
            if (n < 0 && errno != EINTR)
                return;
            if (n > 0 && fds[1].revents)
                return;
            if (n > 0 && (fds[0].revents & POLLIN) && stopsignals::drain() && !deadline)
                deadline = Clock::now() + Grace;
            if (deadline && Clock::now() >= *deadline) {
                int expected = Preparing;
                if (phase_.compare_exchange_strong(expected, Forced))
                    endNow();
                deadline.reset();
            }
        }
    }

    [[noreturn]] static void endNow()
    {
        const bool prompt = promptActive.load();
        if (prompt)
            tcsetattr(STDIN_FILENO, TCSANOW, &promptTerminal);
        // async-signal-safe writes only: the main thread may be anywhere, stdio's locks included
        auto say = [](const char *text) {
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
        };
        if (prompt)
            say("\n");
        say(supply::StoppedText);
        say("\n");
        ::_exit(Stopped);
    }

    std::atomic<int> phase_{Preparing};
    int quit_[2] = {-1, -1};
    std::thread thread_;
};

// A line of the error stream that is written over itself ("\r..."): whatever is said next
// starts on a line of its own.
class ConsoleLine {
public:
    explicit ConsoleLine(QTextStream &err) : err_(err) {}
    void rewrite(const QString &text)
    {
        err_ << QLatin1Char('\r') << text << Qt::flush;
        open_ = true;
    }
    void end()
    {
        if (open_)
            err_ << Qt::endl;
        open_ = false;
    }

private:
    QTextStream &err_;
    bool open_ = false;
};

// Messages go to the error stream, carriage returns as new lines; questions answer No.
class ConsolePrompter : public Prompter {
public:
    explicit ConsolePrompter(QTextStream &err, ConsoleLine *line = nullptr) : err_(err), line_(line) {}
    Answer show(const PromptMessage &m) override
    {
        if (line_)
            line_->end();
        QString text = m.text.trimmed();
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        err_ << text << Qt::endl;
        return m.buttons == PromptMessage::Buttons::YesNo ? Answer::No : Answer::Ok;
    }

private:
    QTextStream &err_;
    ConsoleLine *line_;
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

// One line of progress on the error stream, "\rrecord N di M" over itself; a stop signal is Stop.
class ConsoleProgress : public Progress {
public:
    explicit ConsoleProgress(QTextStream &err) : err_(err) {}
    void setMaximum(int max) override { max_ = max; }
    void setValue(int value) override
    {
        if (value == max_ || value % 1000 == 0) {
            err_ << QStringLiteral("\rrecord %1 di %2").arg(value).arg(max_) << Qt::flush;
            lineOpen_ = true;
        }
        if (value == max_)
            endLine();
    }
    void reset() override { endLine(); }
    bool stopRequested() override { return stopsignals::received(); }
    int maximum() const { return max_; }
    // Whatever is said next starts on a line of its own.
    void endLine()
    {
        if (lineOpen_)
            err_ << Qt::endl;
        lineOpen_ = false;
    }

private:
    QTextStream &err_;
    int max_ = 0;
    bool lineOpen_ = false;
};

// An import's count, "\rRecord importati: 00042", as often as the engine reports it (at a
// steady pace, not every line); a check counts the lines it has read. A stop signal is Stop.
class ImportProgress : public Progress {
public:
    ImportProgress(ConsoleLine &line, bool checking) : line_(line), checking_(checking) {}
    void setMaximum(int) override {}
    void setValue(int value) override
    {
        line_.rewrite(checking_ ? QStringLiteral("Righe verificate: %1").arg(value, 5, 10, QLatin1Char('0'))
                                : importing::progressText(value));
    }
    void reset() override { line_.end(); }
    bool stopRequested() override { return stopsignals::received(); }

private:
    ConsoleLine &line_;
    bool checking_;
};

struct Options {
    int year = 0;
    QString database, server, user, out;
    bool hasServer = false;
    QString schema, file;   // import; schema export: the schema's name; schema import: the file
    bool replace = false, check = false;
    bool empty = false;     // import-cadastre: the archive emptied first
    QString tab;            // export, print: the workspace's tab, by its caption
    QString pdf;            // print: the PDF file written
    int fromYear = 0;       // copy-year: the year copied (year: the one copied into)
    bool append = false;    // copy-year: the copies go in beside the records the year holds
};

// A message of the program on the error stream, its carriage returns as new lines.
void tell(QTextStream &err, QString text)
{
    err << text.replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
}

// The data module of a run, connected as the login connects it: the settings file's connection
// unless the options say otherwise, the password from KORVALEN_PASSWORD or asked, no upgrade.
class Connection {
public:
    enum Result { Connected, Failed, Stopped };

    // line: a progress line that the data module's messages end first
    Connection(const QString &programDir, QTextStream &err, ConsoleLine *line = nullptr)
        : err_(err), prompter_(err, line), dm_(programDir, &prompter_, &desktop_), session_(dm_)
    {
        dm_.setWriteSettingsOnExit(false);
    }
    Tdm &dm() { return dm_; }

    // Failed has been told; Stopped has not (the command tells it).
    Result open(const Options &o, const std::function<QString()> &askPassword)
    {
        TApplIniFile &ini = dm_.ini();
        const ConnectionSettings where{!o.hasServer && ini.dbConnection == 0, o.hasServer ? o.server : ini.server,
                                       o.database.isEmpty() ? ini.dbPath : o.database};
        const QString user = o.user.isEmpty() ? ini.user : o.user;
        QString password = qEnvironmentVariable("KORVALEN_PASSWORD");
        if (password.isNull() && askPassword)
            password = askPassword();
        if (stopsignals::received())
            return Stopped;

        const Session::Outcome opened = session_.open(where, {user, password});
        if (stopsignals::received())
            return Stopped;
        if (opened != Session::Outcome::Connected) {
            tell(err_, session_.message());
            // the window shows only the codes of an error it does not know; a log keeps the server's words
            const std::optional<fb::Error> &e = session_.error();
            if (e && e->isServerError() && e->kind() == fb::Error::Kind::Other)
                tell(err_, e->message());
            return Failed;
        }
        return Connected;
    }

private:
    QTextStream &err_;
    ConsolePrompter prompter_;
    NoDesktop desktop_;
    Tdm dm_;
    Session session_;   // the login's session: no upgrade is run from here
};

// What every command starts with: a stop signal at a checkpoint ends the run, and the connection.
struct CommandRun {
    explicit CommandRun(QTextStream &err) : err(err) {}
    StopWatch watch;
    QTextStream &err;

    int stopped()
    {
        watch.takeStop();
        tell(err, QString::fromUtf8(supply::StoppedText));
        return Stopped;
    }
    // Nothing once connected; otherwise the exit code of the run.
    std::optional<int> connect(Connection &connection, const Options &o, const std::function<QString()> &askPassword)
    {
        if (stopsignals::received())
            return stopped();
        switch (connection.open(o, askPassword)) {
        case Connection::Stopped:
            return stopped();
        case Connection::Failed:
            return Failed;
        case Connection::Connected:
            break;
        }
        return std::nullopt;
    }
    // The year's row; nothing when the run ends here, with its exit code: a stop that came
    // meanwhile, or a year the database does not hold (told).
    std::optional<Annuality> year(Tdm &dm, int year, int &exit)
    {
        const std::optional<Annuality> found = findAnnuality(dm, year);
        if (stopsignals::received()) {
            exit = stopped();
            return std::nullopt;
        }
        if (!found) {
            err << QStringLiteral("Annualità %1 non presente nel database.").arg(year) << Qt::endl;
            exit = Failed;
        }
        return found;
    }
    // A database error that ended the run: a stop when a stop signal came meanwhile.
    int failed(const fb::Error &e)
    {
        if (stopsignals::received())
            return stopped();
        err << e.message() << Qt::endl;
        return Failed;
    }
};

int supplyCommand(const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
                  const std::function<QString()> &askPassword)
{
    // A stop signal at a checkpoint ends the run: nothing of it is on disk before the writer runs,
    // and the writer discards its own.
    CommandRun run(err);
    Connection connection(programDir, err);
    if (const std::optional<int> code = run.connect(connection, o, askPassword))
        return *code;
    Tdm &dm = connection.dm();

    ConsoleProgress progress(err);
    try {
        int exit = Failed;
        const std::optional<Annuality> year = run.year(dm, o.year, exit);
        if (!year)
            return exit;
        const bool enteComplete = supply::enteComplete(dm);
        if (stopsignals::received())
            return run.stopped();
        if (!enteComplete) {
            err << QString::fromUtf8(supply::EnteIncompleteText) << Qt::endl;
            return CheckFailed;
        }
        const bool recordsComplete = supply::noIncompleteRecords(dm, *year);
        if (stopsignals::received())
            return run.stopped();
        if (!recordsComplete)
            return CheckFailed;

        const QString dir = o.out.isEmpty() ? programDir + QStringLiteral("DaInviare") : o.out;
        if (!QDir(dir).exists()) {
            err << QString::fromUtf8(MissingFolderText).arg(QDir::toNativeSeparators(dir)) << Qt::endl;
            return Failed;
        }
        run.watch.startWriting();
        const supply::Outcome result = supply::writeYear(dm, *year, dir, &progress);
        progress.endLine();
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
            return run.stopped();
        case supply::Outcome::Kind::Failed:
            // the folder may have gone while the run was written
            if (!QDir(dir).exists())
                err << QString::fromUtf8(MissingFolderText).arg(QDir::toNativeSeparators(dir)) << Qt::endl;
            else
                err << result.error << Qt::endl;
            return Failed;
        }
    } catch (const fb::Error &e) {
        progress.endLine();
        return run.failed(e);
    }
    return Failed;
}

// export: the records of one of the workspace's tabs to a spreadsheet in the folder; print: the
// list of those records as a PDF file. The file written goes on the output.
int tabCommand(bool print, const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
               const std::function<QString()> &askPassword)
{
    CommandRun run(err);
    if (stopsignals::received())
        return run.stopped();
    const QString folder = print ? QFileInfo(o.pdf).absolutePath() : o.out;
    if (!QDir(folder).exists()) {
        err << QString::fromUtf8(MissingFolderText).arg(QDir::toNativeSeparators(folder)) << Qt::endl;
        return Failed;
    }
    if (print && !qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        tell(err, QStringLiteral("La stampa richiede l'applicazione grafica (QGuiApplication)."));
        return Failed;
    }

    Connection connection(programDir, err);
    if (const std::optional<int> code = run.connect(connection, o, askPassword))
        return *code;
    Tdm &dm = connection.dm();

    ConsoleProgress progress(err);
    const int tab = xlsexport::tabNamed(o.tab.isNull() ? QStringLiteral("Tutti") : o.tab);
    try {
        int exit = Failed;
        const std::optional<Annuality> year = run.year(dm, o.year, exit);
        if (!year)
            return exit;
        run.watch.startWriting();
        if (print) {
            report::Report report(programDir);
            const rollprint::Outcome result = rollprint::prepareList(dm, report, *year, tab, &progress);
            progress.endLine();
            dm.CloseWorkingData();
            switch (result.kind) {
            case rollprint::Outcome::Kind::Ready:
                if (!report.writePdf(o.pdf)) {
                    tell(err, report.errorString());
                    return Failed;
                }
                out << QDir::toNativeSeparators(QFileInfo(o.pdf).absoluteFilePath()) << Qt::endl;
                return Ok;
            case rollprint::Outcome::Kind::Stopped:
                return run.stopped();
            case rollprint::Outcome::Kind::Nothing:
            case rollprint::Outcome::Kind::Failed:
                tell(err, result.error);
                return Failed;
            }
            return Failed;
        }
        const xlsexport::Outcome result = xlsexport::exportTab(dm, *year, tab, o.out, &progress);
        progress.endLine();
        dm.CloseWorkingData();
        switch (result.kind) {
        case xlsexport::Outcome::Kind::Written:
            out << QDir::toNativeSeparators(result.file) << Qt::endl;
            return Ok;
        case xlsexport::Outcome::Kind::Stopped:
            return run.stopped();
        case xlsexport::Outcome::Kind::Failed:
            tell(err, result.error);
            return Failed;
        }
    } catch (const fb::Error &e) {
        progress.endLine();
        return run.failed(e);
    }
    return Failed;
}

constexpr const char *CopyTargetHoldsText =
    "L'annualità %1 contiene già %2 record: la copia li raddoppierebbe. Usare --append per aggiungere comunque "
    "i record dell'annualità %3.";
constexpr const char *CopyFailedText = "Operazione annullata. Si è verificato un errore durante l'importazione. ";
constexpr const char *CopyDoneText = "Record copiati dall'annualità %1 all'annualità %2: %3";

// copy-year: the roll of an earlier year into another, as "Importa" in the workspace copies it,
// in one unit of work. The year copied into is created when missing, as opening it does; one
// that holds records already is refused (nothing written), unless --append says to add the
// copies to them as the workspace does.
int copyYearCommand(const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
                    const std::function<QString()> &askPassword)
{
    CommandRun run(err);
    Connection connection(programDir, err);
    if (const std::optional<int> code = run.connect(connection, o, askPassword))
        return *code;
    Tdm &dm = connection.dm();
    ConsoleProgress progress(err);
    try {
        int exit = Failed;
        if (!run.year(dm, o.fromYear, exit))
            return exit;
        if (const std::optional<Annuality> target = findAnnuality(dm, o.year)) {
            const int held = dm.readValue(QStringLiteral("select count(*) from RUOLO where (ANNUALITA_ID = :id)"),
                                          {{QStringLiteral("id"), target->id}})
                                 .toInt();
            if (stopsignals::received())
                return run.stopped();
            if (held > 0 && !o.append) {
                tell(err, QString::fromUtf8(CopyTargetHoldsText).arg(o.year).arg(held).arg(o.fromYear));
                return Failed;
            }
        }
        openYearRoll(dm, o.year);
        if (stopsignals::received())
            return run.stopped();
        // from here a stop is the copy's: it rolls everything back
        run.watch.startWriting();
        QString error;
        const yearcopy::CopyResult result = yearcopy::copyYear(dm, o.fromYear, &progress, &error);
        progress.endLine();
        dm.CloseWorkingData();
        switch (result) {
        case yearcopy::CopyResult::Copied:
            out << QString::fromUtf8(CopyDoneText).arg(o.fromYear).arg(o.year).arg(progress.maximum()) << Qt::endl;
            return Ok;
        case yearcopy::CopyResult::Stopped:
            return run.stopped();
        case yearcopy::CopyResult::Failed:
            tell(err, QString::fromUtf8(CopyFailedText));
            if (!error.isEmpty())
                tell(err, error);
            return Failed;
        }
    } catch (const fb::Error &e) {
        progress.endLine();
        return run.failed(e);
    }
    return Failed;
}

// The key of the schema of that name; told and nothing when there is none or several.
std::optional<int> schemaNamed(Tdm &dm, const QString &name, QTextStream &err)
{
    bool several = false;
    const std::optional<int> id = importing::schemaIdByName(dm, name, &several);
    if (!id)
        err << QString::fromUtf8(SchemaNotFoundText).arg(name) << Qt::endl;
    else if (several)
        err << QString::fromUtf8(SeveralSchemasText).arg(name) << Qt::endl;
    return several ? std::nullopt : id;
}

// import: the file into the year's roll through the schema, in one unit of work with the
// deletion of --replace; --check reads the file the same way and writes nothing.
int importCommand(const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
                  const std::function<QString()> &askPassword)
{
    // Until the engine runs nothing is written but the year's row, as opening the year does;
    // once it runs, a stop is its own: it rolls everything back.
    CommandRun run(err);
    if (stopsignals::received())
        return run.stopped();
    // a mistyped name must not cost the year's roll (--replace) before the engine finds it missing
    if (!QFileInfo(o.file).isFile()) {
        err << QStringLiteral("File %1 not trovato").arg(o.file) << Qt::endl;
        return Failed;
    }

    ConsoleLine line(err);
    Connection connection(programDir, err, &line);
    if (const std::optional<int> code = run.connect(connection, o, askPassword))
        return *code;
    Tdm &dm = connection.dm();
    ImportProgress progress(line, o.check);
    try {
        const std::optional<int> schemaId = schemaNamed(dm, o.schema, err);
        if (stopsignals::received())
            return run.stopped();
        if (!schemaId)
            return Failed;

        if (o.check) {
            run.watch.startWriting();
            const importing::CheckReport report = importing::checkFile(dm, *schemaId, o.file, &progress);
            line.end();
            dm.CloseWorkingData();
            switch (report.kind) {
            case importing::Outcome::Kind::Imported:
                break;
            case importing::Outcome::Kind::Stopped:
                return run.stopped();
            case importing::Outcome::Kind::SchemaNotFound:
                tell(err, report.error.isEmpty() ? QStringLiteral("Schema non trovato") : report.error);
                return Failed;
            case importing::Outcome::Kind::SchemaEmpty:
                tell(err, report.error.isEmpty() ? QStringLiteral("Lo schema selezionato è vuoto") : report.error);
                return Failed;
            default:
                tell(err, report.error.isEmpty() ? QStringLiteral("File %1 not trovato").arg(o.file) : report.error);
                return Failed;
            }
            for (const importing::LineFault &fault : report.faults)
                out << importing::describe(fault) << Qt::endl;
            if (report.faultCount > report.faults.size())
                out << QString::fromUtf8(MoreFaultsText).arg(report.faultCount - report.faults.size()) << Qt::endl;
            out << QString::fromUtf8(FailingLinesText).arg(report.faultCount) << Qt::endl
                << QString::fromUtf8(WouldImportText).arg(report.wouldImport) << Qt::endl;
            return report.faultCount == 0 ? Ok : CheckFailed;
        }

        const Annuality year = openAnnuality(dm, o.year);
        if (stopsignals::received())
            return run.stopped();
        run.watch.startWriting();
        // the user asked for the deletion on the command line: no question
        const importing::Outcome result = importing::runImport(dm, {year, *schemaId, o.file, o.replace}, &progress);
        line.end();
        dm.CloseWorkingData();
        switch (result.kind) {
        case importing::Outcome::Kind::Imported:
            out << importing::progressText(result.imported) << Qt::endl;
            return Ok;
        case importing::Outcome::Kind::Stopped:
            return run.stopped();
        default:
            // the engine has told why, through the data module's messages
            return Failed;
        }
    } catch (const fb::Error &e) {
        line.end();
        return run.failed(e);
    }
}

// schema export / schema import: a schema to and from its file.
int schemaCommand(bool exporting, const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
                  const std::function<QString()> &askPassword)
{
    CommandRun run(err);
    Connection connection(programDir, err);
    if (const std::optional<int> code = run.connect(connection, o, askPassword))
        return *code;
    Tdm &dm = connection.dm();
    try {
        QString error;
        if (exporting) {
            const std::optional<int> schemaId = schemaNamed(dm, o.schema, err);
            if (stopsignals::received())
                return run.stopped();
            if (!schemaId)
                return Failed;
            run.watch.startWriting();
            if (!importing::exportSchemaTo(dm, *schemaId, o.out, &error)) {
                tell(err, error);
                return Failed;
            }
            out << QDir::toNativeSeparators(o.out) << Qt::endl;
            return Ok;
        }

        run.watch.startWriting();
        const std::optional<int> id = importing::importSchemaFrom(dm, o.file, &error);
        if (!id) {
            tell(err, error);
            return Failed;
        }
        dm.commit();
        const QString name = dm.readValue(QStringLiteral("select NOME from SPEC_IMPORT where (ID_SPEC_IMPORT = :id)"),
                                          {{QStringLiteral("id"), *id}})
                                 .toString();
        out << QString::fromUtf8(SchemaImportedText).arg(name).arg(*id) << Qt::endl;
        // an import never replaces: the command line can no longer pick the schema by this name
        bool several = false;
        importing::schemaIdByName(dm, name, &several);
        if (several)
            err << QString::fromUtf8(SeveralSchemasText).arg(name) << Qt::endl;
        return Ok;
    } catch (const fb::Error &e) {
        return run.failed(e);
    }
}

// The cadastral archive's progress: the reading of the file while the loader counts its lines,
// then "Lettura N di M", as often as the loader reports it, each over the whole of the one
// before. A stop signal is Stop.
class CadastreProgress : public Progress {
public:
    explicit CadastreProgress(ConsoleLine &line) : line_(line) {}
    void setMaximum(int max) override
    {
        max_ = max;
        if (max <= 0)
            show(QString::fromUtf8(cadastre::ReadingText));
    }
    void setValue(int value) override
    {
        if (max_ > 0)
            show(cadastre::progressText(value, max_));
    }
    void reset() override
    {
        line_.end();
        width_ = 0;
    }
    bool stopRequested() override { return stopsignals::received(); }

private:
    void show(const QString &text)
    {
        line_.rewrite(text.leftJustified(width_));
        width_ = std::max(width_, int(text.size()));
    }

    ConsoleLine &line_;
    int max_ = 0;
    int width_ = 0;
};

// import-cadastre: the land registry's supply into the cadastral archive, all or nothing, with
// the emptying of --empty in the same unit of work. The loader tells its checks and failures
// through the data module's messages (on the error stream).
int cadastreCommand(const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
                    const std::function<QString()> &askPassword)
{
    CommandRun run(err);
    ConsoleLine line(err);
    Connection connection(programDir, err, &line);
    if (const std::optional<int> code = run.connect(connection, o, askPassword))
        return *code;
    Tdm &dm = connection.dm();
    CadastreProgress progress(line);
    try {
        run.watch.startWriting();
        const cadastre::Outcome result = cadastre::loadArchive(dm, o.file, o.empty, &progress);
        line.end();
        dm.CloseWorkingData();
        using Kind = cadastre::Outcome::Kind;
        switch (result.kind) {
        case Kind::Loaded:
            out << QString::fromUtf8(CadastreLoadedText)
                       .arg(result.lines)
                       .arg(result.units)
                       .arg(result.identifiers)
                       .arg(result.addresses)
                       .arg(result.holders)
                << Qt::endl;
            return Ok;
        case Kind::EnteCodeInvalid:
        case Kind::NoFile:
        case Kind::NoData:
        case Kind::OtherEnte:
            return CheckFailed;
        case Kind::Stopped:
            return run.stopped();
        case Kind::Failed:
            return Failed;
        }
    } catch (const fb::Error &e) {
        line.end();
        return run.failed(e);
    }
    return Failed;
}

// A command on one year of the roll: connects as the login does, finds the year (its way out
// when it is missing or a stop came), then runs the work, which from there on takes a stop at its
// own checkpoints. The database's errors end the run with their message, after whatever the work
// must tidy on the terminal first.
int yearCommand(const Options &o, const QString &programDir, QTextStream &err, const std::function<QString()> &askPassword,
                const std::function<int(CommandRun &, Tdm &, const Annuality &)> &work,
                const std::function<void()> &beforeError = {})
{
    CommandRun run(err);
    Connection connection(programDir, err);
    if (const std::optional<int> code = run.connect(connection, o, askPassword))
        return *code;
    Tdm &dm = connection.dm();
    try {
        int exit = Failed;
        const std::optional<Annuality> year = run.year(dm, o.year, exit);
        if (!year)
            return exit;
        run.watch.startWriting();
        return work(run, dm, *year);
    } catch (const fb::Error &e) {
        if (beforeError)
            beforeError();
        return run.failed(e);
    }
}

// check: the year's records through the editor's checks and the check characters, and the
// fiscal codes repeated with overlapping periods on the same property. One line per problem
// found, "CODICE | NOME | problema", grouped by problem (the blocking ones first), then their count; nothing is written.
int checkCommand(const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
                 const std::function<QString()> &askPassword)
{
    ConsoleProgress progress(err);
    const auto work = [&](CommandRun &run, Tdm &dm, const Annuality &year) {
        const yearcheck::Outcome result = yearcheck::checkYear(dm, year, &progress);
        progress.endLine();
        dm.CloseWorkingData();
        if (result.kind == yearcheck::Outcome::Kind::Stopped)
            return run.stopped();
        for (const yearcheck::Finding &f : result.findings)
            out << f.fiscalCode << QStringLiteral(" | ") << f.name << QStringLiteral(" | ") << f.problem << Qt::endl;
        // after the problems: the records read, the problems, the records with a blocking one
        out << yearcheck::summaryText(result) << Qt::endl;
        return result.findings.isEmpty() ? int(Ok) : int(CheckFailed);
    };
    return yearCommand(o, programDir, err, askPassword, work, [&] { progress.endLine(); });
}

// crosscheck: the year's roll against the cadastral archive, both lists written to the workbook
// --out; their counts on stdout. Nothing in the database changes.
int crosscheckCommand(const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
                      const std::function<QString()> &askPassword)
{
    // the comparison moves by phases, not by records: no line to show, only the stop to hear
    struct Stop : Progress {
        void setMaximum(int) override {}
        void setValue(int) override {}
        void reset() override {}
        bool stopRequested() override { return stopsignals::received(); }
    } progress;
    const auto work = [&](CommandRun &run, Tdm &dm, const Annuality &year) {
        const crosscheck::Outcome result = crosscheck::crossCheck(dm, year, &progress);
        dm.CloseWorkingData();
        if (result.kind == crosscheck::Outcome::Kind::Stopped)
            return run.stopped();
        const QString error = crosscheck::exportXls(result, year.year, o.out);
        if (!error.isEmpty()) {
            tell(run.err, error);
            return int(Failed);
        }
        // the units nobody declares, the records with no unit, those with no identifier
        out << crosscheck::summaryText(result) << Qt::endl;
        return result.clean() ? int(Ok) : int(CheckFailed);
    };
    return yearCommand(o, programDir, err, askPassword, work);
}

constexpr const char *AdministratorOnlyText = "Il salvataggio e il ripristino del Database sono riservati all'utente SYSDBA.";

// backup / restore: the whole database through Firebird's services, for the administrator's
// scheduled job. The service's lines go to the standard output as they come; a stop signal is
// taken before the service starts, never in the middle of it.
int maintenanceCommand(bool restoring, const Options &o, const QString &programDir, QTextStream &out, QTextStream &err,
                       const std::function<QString()> &askPassword)
{
    CommandRun run(err);
    Connection connection(programDir, err);
    if (const std::optional<int> code = run.connect(connection, o, askPassword))
        return *code;
    Tdm &dm = connection.dm();
    if (!dm.IsAdministrator()) {
        tell(err, QString::fromUtf8(AdministratorOnlyText));
        return Failed;
    }
    if (stopsignals::received())
        return run.stopped();
    run.watch.startWriting();
    const TApplIniFile &ini = dm.ini();
    auto line = [&out](const QString &text) { out << text << Qt::endl; };
    // a local file is the engine's in this process: as the command line names it
    auto onServer = [&ini](const QString &file) { return ini.dbConnection == 0 ? QFileInfo(file).absoluteFilePath() : file; };
    if (!restoring) {
        const QString file = onServer(o.out);
        try {
            maintenance::backup(dm, file, line);
        } catch (const fb::Error &e) {
            return run.failed(e);
        }
        tell(out, QString::fromUtf8(maintenance::BackupDoneText).arg(ini.server, file));
        return Ok;
    }
    const QString file = onServer(o.file);
    const maintenance::RestoreResult result = maintenance::restore(dm, file, line);
    if (result.othersConnected) {
        tell(err, QString::fromUtf8(maintenance::OthersConnectedRestoreText));
        for (const QString &user : maintenance::userLines(result.users))
            err << user << Qt::endl;
        return Failed;
    }
    if (!result.ok) {
        tell(err, result.failure);
        return Failed;
    }
    tell(out, QString::fromUtf8(maintenance::RestoreDoneText).arg(ini.server, file, ini.dbPath));
    return Ok;
}

}  // namespace

QString terminalPassword()
{
    if (!isatty(STDIN_FILENO))
        return QString();
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    termios old{};
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        promptTerminal = old;
        promptActive = true;
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    char buf[256] = {0};
    // a stop signal interrupts the read (the handler does not restart it)
    const bool got = !stopsignals::received() && std::fgets(buf, sizeof buf, stdin) != nullptr;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        promptActive = false;
    }
    std::fputs("\n", stderr);
    QString pw = got ? QString::fromLocal8Bit(buf) : QString();
    while (pw.endsWith(QLatin1Char('\n')) || pw.endsWith(QLatin1Char('\r')))
        pw.chop(1);
    return pw;
}

QString usage()
{
    return QStringLiteral(
        "uso: korvalen-cli supply --year ANNO [--database PERCORSO] [--server HOST] [--user UTENTE] [--out CARTELLA]\n"
        "  Scrive i file della fornitura telematica dell'annualità ANNO.\n"
        "     korvalen-cli import --year ANNO --schema NOME --file FILE [--replace] [--check] [CONNESSIONE]\n"
        "  Importa FILE nel ruolo dell'annualità ANNO tramite lo schema di importazione NOME, tutto o niente.\n"
        "  --replace elimina prima il ruolo dell'annualità, nella stessa operazione.\n"
        "  --check non scrive nulla: elenca le righe che non si possono importare e conta le altre\n"
        "  (l'annualità non serve).\n"
        "     korvalen-cli schema export NOME --out FILE.isch [CONNESSIONE]\n"
        "     korvalen-cli schema import FILE.isch [CONNESSIONE]\n"
        "  Scrive lo schema NOME nel file, o aggiunge lo schema del file.\n"
        "     korvalen-cli import-cadastre --file FILE [--empty] [CONNESSIONE]\n"
        "  Importa la fornitura dell'Agenzia del Territorio FILE nell'archivio catasto, tutto o niente.\n"
        "  --empty svuota prima l'archivio catasto, nella stessa operazione.\n"
        "     korvalen-cli export --year ANNO [--tab SCHEDA] --out CARTELLA [CONNESSIONE]\n"
        "  Scrive in CARTELLA il foglio Excel (export_ggmmaaaa-hhmmss.xls) dei record della scheda SCHEDA\n"
        "  dell'annualità ANNO (Incompleti, A-D, ..., Ditte, Tutti, Completi; predefinita: Tutti).\n"
        "     korvalen-cli print --year ANNO [--tab SCHEDA] --pdf FILE.pdf [CONNESSIONE]\n"
        "  Scrive in FILE.pdf l'elenco dei record della scheda SCHEDA dell'annualità ANNO (modello elenco.frf).\n"
        "     korvalen-cli backup --out FILE [CONNESSIONE]\n"
        "  Salva il Database nel file di backup FILE (un percorso sul server). Solo SYSDBA.\n"
        "     korvalen-cli check --year ANNO [CONNESSIONE]\n"
        "  Controlla tutti i record dell'annualità ANNO, anche quelli senza stato, senza modificarli: una riga\n"
        "  per problema (CODICE | NOME | problema), raggruppate per problema, poi il conteggio.\n"
        "     korvalen-cli crosscheck --year ANNO --out FILE.xls [CONNESSIONE]\n"
        "  Confronta il ruolo dell'annualità ANNO con l'archivio catasto: scrive in FILE.xls le unità che\n"
        "  nessun record dichiara e i record con identificativi catastali che l'archivio non conosce.\n"
        "     korvalen-cli restore --from FILE [CONNESSIONE]\n"
        "  Ripristina il Database dal file di backup FILE, se nessun altro utente è connesso. Solo SYSDBA.\n"
        "  L'archivio corrente è sostituito solo a ripristino completato.\n"
        "     korvalen-cli copy-year --from ANNO1 --to ANNO2 [--append] [CONNESSIONE]\n"
        "  Copia tutti i record dell'annualità ANNO1 (dal 2008, precedente ad ANNO2) nell'annualità ANNO2,\n"
        "  tutto o niente; ANNO2 è creata se manca. Se ANNO2 contiene già dei record la copia è rifiutata\n"
        "  e nulla cambia; --append li aggiunge comunque a quelli presenti (due copie raddoppiano i record).\n"
        "  CONNESSIONE: [--database PERCORSO] [--server HOST] [--user UTENTE]\n"
        "  La connessione è quella di KORVALEN.INI, salvo le opzioni; --server la rende remota.\n"
        "  La password si legge da KORVALEN_PASSWORD o si chiede al terminale.");
}

namespace {

constexpr const char *CopyFromYearText = "Annualità di origine non valida: %1 (dal 2008 fino all'annualità precedente a %2).";

enum class Command { Supply, Import, SchemaExport, SchemaImport, ImportCadastre, Export, Print, Backup, Restore, Check, CopyYear, CrossCheck };

// The options each command takes, after its words; wrong use is told and answers Usage.
std::optional<int> parse(Command command, const QStringList &args, int first, Options &o, QTextStream &err)
{
    QString year, fromYear;
    std::vector<std::pair<const char *, QString *>> options = {
        {"--database", &o.database}, {"--server", &o.server}, {"--user", &o.user}};
    std::vector<std::pair<const char *, bool *>> flags;
    QString *positional = nullptr;
    switch (command) {
    case Command::Supply:
        options.insert(options.begin(), {"--year", &year});
        options.push_back({"--out", &o.out});
        break;
    case Command::Import:
        options.insert(options.begin(), {{"--year", &year}, {"--schema", &o.schema}, {"--file", &o.file}});
        flags = {{"--replace", &o.replace}, {"--check", &o.check}};
        break;
    case Command::SchemaExport:
        options.push_back({"--out", &o.out});
        positional = &o.schema;
        break;
    case Command::SchemaImport:
        positional = &o.file;
        break;
    case Command::ImportCadastre:
        options.insert(options.begin(), {"--file", &o.file});
        flags = {{"--empty", &o.empty}};
        break;
    case Command::Export:
        options.insert(options.begin(), {{"--year", &year}, {"--tab", &o.tab}, {"--out", &o.out}});
        break;
    case Command::Print:
        options.insert(options.begin(), {{"--year", &year}, {"--tab", &o.tab}, {"--pdf", &o.pdf}});
        break;
    case Command::Backup:
        options.insert(options.begin(), {"--out", &o.out});
        break;
    case Command::Restore:
        options.insert(options.begin(), {"--from", &o.file});
        break;
    case Command::Check:
        options.insert(options.begin(), {"--year", &year});
        break;
    case Command::CrossCheck:
        options.insert(options.begin(), {{"--year", &year}, {"--out", &o.out}});
        break;
    case Command::CopyYear:
        options.insert(options.begin(), {{"--from", &fromYear}, {"--to", &year}});
        flags = {{"--append", &o.append}};
        break;
    }
    auto wrongUse = [&err](const QString &text) {
        if (!text.isEmpty())
            err << text << Qt::endl;
        err << usage() << Qt::endl;
        return Usage;
    };
    // every option takes a value, and a value is never empty nor another option
    for (int i = first; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a.startsWith(QLatin1String("--password"))) {
            err << QStringLiteral("La password non si passa come argomento: usare KORVALEN_PASSWORD o il terminale.")
                << Qt::endl;
            return Usage;
        }
        auto named = [&a](const auto &entry) { return a == QLatin1String(entry.first); };
        auto flag = std::find_if(flags.begin(), flags.end(), named);
        if (flag != flags.end()) {
            *flag->second = true;
            continue;
        }
        auto option = std::find_if(options.begin(), options.end(), named);
        if (option == options.end()) {
            if (positional && positional->isNull() && !a.isEmpty() && !a.startsWith(QLatin1String("--"))) {
                *positional = a;
                continue;
            }
            return wrongUse(QStringLiteral("Opzione sconosciuta: %1").arg(a));
        }
        if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith(QLatin1String("--")))
            return wrongUse(QString::fromUtf8(MissingValueText).arg(a));
        *option->second = args[++i];
        if (option->second == &o.server)
            o.hasServer = true;
    }
    bool yearOk = false;
    o.year = year.toInt(&yearOk);
    if (!yearOk)
        o.year = 0;
    if (o.hasServer && o.server.trimmed().isEmpty())
        return wrongUse(QStringLiteral("L'opzione --server richiede il nome di un server."));
    // what is missing or wrong is named, not left to the usage
    auto missing = [&wrongUse](const char *option) { return wrongUse(QString::fromUtf8(MissingOptionText).arg(QLatin1String(option))); };
    auto badYear = [&wrongUse, &year] {
        return year.isNull() ? wrongUse(QString::fromUtf8(MissingOptionText).arg(QStringLiteral("--year")))
                             : wrongUse(QString::fromUtf8(BadYearText).arg(year));
    };
    switch (command) {
    case Command::Supply:
        if (o.year <= 0)
            return badYear();
        break;
    case Command::Import:
        // a year the window would not open is not created from here; a check needs none
        if ((!o.check || !year.isNull()) && (o.year < 1900 || o.year > 2099))
            return badYear();
        if (o.schema.isNull())
            return missing("--schema");
        if (o.file.isNull())
            return missing("--file");
        break;
    case Command::SchemaExport:
        if (o.schema.isNull())
            return wrongUse(QStringLiteral("Manca il nome dello schema."));
        if (o.out.isNull())
            return missing("--out");
        break;
    case Command::SchemaImport:
        if (o.file.isNull())
            return wrongUse(QStringLiteral("Manca il file dello schema."));
        break;
    case Command::ImportCadastre:
        if (o.file.isNull())
            return missing("--file");
        break;
    case Command::Export:
    case Command::Print:
        if (o.year <= 0)
            return badYear();
        if (command == Command::Export && o.out.isNull())
            return missing("--out");
        if (command == Command::Print && o.pdf.isNull())
            return missing("--pdf");
        if (!o.tab.isNull() && xlsexport::tabNamed(o.tab) < 0)
            return wrongUse(QStringLiteral("Scheda sconosciuta: %1 (schede: %2)")
                                .arg(o.tab, rolltabs::tabCaptions().join(QStringLiteral(", "))));
        break;
    case Command::Backup:
        if (o.out.isNull())
            return missing("--out");
        break;
    case Command::Restore:
        if (o.file.isNull())
            return missing("--from");
        break;
    case Command::Check:
        if (o.year <= 0)
            return badYear();
        break;
    case Command::CrossCheck:
        if (o.year <= 0)
            return badYear();
        if (o.out.isNull())
            return missing("--out");
        break;
    case Command::CopyYear: {
        if (fromYear.isNull())
            return missing("--from");
        if (year.isNull())
            return missing("--to");
        // the years the workspace offers to copy from: 2008 up to the year before
        bool fromOk = false;
        o.fromYear = fromYear.toInt(&fromOk);
        if (o.year < 1900 || o.year > 2099)
            return badYear();
        if (!fromOk || !rolltabs::yearsBefore(o.year).contains(QString::number(o.fromYear)))
            return wrongUse(QString::fromUtf8(CopyFromYearText).arg(fromYear).arg(o.year));
        break;
    }
    }
    return std::nullopt;
}

}  // namespace

int run(const QStringList &args, const QString &programDir, QTextStream &out, QTextStream &err,
        const std::function<QString()> &askPassword)
{
    const QString word = args.value(0), second = args.value(1);
    std::optional<Command> command;
    int first = 1;
    if (word == QLatin1String("supply"))
        command = Command::Supply;
    else if (word == QLatin1String("import"))
        command = Command::Import;
    else if (word == QLatin1String("schema") && second == QLatin1String("export"))
        command = Command::SchemaExport;
    else if (word == QLatin1String("schema") && second == QLatin1String("import"))
        command = Command::SchemaImport;
    else if (word == QLatin1String("import-cadastre"))
        command = Command::ImportCadastre;
    else if (word == QLatin1String("export"))
        command = Command::Export;
    else if (word == QLatin1String("print"))
        command = Command::Print;
    else if (word == QLatin1String("backup"))
        command = Command::Backup;
    else if (word == QLatin1String("restore"))
        command = Command::Restore;
    else if (word == QLatin1String("check"))
        command = Command::Check;
    else if (word == QLatin1String("crosscheck"))
        command = Command::CrossCheck;
    else if (word == QLatin1String("copy-year"))
        command = Command::CopyYear;
    if (word == QLatin1String("schema"))
        first = 2;
    if (word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help")) {
        out << usage() << Qt::endl;   // asked for: on the standard output, and no wrong use
        return Ok;
    }
    if (!command) {
        if (!word.isEmpty())
            err << QStringLiteral("Comando sconosciuto: %1").arg(word == QLatin1String("schema") ? word + QLatin1Char(' ') + second : word)
                << Qt::endl;
        err << usage() << Qt::endl;
        return Usage;
    }
    Options o;
    if (const std::optional<int> wrong = parse(*command, args, first, o, err))
        return *wrong;
    switch (*command) {
    case Command::Supply:
        return supplyCommand(o, programDir, out, err, askPassword);
    case Command::Import:
        return importCommand(o, programDir, out, err, askPassword);
    case Command::SchemaExport:
    case Command::SchemaImport:
        return schemaCommand(*command == Command::SchemaExport, o, programDir, out, err, askPassword);
    case Command::ImportCadastre:
        return cadastreCommand(o, programDir, out, err, askPassword);
    case Command::Export:
    case Command::Print:
        return tabCommand(*command == Command::Print, o, programDir, out, err, askPassword);
    case Command::Backup:
    case Command::Restore:
        return maintenanceCommand(*command == Command::Restore, o, programDir, out, err, askPassword);
    case Command::Check:
        return checkCommand(o, programDir, out, err, askPassword);
    case Command::CrossCheck:
        return crosscheckCommand(o, programDir, out, err, askPassword);
    case Command::CopyYear:
        return copyYearCommand(o, programDir, out, err, askPassword);
    }
    return Usage;
}

}  // namespace cli
