/*
 * Serves fixed HTTP answers on a loopback port that the system picks, for the update tests. Each
 * accepted socket's bytes build up in pending_ until the blank line that ends the headers arrives.
 * Then the path from the request line is added to asked and answered from answers, or with 404.
 * The socket is disconnected after the write. url() builds addresses on the listening port, and
 * closedPort() returns a port that was bound and then released.
 */
#pragma once
// A tiny HTTP server on a free loopback port for the update tests: answers each path with a
// fixed status and body and remembers what was asked.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class UpdateServer : public QTcpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    QHash<QString, Answer> answers;   // by path; anything else is 404
    QStringList asked;

    UpdateServer()
    {
        // Port 0 lets the system choose a free port, which url() reads back through serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    // A loopback port nobody listens on.
    static quint16 closedPort()
    {
        // The probe's port is released by close(), so a test's connection to it is expected to be
        // refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    void serve(QTcpSocket *s)
    {
        // A request may arrive in several reads, so it is kept per socket until the header end is
        // seen; any body is never read.
        QByteArray &request = pending_[s];
        request += s->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
        pending_.remove(s);
        const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
        asked << path;
        const Answer a = answers.value(path, Answer{404, QByteArray("not found")});
        // Any status other than 200 gets the reason text "Not Found", including the 404 default
        // for unknown paths.
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Not Found") +
                           "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
        s->write(reply);
        // With "Connection: close", each request gets its own connection, and the disconnected
        // signal then deletes the socket.
        s->disconnectFromHost();
    }
    QHash<QTcpSocket *, QByteArray> pending_;
};
