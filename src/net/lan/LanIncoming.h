#pragma once

#include "lan/LanSession.h"

#include <QByteArray>
#include <QHostAddress>

#include <memory>

class QSslSocket;

namespace lumetra {
class SafeFile;
}

namespace lumetra::lan {

class LanPackageWriter;

// The receiving side of a connection: greets with a nonce, checks the password proof (with the failure
// limiter) before anything else, pairs on first contact, then takes one stream if its header is
// acceptable. A package goes into a private file of the receive folder, a photo into memory; only the
// exact announced size counts, and only then the OK goes back.
class LanIncoming : public LanSession {
    Q_OBJECT
public:
    // socket: accepted and encrypted, with the peer's certificate.
    LanIncoming(LanWorker& worker, QSslSocket* socket, QObject* parent);
    ~LanIncoming() override;

    void start();

protected:
    void handleLine(const QJsonObject& object) override;
    void readStream() override;
    void pairingDone() override;
    void handleClosed() override;
    void dropPartial() override;

private:
    enum class State { Auth, Header, Receiving, Finishing };
    enum class Kind { Check, Photo, Package };

    void handleAuth(const QJsonObject& object);
    void handleHeader(const QJsonObject& object);
    void acceptPackage(qint64 size);
    void complete();
    void completePackage();
    void completePhoto();
    void packageWritten(const QString& error);
    void handOver();
    QString shownPeer() const;

    State state_ = State::Auth;
    Kind kind_ = Kind::Check;
    QHostAddress address_;
    QByteArray nonce_;
    QString description_;
    qint64 size_ = 0;
    qint64 received_ = 0;
    QByteArray photo_;
    QByteArray chunk_; // package bytes gathered for one write
    qsizetype chunkFill_ = 0;
    LanPackageWriter* writer_ = nullptr; // a child: it goes with the session
    bool waitingForWriter_ = false;
    QString filePath_;
    bool delivered_ = false;
};

} // namespace lumetra::lan
