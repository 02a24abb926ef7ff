/*
 * Turns an Announcement into one compact JSON datagram and back. Encoding shortens a long profile
 * and returns an empty array when the result is still too big, which the caller has to take as
 * nothing to send. Decoding checks length, syntax, version, types and ranges before it fills the
 * struct, so a caller gets a complete announcement or nullopt. The manager text is only checked to
 * be a string; LanDiscovery compares its value.
 */
#include "lan/LanProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace lumetra::lan {

namespace {

constexpr int kVersion = 1;

// Cut without splitting a surrogate pair, so the text stays valid UTF-16 and encodes to valid UTF-8.
QString cutProfile(const QString& profile) {
    if (profile.size() <= kMaxProfileChars) {
        return profile;
    }
    int end = kMaxProfileChars;
    // If the last unit kept is a high surrogate, its low half lies beyond the cut. Stepping back
    // drops the whole character, and the text ends one unit short of the limit.
    if (profile.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return profile.left(end);
}

bool isFingerprint(const QString& text) {
    // A SHA-256 is 32 bytes, thus 64 hex digits.
    if (text.size() != 64) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

// A JSON number that is a whole number within [low, high]; anything else (text, 1.5, 1e99) is not.
std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 low, qint64 high) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    // The bounds are checked before the cast below, because converting a double outside the range
    // of qint64 is undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(low) || d > double(high)) {
        return std::nullopt;
    }
    return qint64(d);
}

} // namespace

QByteArray encodeAnnouncement(const Announcement& announcement) {
    QJsonObject object{
        {QStringLiteral("v"), kVersion},
        {QStringLiteral("manager"), announcement.manager},
        {QStringLiteral("profile"), cutProfile(announcement.profile)},
        {QStringLiteral("port"), int(announcement.port)},
        {QStringLiteral("fp"), announcement.fingerprint},
        {QStringLiteral("reply"), announcement.reply},
    };
    if (announcement.bye) {
        object.insert(QStringLiteral("bye"), true);
    }
    // The limit counts encoded bytes, while cutProfile() counts UTF-16 units, so a profile of
    // permitted length can still make the datagram too big.
    QByteArray datagram = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (datagram.size() > kMaxDatagramBytes) {
        return {};
    }
    return datagram;
}

std::optional<Announcement> decodeAnnouncement(const QByteArray& datagram) {
    if (datagram.isEmpty() || datagram.size() > kMaxDatagramBytes) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(datagram, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();

    // An empty optional compares unequal to kVersion, so a missing or malformed version is refused
    // like a different one.
    if (wholeNumber(object.value(QStringLiteral("v")), kVersion, kVersion) != kVersion) {
        return std::nullopt;
    }
    const QJsonValue manager = object.value(QStringLiteral("manager"));
    const QJsonValue profile = object.value(QStringLiteral("profile"));
    const QJsonValue fingerprint = object.value(QStringLiteral("fp"));
    const QJsonValue reply = object.value(QStringLiteral("reply"));
    const QJsonValue bye = object.value(QStringLiteral("bye"));
    const std::optional<qint64> port = wholeNumber(object.value(QStringLiteral("port")), 1, 65535);
    if (!manager.isString() || !profile.isString() || !fingerprint.isString() || !reply.isBool() || !port ||
        !(bye.isUndefined() || bye.isBool())) {
        return std::nullopt;
    }
    // A longer profile is refused, not cut: encodeAnnouncement() does not send one.
    if (profile.toString().size() > kMaxProfileChars || !isFingerprint(fingerprint.toString())) {
        return std::nullopt;
    }

    Announcement announcement;
    announcement.manager = manager.toString();
    announcement.profile = profile.toString();
    announcement.port = quint16(*port);
    // LanDiscovery lowers its own fingerprint as well, so plain string comparison recognises this
    // copy's own datagrams and known peers.
    announcement.fingerprint = fingerprint.toString().toLower();
    announcement.reply = reply.toBool();
    announcement.bye = bye.toBool(false);
    return announcement;
}

} // namespace lumetra::lan
