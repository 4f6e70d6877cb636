#include "cli.h"

#include "stopsignals.h"
#include "roll/supplyfile.h"
#include "core/progress.h"
#include "data/session.h"
#include "data/tdm.h"

#include <QDir>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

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
    // A stop signal at a checkpoint ends the run: nothing of it is on disk before the writer runs,
    // and the writer discards its own.
    StopWatch watch;
    auto stopped = [&watch, &err] {
        watch.takeStop();
        tell(err, QString::fromUtf8(supply::StoppedText));
        return Stopped;
    };
    if (stopsignals::received())
        return stopped();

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
    if (stopsignals::received())
        return stopped();

    // the login's session: no upgrade is run from here
    Session session(dm);
    const Session::Outcome opened = session.open(where, {user, password});
    if (stopsignals::received())
        return stopped();
    if (opened != Session::Outcome::Connected) {
        tell(err, session.message());
        // the window shows only the codes of an error it does not know; a log keeps the server's words
        const std::optional<fb::Error> &e = session.error();
        if (e && e->isServerError() && e->kind() == fb::Error::Kind::Other)
            tell(err, e->message());
        return Failed;
    }

    ConsoleProgress progress(err);
    try {
        const std::optional<Annuality> year = findAnnuality(dm, o.year);
        if (stopsignals::received())
            return stopped();
        if (!year) {
            err << QStringLiteral("Annualità %1 non presente nel database.").arg(o.year) << Qt::endl;
            return Failed;
        }
        const bool enteComplete = supply::enteComplete(dm);
        if (stopsignals::received())
            return stopped();
        if (!enteComplete) {
            err << QString::fromUtf8(supply::EnteIncompleteText) << Qt::endl;
            return CheckFailed;
        }
        const bool recordsComplete = supply::noIncompleteRecords(dm, *year);
        if (stopsignals::received())
            return stopped();
        if (!recordsComplete)
            return CheckFailed;

        const QString dir = o.out.isEmpty() ? programDir + QStringLiteral("DaInviare") : o.out;
        if (!QDir(dir).exists()) {
            err << QString::fromUtf8(MissingFolderText).arg(QDir::toNativeSeparators(dir)) << Qt::endl;
            return Failed;
        }
        watch.startWriting();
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
            return stopped();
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
        if (stopsignals::received())
            return stopped();
        err << e.message() << Qt::endl;
        return Failed;
    }
    return Failed;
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
    QString year;
    // every option takes a value, and a value is never empty nor another option
    const std::pair<const char *, QString *> options[] = {
        {"--year", &year}, {"--database", &o.database}, {"--server", &o.server}, {"--user", &o.user}, {"--out", &o.out}};
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a.startsWith(QLatin1String("--password"))) {
            err << QStringLiteral("La password non si passa come argomento: usare KORVALEN_PASSWORD o il terminale.")
                << Qt::endl;
            return Usage;
        }
        auto option = std::find_if(std::begin(options), std::end(options),
                                   [&a](const auto &opt) { return a == QLatin1String(opt.first); });
        if (option == std::end(options)) {
            err << QStringLiteral("Opzione sconosciuta: %1").arg(a) << Qt::endl << usage() << Qt::endl;
            return Usage;
        }
        if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith(QLatin1String("--"))) {
            err << QString::fromUtf8(MissingValueText).arg(a) << Qt::endl << usage() << Qt::endl;
            return Usage;
        }
        *option->second = args[++i];
        if (option->second == &o.server)
            o.hasServer = true;
    }
    bool yearOk = false;
    o.year = year.toInt(&yearOk);
    if (!yearOk)
        o.year = 0;
    if (o.year <= 0 || (o.hasServer && o.server.trimmed().isEmpty())) {
        err << usage() << Qt::endl;
        return Usage;
    }
    return supplyCommand(o, programDir, out, err, askPassword);
}

}  // namespace cli
