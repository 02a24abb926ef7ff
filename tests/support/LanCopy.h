#pragma once

// A copy of the LAN service for tests and benchmarks: its own data folder and in-memory keyring, its
// stream listener on 127.0.0.1 and its announcements sent by unicast to one other copy's UDP port on
// loopback (never broadcast: nothing leaves this machine).
#include "lan/LanIdentity.h"
#include "lan/LanProtocol.h"
#include "lan/TlsLanService.h"
#include "sharing/MemorySecretStore.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace lumetra::test {

inline quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

inline QNetworkAddressEntry loopbackSubnet() {
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(QStringLiteral("127.0.0.1")));
    entry.setPrefixLength(8);
    return entry;
}

class LanCopy {
public:
    LanCopy(QString profile, quint16 udpPort, quint16 peerUdpPort)
        : profile_(std::move(profile)) {
        config.dataFolder = data.path();
        config.secrets = &secrets;
        config.udpPort = udpPort;
        config.listenAddresses = {QHostAddress(QStringLiteral("127.0.0.1"))};
        config.discoveryTargets = {{QHostAddress(QStringLiteral("127.0.0.1")), peerUdpPort}};
        config.discoverySubnets = {loopbackSubnet()};
        config.receiveFolder = data.filePath(QStringLiteral("Received"));
    }
    ~LanCopy() { stop(); }

    // Makes the service (after config changes) and starts it; true once it has an identity and a port.
    bool start() {
        stop();
        service = std::make_unique<lan::TlsLanService>(config);
        pairing = std::make_unique<QSignalSpy>(service.get(), &LanService::pairingRequested);
        checked = std::make_unique<QSignalSpy>(service.get(), &LanService::peerChecked);
        progress = std::make_unique<QSignalSpy>(service.get(), &LanService::sendProgress);
        finished = std::make_unique<QSignalSpy>(service.get(), &LanService::sendFinished);
        photos = std::make_unique<QSignalSpy>(service.get(), &LanService::photoReceived);
        packages = std::make_unique<QSignalSpy>(service.get(), &LanService::packageReceived);
        failed = std::make_unique<QSignalSpy>(service.get(), &LanService::failed);
        service->start(profile_);
        return QTest::qWaitFor(
            [this] { return !service->fingerprint().isEmpty() && service->streamPort() != 0; }, 10000);
    }
    void stop() {
        pairing.reset();
        checked.reset();
        progress.reset();
        finished.reset();
        photos.reset();
        packages.reset();
        failed.reset();
        service.reset();
    }

    QString fingerprint() const { return service->fingerprint(); }
    const QString& profile() const { return profile_; }
    bool sees(const QString& fingerprint) const {
        const QList<LanPeer> peers = service->peers();
        return std::any_of(peers.cbegin(), peers.cend(),
                           [&](const LanPeer& peer) { return peer.fingerprint == fingerprint; });
    }
    LanPeer peer(const QString& fingerprint) const {
        for (const LanPeer& peer : service->peers()) {
            if (peer.fingerprint == fingerprint) {
                return peer;
            }
        }
        return {};
    }
    // The answer sendFinished() gave for id: nothing yet, or (ok, message).
    std::optional<std::pair<bool, QString>> result(quint64 id) const {
        for (const QList<QVariant>& call : *finished) {
            if (call.at(0).toULongLong() == id) {
                return std::make_pair(call.at(1).toBool(), call.at(2).toString());
            }
        }
        return std::nullopt;
    }

    QTemporaryDir data;
    MemorySecretStore secrets{true};
    lan::TlsLanService::Config config;
    std::unique_ptr<lan::TlsLanService> service;
    std::unique_ptr<QSignalSpy> pairing, checked, progress, finished, photos, packages, failed;

private:
    QString profile_;
};

// Two copies that announce to each other; started and listed on both sides.
inline bool startBoth(LanCopy& a, LanCopy& b) {
    if (!a.start() || !b.start()) {
        return false;
    }
    return QTest::qWaitFor([&] { return a.sees(b.fingerprint()) && b.sees(a.fingerprint()); }, 15000);
}

// a checks b; both users accept the pairing. True when a's check succeeded.
inline bool pairBoth(LanCopy& a, LanCopy& b) {
    const qsizetype checks = a.checked->size();
    a.service->connectPeer(b.fingerprint());
    if (!QTest::qWaitFor([&] { return !a.pairing->isEmpty() && !b.pairing->isEmpty(); }, 15000)) {
        return false;
    }
    a.service->answerPairing(b.fingerprint(), true);
    b.service->answerPairing(a.fingerprint(), true);
    return QTest::qWaitFor([&] { return a.checked->size() > checks; }, 15000) &&
           a.checked->last().at(1).toBool();
}

// A TLS configuration that presents identity and trusts no authority: the peer's fingerprint is
// checked by hand, as the program does.
inline QSslConfiguration tlsFor(const lan::Identity& identity, QSslSocket::PeerVerifyMode mode) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.privateKey);
    configuration.setCaCertificates({});
    configuration.setPeerVerifyMode(mode);
    return configuration;
}

} // namespace lumetra::test
