#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace lumetra::lan {

// The UDP port copies announce themselves on. Fixed so that copies find each other without setup;
// below 32768 so that it never collides with the kernel's ephemeral ports. Tests pass their own.
inline constexpr quint16 kDiscoveryPort = 27183;

// Limits of what a peer may send before it is dropped or refused.
inline constexpr int kMaxDatagramBytes = 1024;
inline constexpr int kMaxPeers = 64;
inline constexpr int kMaxHeaderLineBytes = 4096;
inline constexpr qint64 kMaxPhotoBytes = qint64(256) << 20;
inline constexpr qint64 kMaxPackageBytes = qint64(4) << 30;
inline constexpr int kIdleTimeoutMs = 30000;
inline constexpr int kAnnounceIntervalMs = 30000;

// The texts copies know each other by.
inline const QString kManagerText = QStringLiteral("Pictoria");
// The longest profile text an announcement carries, in UTF-16 units. Even if every unit had to be
// escaped in JSON (six bytes each) an announcement stays within kMaxDatagramBytes.
inline constexpr int kMaxProfileChars = 128;

// One announcement: a UTF-8 JSON object of at most kMaxDatagramBytes.
// {"v":1,"manager":…,"profile":…,"port":…,"fp":…,"reply":…} and, on close, "bye":true.
struct Announcement {
    QString manager;     // must equal kManagerText for the sender to count
    QString profile;     // the sender's profile text ("PictoriaApp1:Ann 42")
    quint16 port = 0;    // the sender's TLS stream port
    QString fingerprint; // SHA-256 of the sender's certificate, 64 lower-case hex digits
    bool reply = false;  // an answer to an announcement: not answered again
    bool bye = false;    // the sender is closing
};

// A profile text longer than kMaxProfileChars is cut there. Empty when the result would still be over
// kMaxDatagramBytes (only an overlong manager text or fingerprint can do that): nothing is sent then.
QByteArray encodeAnnouncement(const Announcement& announcement);
// Nothing for a datagram that is too long, not a JSON object, of another version, or whose fields are
// missing, of the wrong type or out of range (port 0, a fingerprint that is not 64 hex digits, a profile
// text over kMaxProfileChars). The fingerprint comes back in lower case. "bye" may be left out.
std::optional<Announcement> decodeAnnouncement(const QByteArray& datagram);

// The pairing code both screens show on first contact: six decimal digits from SHA-256 over both
// fingerprints in sorted order, so that both sides compute the same code.
QString pairingCode(const QString& fingerprintA, const QString& fingerprintB);

// What the connecting side sends to prove it knows the LAN password without sending it:
// HMAC-SHA256 keyed with the password over client fingerprint, server fingerprint and the server's
// nonce, as lower-case hex.
QByteArray passwordProof(const QString& password, const QString& clientFingerprint,
                         const QString& serverFingerprint, const QByteArray& nonce);
// Constant-time comparison of two proofs.
bool proofsMatch(const QByteArray& a, const QByteArray& b);

// Refuses a peer after too many wrong passwords: at most `maxFailures` within `window` per key (the
// peer's fingerprint). The clock is injectable for tests.
class FailureLimiter {
public:
    using Clock = std::function<QDateTime()>;
    explicit FailureLimiter(int maxFailures = 5, qint64 windowMs = 10 * 60 * 1000, Clock clock = {});
    bool refused(const QString& key) const;
    void recordFailure(const QString& key);
    void recordSuccess(const QString& key);

private:
    QList<QDateTime> recent(const QString& key) const;

    int maxFailures_;
    qint64 windowMs_;
    Clock clock_;
    QHash<QString, QList<QDateTime>> failures_;
};

// SHA-256 of a certificate in DER form, as 64 lower-case hex digits.
QString certificateFingerprint(const QByteArray& der);

} // namespace lumetra::lan
