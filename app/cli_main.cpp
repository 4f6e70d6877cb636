#include "cli.h"

#include "stopsignals.h"
#include "data/firebird/fbapi.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cerrno>
#include <memory>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // A standard stream the caller closed must not lend its number to the first file the program
    // opens (the list of files would be written into that one): it reads and writes nothing.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // A reader that has gone away makes the writes fail, not the program: the exit code still
    // tells whether the files were written.
    std::signal(SIGPIPE, SIG_IGN);
    stopsignals::install();

    // Printing lays out text and writes PDF through the graphical library, with no screen: the
    // offscreen platform, unless one is asked for. Every other command stays without it.
    const bool printing = argc > 1 && qstrcmp(argv[1], "print") == 0;
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The graphical library wants a private runtime folder; a scheduled job often has none, and
    // the library's own fallback would warn on every run.
    if (printing && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = QByteArray("/tmp/runtime-") + QByteArray::number(::getuid());
        if ((::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST) && ::chmod(dir.constData(), 0700) == 0)
            qputenv("XDG_RUNTIME_DIR", dir);
    }
    std::unique_ptr<QCoreApplication> app(printing ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QTextStream out(stdout), err(stderr);
    const int rc = cli::run(app->arguments().mid(1), QCoreApplication::applicationDirPath() + QLatin1Char('/'), out, err,
                            cli::terminalPassword);
    fb::shutdown();
    return rc;
}
