/*
 * Holds the accepted peers in memory and mirrors them to a JSON file. load() fills the list from
 * the file, the lookups scan only the list, and add() and remove() change the list before save()
 * writes it out whole. load() has to come first: an add() before it would write a file without the
 * earlier peers.
 */
#include "lan/PairedPeers.h"

#include "files/SafeFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace lumetra::lan {

namespace {

// More than any user pairs; a file beyond it is not ours.
constexpr qint64 kMaxFileBytes = 1 << 20;

// SHA-256 gives 32 bytes, two hex digits each, hence 64. Upper case is refused because isPaired()
// compares the text exactly.
bool isFingerprint(const QString& text) {
    if (text.size() != 64) {
        return false;
    }
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    return true;
}

} // namespace

PairedPeers::PairedPeers(QString file)
    : file_(std::move(file)) {}

void PairedPeers::load() {
    // Cleared first, so each early return below leaves an empty list rather than the previous one.
    peers_.clear();
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    const QJsonValue list = document.object().value(QStringLiteral("peers"));
    if (!list.isArray()) {
        return;
    }
    // Gathered aside and taken over only when every entry passes: with three entries and a
    // 63-character fingerprint in the second, none is kept. An entry that is no object reads as an
    // empty fingerprint and fails the same way.
    QList<Peer> loaded;
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject entry = value.toObject();
        Peer peer{entry.value(QStringLiteral("fingerprint")).toString(),
                  entry.value(QStringLiteral("profile")).toString(),
                  QDateTime::fromString(entry.value(QStringLiteral("pairedAt")).toString(), Qt::ISODate)};
        if (!isFingerprint(peer.fingerprint)) {
            return; // damaged: the user pairs again rather than trust half a list
        }
        loaded.append(peer);
    }
    peers_ = loaded;
}

bool PairedPeers::isPaired(const QString& fingerprint) const {
    return std::any_of(peers_.cbegin(), peers_.cend(),
                       [&](const Peer& peer) { return peer.fingerprint == fingerprint; });
}

// With A paired as "Ann", "Ann" under B gives true, "Bob" under B false, and A under whatever text
// false, since a known fingerprint settles it.
bool PairedPeers::identityChanged(const QString& profile, const QString& fingerprint) const {
    if (isPaired(fingerprint)) {
        return false;
    }
    return std::any_of(peers_.cbegin(), peers_.cend(),
                       [&](const Peer& peer) { return peer.profile == profile; });
}

// With A as "x" and B as "y", add(B, "x") drops both entries and leaves one.
void PairedPeers::add(const QString& fingerprint, const QString& profile) {
    // Accepting a peer again under its profile text replaces whatever identity that text had before.
    peers_.removeIf(
        [&](const Peer& peer) { return peer.fingerprint == fingerprint || peer.profile == profile; });
    peers_.append({fingerprint, profile, QDateTime::currentDateTimeUtc()});
    save();
}

void PairedPeers::remove(const QString& fingerprint) {
    if (peers_.removeIf([&](const Peer& peer) { return peer.fingerprint == fingerprint; }) > 0) {
        save();
    }
}

void PairedPeers::save() const {
    QJsonArray list;
    for (const Peer& peer : peers_) {
        list.append(QJsonObject{{QStringLiteral("fingerprint"), peer.fingerprint},
                                {QStringLiteral("profile"), peer.profile},
                                {QStringLiteral("pairedAt"), peer.pairedAt.toString(Qt::ISODate)}});
    }
    writeFileSafely(file_, QJsonDocument(QJsonObject{{QStringLiteral("peers"), list}}).toJson());
}

} // namespace lumetra::lan
