#pragma once
// korvalen-cli run as a script runs it, with the password in the environment; what it wrote and
// how it ended. The test's target defines KORVALEN_CLI, the program's path.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct Run {
    bool finished = false;   // ended by itself, within the limit
    int exitCode = -1;
    QString out, err;
};

inline void startCli(QProcess &cli, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVALEN_PASSWORD"), QStringLiteral("x"));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KORVALEN_CLI), args);
}

// Waits for the program started to end (a generous limit; killed past it).
inline Run finish(QProcess &cli)
{
    Run r;
    r.finished = cli.waitForFinished(120000) && cli.exitStatus() == QProcess::NormalExit;
    if (!r.finished) {
        cli.kill();
        cli.waitForFinished();
        return r;
    }
    r.exitCode = cli.exitCode();
    r.out = QString::fromUtf8(cli.readAllStandardOutput());
    r.err = QString::fromUtf8(cli.readAllStandardError());
    return r;
}

inline Run runCli(const QStringList &args)
{
    QProcess cli;
    startCli(cli, args);
    return finish(cli);
}

// What is wrong with a run that should be a wrong use: exit code 2, the message told first on
// the error stream, then the usage with the command's own line. Empty when all is as it should.
inline QString wrongUseProblem(const Run &r, const QString &told, const QString &usageLine)
{
    if (!r.finished)
        return QStringLiteral("the command did not end");
    if (r.exitCode != 2)
        return QStringLiteral("exit code %1, not 2: %2").arg(r.exitCode).arg(r.err);
    if (!told.isEmpty() && !r.err.startsWith(told + QLatin1Char('\n')))
        return QStringLiteral("not told first \"%1\": %2").arg(told, r.err);
    if (!r.err.contains(usageLine))
        return QStringLiteral("no usage line \"%1\": %2").arg(usageLine, r.err);
    return QString();
}
