#pragma once

#include "lan/LanPassword.h"
#include "lan/LanProtocol.h"
#include "lan/LanService.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QPair>
#include <QThread>

namespace lumetra {
class SecretStore;
}

namespace lumetra::lan {

class LanWorker;

// How long both users have to compare the pairing code and answer.
inline constexpr int kPairingTimeoutMs = 2 * 60 * 1000;

// The LAN service over TLS: discovery by UDP announcements, one TLS stream per send, both sides known
// by their certificate's fingerprint. Every socket lives on a thread of the service's own; this object
// stays on its creator's thread, passes each call on and hands the answers back there.
class TlsLanService : public LanService {
    Q_OBJECT
public:
    struct Config {
        QString dataFolder;             // the identity's certificate and the paired peers are kept here
        SecretStore* secrets = nullptr; // holds the identity's private key
        quint16 udpPort = kDiscoveryPort;
        quint16 streamPort = 0; // 0: any free port (announced to the peers)
        // Where the stream listener listens. Empty: lanListenAddresses(), never the any-address.
        QList<QHostAddress> listenAddresses;
        // Discovery: where announcements go and whom to hear (empty: the LAN interfaces).
        QList<QPair<QHostAddress, quint16>> discoveryTargets;
        QList<QNetworkAddressEntry> discoverySubnets;
        int announceIntervalMs = kAnnounceIntervalMs;
        QString password = kDefaultPassword;
        QString receiveFolder; // empty: the data folder
        int idleTimeoutMs = kIdleTimeoutMs;
        int pairingTimeoutMs = kPairingTimeoutMs;
    };

    explicit TlsLanService(Config config, QObject* parent = nullptr);
    ~TlsLanService() override;

    void start(const QString& profileText) override;
    void stop() override;
    void findPeers() override;
    QList<LanPeer> peers() const override;
    void setPassword(const QString& password) override;
    void setReceiveFolder(const QString& folder) override;
    void connectPeer(const QString& fingerprint) override;
    quint64 sendPhoto(const QString& fingerprint, const QString& description, const QByteArray& png) override;
    quint64 sendPackage(const QString& fingerprint, const QString& description,
                        const QString& zipPath) override;
    void cancelSend(quint64 id) override;
    void answerPairing(const QString& fingerprint, bool accepted) override;

    // This copy's fingerprint once started (empty before): for showing and for tests.
    QString fingerprint() const;
    // The port the stream listener took (0 before start or when nothing could be bound).
    quint16 streamPort() const;

private:
    template <typename Call>
    void post(Call call);

    QThread thread_;
    LanWorker* worker_ = nullptr;
    quint64 lastId_ = 0;
};

} // namespace lumetra::lan
