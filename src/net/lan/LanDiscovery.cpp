#include "lan/LanDiscovery.h"

#include "lan/LanAddresses.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

namespace lumetra::lan {

LanDiscovery::LanDiscovery(Config config, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , socket_(new QUdpSocket(this))
    , timer_(new QTimer(this)) {
    config_.fingerprint = config_.fingerprint.toLower();
    timer_->setInterval(config_.announceIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { announceToTargets(false); });
    connect(socket_, &QUdpSocket::readyRead, this, &LanDiscovery::readDatagrams);
}

LanDiscovery::~LanDiscovery() = default;

bool LanDiscovery::start(QString* error) {
    if (isBound()) {
        return true;
    }
    // The any-address: a socket bound to its unicast address receives no broadcast. Sharing the port lets
    // a second copy of the program on this machine start too.
    if (!socket_->bind(QHostAddress::AnyIPv4, config_.udpPort,
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        if (error) {
            *error = tr("Cannot listen for other copies on UDP port %1: %2")
                         .arg(config_.udpPort)
                         .arg(socket_->errorString());
        }
        return false;
    }
    timer_->start();
    announceToTargets(false);
    return true;
}

void LanDiscovery::announce() {
    peers_.clear();
    Q_EMIT peersChanged();
    if (isBound()) {
        timer_->start(); // the next periodic announcement counts from now
        announceToTargets(false);
    }
}

void LanDiscovery::goodbye() {
    if (isBound()) {
        announceToTargets(true);
    }
    timer_->stop();
    socket_->close();
    if (!peers_.isEmpty()) {
        peers_.clear();
        Q_EMIT peersChanged();
    }
}

void LanDiscovery::setProfile(const QString& profile) {
    if (profile == config_.profile) {
        return;
    }
    config_.profile = profile;
    if (isBound()) {
        announceToTargets(false);
    }
}

bool LanDiscovery::isBound() const {
    return socket_->state() == QAbstractSocket::BoundState;
}

void LanDiscovery::readDatagrams() {
    while (socket_->hasPendingDatagrams()) {
        // One byte more than allowed: a longer datagram arrives cut to that and is dropped as too long.
        const QNetworkDatagram datagram = socket_->receiveDatagram(kMaxDatagramBytes + 1);
        if (!datagram.isValid() || datagram.data().size() > kMaxDatagramBytes) {
            continue;
        }
        handle(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

void LanDiscovery::handle(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort) {
    const std::optional<Announcement> announcement = decodeAnnouncement(datagram);
    // Our own broadcasts come back to us; strangers from outside this machine's networks are not peers.
    if (!announcement || announcement->manager != kManagerText ||
        announcement->fingerprint == config_.fingerprint || !isInSubnets(sender, subnets_)) {
        return;
    }
    if (announcement->bye) {
        if (forget(announcement->fingerprint)) {
            Q_EMIT peersChanged();
        }
        return;
    }
    const bool known = std::any_of(peers_.cbegin(), peers_.cend(), [&](const DiscoveredPeer& peer) {
        return peer.fingerprint == announcement->fingerprint;
    });
    if (!known && peers_.size() >= kMaxPeers) {
        return;
    }
    const bool changed = keep(*announcement, sender);
    // Answer before telling anyone: a listener that acts on the new peer may stop this copy.
    if (!announcement->reply && senderPort != 0) {
        sendTo(own(true, false), sender, senderPort);
    }
    if (changed) {
        Q_EMIT peersChanged();
    }
}

bool LanDiscovery::keep(const Announcement& announcement, const QHostAddress& sender) {
    for (DiscoveredPeer& peer : peers_) {
        if (peer.fingerprint != announcement.fingerprint) {
            continue;
        }
        if (peer.address == sender && peer.port == announcement.port &&
            peer.profile == announcement.profile) {
            return false;
        }
        peer.address = sender;
        peer.port = announcement.port;
        peer.profile = announcement.profile;
        return true;
    }
    peers_.append(DiscoveredPeer{announcement.profile, announcement.fingerprint, sender, announcement.port});
    return true;
}

bool LanDiscovery::forget(const QString& fingerprint) {
    return peers_.removeIf([&](const DiscoveredPeer& peer) { return peer.fingerprint == fingerprint; }) > 0;
}

void LanDiscovery::announceToTargets(bool bye) {
    // Interfaces come and go (a cable, DHCP): look again each time unless the subnets were given.
    subnets_ = config_.subnets.isEmpty() ? localSubnets() : config_.subnets;
    const Announcement announcement = own(false, bye);
    const QList<QPair<QHostAddress, quint16>> destinations = targets();
    for (const auto& [address, port] : destinations) {
        sendTo(announcement, address, port);
    }
}

QList<QPair<QHostAddress, quint16>> LanDiscovery::targets() const {
    if (!config_.targets.isEmpty()) {
        return config_.targets;
    }
    QList<QPair<QHostAddress, quint16>> destinations;
    const QList<QHostAddress> broadcasts = broadcastTargets();
    for (const QHostAddress& broadcast : broadcasts) {
        destinations.append({broadcast, config_.udpPort});
    }
    return destinations;
}

void LanDiscovery::sendTo(const Announcement& announcement, const QHostAddress& address, quint16 port) {
    const QByteArray datagram = encodeAnnouncement(announcement);
    if (datagram.isEmpty() || !isBound()) {
        return;
    }
    // A lost announcement is made good by the next one: a failed send (no route yet) is not an error.
    socket_->writeDatagram(datagram, address, port);
}

Announcement LanDiscovery::own(bool reply, bool bye) const {
    Announcement announcement;
    announcement.manager = kManagerText;
    announcement.profile = config_.profile;
    announcement.port = config_.streamPort;
    announcement.fingerprint = config_.fingerprint;
    announcement.reply = reply;
    announcement.bye = bye;
    return announcement;
}

} // namespace lumetra::lan
