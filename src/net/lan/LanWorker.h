#pragma once

#include "lan/LanDiscovery.h"
#include "lan/LanIdentity.h"
#include "lan/LanProtocol.h"
#include "lan/PairedPeers.h"
#include "lan/TlsLanService.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>

#include <functional>
#include <memory>
#include <optional>

class QSslServer;
class QSslSocket;

namespace lumetra::lan {

class LanIncoming;
class LanOutgoing;

// What a send carries: a photo in memory, a package file, or nothing (a check of the peer).
struct OutgoingStream {
    enum class Kind { Check, Photo, Package };
    Kind kind = Kind::Check;
    QString description;
    QByteArray photo;
    QString path;
};

// The LAN service's side on its own thread: the listeners, the discovery, every session, the identity,
// the paired peers and the password limiter. Sessions reach the shared state through it.
class LanWorker : public QObject {
    Q_OBJECT
public:
    explicit LanWorker(TlsLanService::Config config);
    ~LanWorker() override;

    // The service's calls, made on this object's thread.
    void start(const QString& profile);
    void stop();
    void findPeers();
    void setPassword(const QString& password);
    void setReceiveFolder(const QString& folder);
    void send(quint64 id, const QString& fingerprint, const OutgoingStream& stream);
    void cancelSend(quint64 id);
    void answerPairing(const QString& fingerprint, bool accepted);

    // Read from any thread.
    QList<LanPeer> peersSnapshot() const;
    QString fingerprintSnapshot() const;
    quint16 streamPortSnapshot() const;

    // For the sessions, on this thread.
    const Identity& identity() const { return identity_; }
    const QString& profile() const { return profile_; }
    const QString& password() const { return password_; }
    QString receiveFolder() const;
    PairedPeers& paired() { return *paired_; }
    FailureLimiter& limiter() { return limiter_; }
    int idleTimeoutMs() const { return config_.idleTimeoutMs; }
    int pairingTimeoutMs() const { return config_.pairingTimeoutMs; }
    QSslConfiguration tlsConfiguration(bool server) const;
    // Asks the user about a first contact (once while the question is open).
    void askPairing(const QString& fingerprint, const QString& profile);
    void pairingClosed(const QString& fingerprint);
    // Both users accepted: the peer is remembered.
    void rememberPeer(const QString& fingerprint, const QString& profile);
    void reportPhoto(const QString& description, const QImage& picture) {
        Q_EMIT photoReceived(description, picture);
    }
    void reportPackage(const QString& description, const QString& path) {
        Q_EMIT packageReceived(description, path);
    }
    void reportProgress(quint64 id, qint64 done, qint64 total) { Q_EMIT sendProgress(id, done, total); }

    // Whether a TLS error is one that every connection between two self-signed copies has: the
    // fingerprint check on `encrypted` stands in for the chain and the host name.
    static bool expectedErrors(const QList<QSslError>& errors);

Q_SIGNALS:
    void peersChanged();
    void pairingRequested(const QString& fingerprint, const QString& profile, const QString& code);
    void pairingAnswered(const QString& fingerprint, bool accepted);
    void peerChecked(const QString& fingerprint, bool ok, const QString& message);
    void sendProgress(quint64 id, qint64 done, qint64 total);
    void sendFinished(quint64 id, bool ok, const QString& message);
    void photoReceived(const QString& description, const QImage& picture);
    void packageReceived(const QString& description, const QString& path);
    void failed(const QString& message);

private:
    bool deferWhileStarting(std::function<void()> call);
    bool listen();
    void acceptConnections(QSslServer* server);
    void updatePeers();
    void closeEverything();
    std::optional<DiscoveredPeer> discovered(const QString& fingerprint) const;

    TlsLanService::Config config_;
    QString profile_;
    QString password_;
    QString receiveFolder_;
    Identity identity_;
    std::unique_ptr<PairedPeers> paired_;
    FailureLimiter limiter_;
    QList<QSslServer*> servers_;
    LanDiscovery* discovery_ = nullptr;
    QHash<quint64, LanOutgoing*> outgoing_;
    QList<LanIncoming*> incoming_;
    QHash<QString, int> asking_; // open pairing questions by fingerprint: sessions waiting
    bool started_ = false;
    bool starting_ = false;
    QList<std::function<void()>> deferred_;

    mutable QMutex snapshotMutex_;
    QList<LanPeer> peers_;
    QString fingerprint_;
    quint16 port_ = 0;
};

} // namespace lumetra::lan
