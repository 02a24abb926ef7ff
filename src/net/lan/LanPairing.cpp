/*
 * Holds the pairing and password primitives both ends must compute identically, plus the limiter
 * for failed attempts. Certificates are reduced to SHA-256 fingerprints; two of these give the
 * code shown for pairing, and with the password and a nonce they give the proof. Any change to
 * input order, separators or encoding makes the two ends disagree.
 */
#include "lan/LanProtocol.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace lumetra::lan {

namespace {

std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256(const QByteArray& bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()),
           digest.data());
    return digest;
}

// Keys the limiter forgets once their failures are older than the window; swept now and then so that
// a flood of made-up fingerprints cannot grow the table without bound.
constexpr qsizetype kSweepAbove = 1024;

} // namespace

// Lower-casing and sorting give both computers the same code, whichever fingerprint each passes
// first. The first eight digest bytes form a big-endian number whose last six decimal digits are
// kept, padded with zeros: a remainder of 42 becomes "000042".
QString pairingCode(const QString& fingerprintA, const QString& fingerprintB) {
    QString first = fingerprintA.toLower();
    QString second = fingerprintB.toLower();
    if (second < first) {
        std::swap(first, second);
    }
    const auto digest = sha256(QString(first + second).toUtf8());
    quint64 number = 0;
    for (int i = 0; i < 8; ++i) {
        number = (number << 8) | digest[static_cast<size_t>(i)];
    }
    return QStringLiteral("%1").arg(number % 1000000, 6, 10, QLatin1Char('0'));
}

// Returns 64 hex characters, or an empty array if HMAC fails; proofsMatch() never accepts an empty
// proof.
QByteArray passwordProof(const QString& password, const QString& clientFingerprint,
                         const QString& serverFingerprint, const QByteArray& nonce) {
    const QByteArray key = password.toUtf8();
    // Fingerprints are fixed-length hex, but the separators keep the message unambiguous whatever a
    // peer puts there.
    const QByteArray message =
        clientFingerprint.toLatin1() + '\n' + serverFingerprint.toLatin1() + '\n' + nonce;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.constData()), static_cast<size_t>(message.size()),
             mac, &length) == nullptr) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(mac), static_cast<qsizetype>(length)).toHex();
}

bool proofsMatch(const QByteArray& a, const QByteArray& b) {
    if (a.isEmpty() || a.size() != b.size()) {
        return false;
    }
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
    // reveal how much of a proof was right.
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// The clock can be supplied by the caller; an empty one falls back to the current UTC time.
FailureLimiter::FailureLimiter(int maxFailures, qint64 windowMs, Clock clock)
    : maxFailures_(maxFailures)
    , windowMs_(windowMs)
    , clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

// Only failures strictly newer than the window count: with a window of 60000 ms, one exactly 60000
// ms old is dropped. An unknown key gives an empty list.
QList<QDateTime> FailureLimiter::recent(const QString& key) const {
    const QDateTime since = clock_().addMSecs(-windowMs_);
    QList<QDateTime> kept;
    for (const QDateTime& when : failures_.value(key)) {
        if (when > since) {
            kept.append(when);
        }
    }
    return kept;
}

// With a maximum of 5, the fifth recent failure starts the refusal, which ends by itself as
// failures age out.
bool FailureLimiter::refused(const QString& key) const {
    return recent(key).size() >= maxFailures_;
}

void FailureLimiter::recordFailure(const QString& key) {
    if (failures_.size() > kSweepAbove) {
        for (auto it = failures_.begin(); it != failures_.end();) {
            // erase() returns the next valid iterator, so the loop advances by hand. Keys with a
            // recent failure survive the sweep.
            it = recent(it.key()).isEmpty() ? failures_.erase(it) : std::next(it);
        }
    }
    // Storing the filtered list back also sheds this key's expired entries.
    QList<QDateTime> kept = recent(key);
    kept.append(clock_());
    failures_.insert(key, kept);
}

void FailureLimiter::recordSuccess(const QString& key) {
    failures_.remove(key);
}

QString certificateFingerprint(const QByteArray& der) {
    const auto digest = sha256(der);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(digest.size()))
            .toHex());
}

} // namespace lumetra::lan
