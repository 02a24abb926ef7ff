#pragma once

#include "lan/LanSession.h"
#include "lan/LanWorker.h"

#include <QFile>
#include <QHostAddress>

namespace lumetra::lan {

// The sending side of a connection: checks that the peer's certificate is the one it announced before a
// byte is written, proves the password, pairs on first contact, then offers one stream and sends it
// only once the peer accepted. Success is the peer's OK after the last byte, nothing less.
class LanOutgoing : public LanSession {
    Q_OBJECT
public:
    LanOutgoing(LanWorker& worker, quint64 id, DiscoveredPeer peer, OutgoingStream stream, QObject* parent);

    quint64 id() const { return id_; }
    bool isCheck() const { return stream_.kind == OutgoingStream::Kind::Check; }
    void start();

protected:
    void handleLine(const QJsonObject& object) override;
    void pairingDone() override;
    void handleClosed() override;
    void handleWritten() override;

private:
    enum class State { Connecting, Hello, Auth, Accept, Streaming, Ok };

    void verifyPeer();
    void handleHello(const QJsonObject& object);
    void handleAuth(const QJsonObject& object);
    void sendHeader();
    void pump();
    bool peerError(const QJsonObject& object);
    QString shownPeer() const;

    quint64 id_ = 0;
    DiscoveredPeer peer_;
    OutgoingStream stream_;
    State state_ = State::Connecting;
    QFile file_;
    QByteArray chunk_;
    qint64 size_ = 0;
    qint64 sent_ = 0;
    qint64 reported_ = -1;
};

} // namespace lumetra::lan
