/*
 * Decides which addresses count as local and lists this machine's interfaces for three uses:
 * addresses to listen on, broadcast addresses to announce to, and subnets a sender is checked
 * against. isLanAddress() filters the first two lists, while localSubnets() does without it and
 * supplies entries for isInSubnets(). Both address tests first reduce IPv4-mapped addresses
 * through plain(). Apart from a constant range table nothing is kept between calls, so each list
 * is a snapshot of the interfaces at that moment.
 */
#include "lan/LanAddresses.h"

#include <QNetworkInterface>

#include <array>
#include <utility>

namespace lumetra::lan {

namespace {

// An IPv4 address that came in an IPv6 socket as ::ffff:a.b.c.d is judged as the IPv4 address it is.
QHostAddress plain(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4 && address.protocol() == QAbstractSocket::IPv6Protocol) {
        return QHostAddress(v4);
    }
    return address;
}

bool isUsable(const QNetworkInterface& interface) {
    return interface.isValid() && (interface.flags() & QNetworkInterface::IsUp);
}

} // namespace

bool isLanAddress(const QHostAddress& address) {
    static const std::array<std::pair<QHostAddress, int>, 6> kLanRanges = {{
        {QHostAddress(QStringLiteral("10.0.0.0")), 8},
        {QHostAddress(QStringLiteral("172.16.0.0")), 12},
        {QHostAddress(QStringLiteral("192.168.0.0")), 16},
        {QHostAddress(QStringLiteral("169.254.0.0")), 16},
        {QHostAddress(QStringLiteral("fc00::")), 7},
        {QHostAddress(QStringLiteral("fe80::")), 10},
    }};
    const QHostAddress candidate = plain(address);
    if (candidate.isNull()) {
        return false;
    }
    for (const auto& [network, prefix] : kLanRanges) {
        if (candidate.isInSubnet(network, prefix)) {
            return true;
        }
    }
    return false;
}

QList<QHostAddress> lanListenAddresses() {
    QList<QHostAddress> addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        if (!isUsable(interface) || (interface.flags() & QNetworkInterface::IsLoopBack)) {
            continue;
        }
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (isLanAddress(entry.ip()) && !addresses.contains(entry.ip())) {
                addresses.append(entry.ip());
            }
        }
    }
    return addresses;
}

QList<QHostAddress> broadcastTargets() {
    QList<QHostAddress> targets;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (!isUsable(interface) || !(flags & QNetworkInterface::CanBroadcast) ||
            (flags & QNetworkInterface::IsLoopBack)) {
            continue;
        }
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress broadcast = entry.broadcast();
            // Only networks the stream listener serves: a peer found on another one could not connect.
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || !isLanAddress(entry.ip()) ||
                broadcast.isNull() || broadcast == QHostAddress(QHostAddress::Broadcast) ||
                broadcast.isLoopback() || targets.contains(broadcast)) {
                continue;
            }
            targets.append(broadcast);
        }
    }
    return targets;
}

QList<QNetworkAddressEntry> localSubnets() {
    QList<QNetworkAddressEntry> subnets;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        if (!isUsable(interface)) {
            continue;
        }
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            // prefixLength() is -1 when the netmask is unknown; such an entry could not be matched
            // against a sender.
            if (!entry.ip().isNull() && entry.prefixLength() >= 0) {
                subnets.append(entry);
            }
        }
    }
    return subnets;
}

bool isInSubnets(const QHostAddress& sender, const QList<QNetworkAddressEntry>& subnets) {
    const QHostAddress candidate = plain(sender);
    if (candidate.isNull()) {
        return false;
    }
    for (const QNetworkAddressEntry& subnet : subnets) {
        if (subnet.prefixLength() >= 0 && candidate.isInSubnet(subnet.ip(), subnet.prefixLength())) {
            return true;
        }
    }
    return false;
}

} // namespace lumetra::lan
