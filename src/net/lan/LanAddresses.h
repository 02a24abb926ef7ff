#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>

namespace lumetra::lan {

// Addresses of a local network: 10/8, 172.16/12, 192.168/16, 169.254/16, fc00::/7, fe80::/10. An
// IPv4-mapped IPv6 address counts as its IPv4 address.
bool isLanAddress(const QHostAddress& address);

// This machine's addresses the stream listener binds: the LAN addresses of up interfaces, never the
// any-address, never loopback.
QList<QHostAddress> lanListenAddresses();

// The broadcast address of each up, broadcast-capable, non-loopback IPv4 interface, for its LAN
// addresses only (the stream listener serves no other). Never 255.255.255.255: without a default
// route it fails, and it is not ours to flood.
QList<QHostAddress> broadcastTargets();

// The subnets of this machine's interfaces (loopback included: a datagram from there is from this
// machine). A datagram from outside them is dropped.
QList<QNetworkAddressEntry> localSubnets();
bool isInSubnets(const QHostAddress& sender, const QList<QNetworkAddressEntry>& subnets);

} // namespace lumetra::lan
