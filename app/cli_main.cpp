#include "cli.h"

#include "stopsignals.h"
#include "data/firebird/fbapi.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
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

    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const int rc = cli::run(app.arguments().mid(1), QCoreApplication::applicationDirPath() + QLatin1Char('/'), out, err,
                            cli::terminalPassword);
    fb::shutdown();
    return rc;
}
