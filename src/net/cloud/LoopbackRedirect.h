#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <chrono>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace lumetra::cloud {

// Where the system browser comes back after the user granted access: one listener on 127.0.0.1 (never
// every interface), for one callback. A callback without the expected value (OAuth's state, flickr's
// request token) is answered with an error page and ignored. The listener closes after the callback,
// at the deadline or on close().
class LoopbackRedirect : public QObject {
    Q_OBJECT
public:
    explicit LoopbackRedirect(QObject* parent = nullptr);
    ~LoopbackRedirect() override;

    // Listens on 127.0.0.1:port (0: any free port). False with a message when the port is taken.
    bool listen(quint16 port, std::chrono::milliseconds deadline, QString* error);
    // Only a callback whose query has key = value counts.
    void expect(const QString& key, const QString& value);
    quint16 port() const;
    bool isListening() const;
    void close();

Q_SIGNALS:
    // The callback's query (code and state, or oauth_token and oauth_verifier, or error).
    void received(const QUrlQuery& query);
    void timedOut();

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& page);

    QTcpServer* server_;
    QTimer* deadline_;
    QString key_;
    QString value_;
    QList<QPointer<QTcpSocket>> waiting_; // connections not yet answered
};

} // namespace lumetra::cloud
