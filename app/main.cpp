#include "data/firebird/fbapi.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// Until the login window exists: open the program folder's database and tell its schema version.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString programDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString path = app.arguments().value(1, programDir + QStringLiteral("database/korvalen.fdb"));
    QTextStream out(stdout), err(stderr);
    int rc = 0;
    try {
        fb::Connection conn;
        conn.attach({path, QStringLiteral("SYSDBA"), QString(), QString()});
        fb::Transaction tr(conn);
        tr.start();
        fb::Statement q(conn, tr);
        q.prepare(QStringLiteral("Select MAX(VERSIONE_ID) from VERSIONI"));
        q.execute();
        const int version = q.fetch() ? q.value(0).toInt() : 0;
        q.close();
        tr.commit();
        conn.detach();
        out << "Korvalen 8.03: " << QDir::toNativeSeparators(path) << ", schema version " << version << Qt::endl;
    } catch (const fb::Error &e) {
        err << "Korvalen: " << e.message() << " (" << e.code() << ")" << Qt::endl;
        rc = 1;
    }
    fb::shutdown();
    return rc;
}
