#pragma once

#include "lan/LanProtocol.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QObject>

class QTimer;
class QUdpSocket;

namespace lumetra::lan {

// A copy found on the network, in the order it was first heard.
struct DiscoveredPeer {
    QString profile;
    QString fingerprint;
    QHostAddress address; // where its announcement came from
    quint16 port = 0;     // its stream port
};

// Finds other copies: announces this copy on the UDP discovery port to the broadcast address of each
// LAN interface (at start, on announce() and every 30 s), answers announcements by unicast, and keeps
// the peers whose manager text matches. Lives on the thread that owns the LAN service.
class LanDiscovery : public QObject {
    Q_OBJECT
public:
    struct Config {
        quint16 udpPort = kDiscoveryPort;
        QString profile;     // this copy's profile text
        QString fingerprint; // this copy's certificate fingerprint: its own datagrams are dropped
        quint16 streamPort = 0;
        int announceIntervalMs = kAnnounceIntervalMs;
        // Where announcements go. Empty: broadcastTargets() at each announcement. Tests on loopback
        // name unicast addresses and ports here instead.
        QList<QPair<QHostAddress, quint16>> targets;
        // The subnets a sender must be in. Empty: localSubnets() at start.
        QList<QNetworkAddressEntry> subnets;
    };

    explicit LanDiscovery(Config config, QObject* parent = nullptr);
    ~LanDiscovery() override;

    // Binds the any-address on the UDP port and announces. False with a reason when the port is taken.
    bool start(QString* error = nullptr);
    // FindList: forgets the peers (peersChanged()) and announces again; answers come in as
    // peersChanged(). Does nothing to the network before start() or after goodbye().
    void announce();
    // Tells the others this copy is leaving, forgets the peers, and stops; start() may follow.
    void goodbye();
    // A new profile text is announced at once (without forgetting the peers) when started.
    void setProfile(const QString& profile);

    QList<DiscoveredPeer> peers() const { return peers_; }

Q_SIGNALS:
    // A peer came, changed or left (a goodbye): the user list is rebuilt.
    void peersChanged();

private:
    void readDatagrams();
    void handle(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);
    // Returns whether the peer list changed.
    bool keep(const Announcement& announcement, const QHostAddress& sender);
    bool forget(const QString& fingerprint);
    void announceToTargets(bool bye);
    QList<QPair<QHostAddress, quint16>> targets() const;
    void sendTo(const Announcement& announcement, const QHostAddress& address, quint16 port);
    Announcement own(bool reply, bool bye) const;
    bool isBound() const;

    Config config_;
    QList<QNetworkAddressEntry> subnets_;
    QUdpSocket* socket_ = nullptr;
    QTimer* timer_ = nullptr;
    QList<DiscoveredPeer> peers_;
};

} // namespace lumetra::lan
