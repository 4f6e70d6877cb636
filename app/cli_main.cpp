#include "cli.h"

#include "data/firebird/fbapi.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {
// Asked on the terminal without echo; nothing when there is no terminal.
QString askPassword()
{
    if (!isatty(STDIN_FILENO))
        return QString();
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    char buf[256] = {0};
    const bool got = std::fgets(buf, sizeof buf, stdin) != nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fputs("\n", stderr);
    QString pw = got ? QString::fromLocal8Bit(buf) : QString();
    while (pw.endsWith(QLatin1Char('\n')) || pw.endsWith(QLatin1Char('\r')))
        pw.chop(1);
    return pw;
}
}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const int rc = cli::run(app.arguments().mid(1), QCoreApplication::applicationDirPath() + QLatin1Char('/'), out, err,
                            askPassword);
    fb::shutdown();
    return rc;
}
