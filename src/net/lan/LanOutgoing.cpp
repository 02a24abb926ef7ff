/*
 * Drives the sending side as a state machine: each JSON line from the peer is accepted only in the
 * state that expects it, and its handler sends the next message and moves state_ on. start() opens
 * the TLS connection, verifyPeer() ties it to the announced fingerprint, then hello, proof,
 * optional pairing and header follow in that order. Once the header is accepted, pump() is called
 * again each time the socket has written something, until size_ bytes are handed over. Failures
 * end the session through finish() or refuse(), so handlers return right after calling them.
 */
#include "lan/LanOutgoing.h"

#include "lan/LanProtocol.h"

#include <QDir>
#include <QSslSocket>

namespace lumetra::lan {

namespace {

// Pieces handed to TLS at a time, and how much may wait in the socket before the next one: enough to
// keep the connection busy, little enough to stay in the caches and let Cancel act at once.
constexpr qint64 kChunkBytes = qint64(1) << 20;
constexpr qint64 kHighWaterBytes = qint64(4) << 20;
// Progress goes to the window at most once per this many bytes.
constexpr qint64 kProgressStepBytes = qint64(1) << 20;

// The returned text goes out as "kind" in the header, so changing it changes the protocol. Check
// leaves the switch and shares the final return.
const char* kindName(OutgoingStream::Kind kind) {
    switch (kind) {
    case OutgoingStream::Kind::Photo:
        return "photo";
    case OutgoingStream::Kind::Package:
        return "package";
    case OutgoingStream::Kind::Check:
        break;
    }
    return "check";
}

} // namespace

// The announced fingerprint stays the reference for the whole session, while the announced profile
// is only a first name for messages: handleHello() replaces it with the one the peer states.
LanOutgoing::LanOutgoing(LanWorker& worker, quint64 id, DiscoveredPeer peer, OutgoingStream stream,
                         QObject* parent)
    : LanSession(worker, parent)
    , id_(id)
    , peer_(std::move(peer))
    , stream_(std::move(stream)) {
    peerFingerprint_ = peer_.fingerprint;
    peerProfile_ = peer_.profile;
}

QString LanOutgoing::shownPeer() const {
    return QStringLiteral("\"%1\"").arg(peerProfile_);
}

// Whatever can fail locally is settled before a socket exists: a changed identity or an unreadable
// file ends the session without contacting the peer.
void LanOutgoing::start() {
    if (worker_.paired().identityChanged(peer_.profile, peer_.fingerprint)) {
        finish(false,
               QStringLiteral("The identity of %1 changed: nothing is sent to it until it is paired again.")
                   .arg(shownPeer()),
               Close::Abort);
        return;
    }
    switch (stream_.kind) {
    case OutgoingStream::Kind::Check:
        // With size 0 a check passes through the same states as a transfer; pump() then finds
        // nothing to send and goes straight to waiting for the OK.
        size_ = 0;
        break;
    case OutgoingStream::Kind::Photo:
        size_ = stream_.photo.size();
        break;
    case OutgoingStream::Kind::Package:
        file_.setFileName(stream_.path);
        if (!file_.open(QIODevice::ReadOnly)) {
            finish(false,
                   QStringLiteral("Cannot read \"%1\": %2.")
                       .arg(QDir::toNativeSeparators(stream_.path), file_.errorString()),
                   Close::Abort);
            return;
        }
        // The size is fixed here and announced in the header. If the file grows later, the extra
        // bytes are not sent; if it shrinks, the short read in pump() ends the transfer.
        size_ = file_.size();
        break;
    }
    auto* socket = new QSslSocket(this);
    socket->setSslConfiguration(worker_.tlsConfiguration(false));
    attach(socket);
    // Qt drops the handshake unless its errors are ignored in this handler. Only errors that
    // expectedErrors() approves are let through; the peer's identity is then decided in
    // verifyPeer().
    connect(socket, &QSslSocket::sslErrors, this, [socket](const QList<QSslError>& errors) {
        if (LanWorker::expectedErrors(errors)) {
            socket->ignoreSslErrors();
        }
    });
    connect(socket, &QSslSocket::encrypted, this, &LanOutgoing::verifyPeer);
    socket->connectToHostEncrypted(peer_.address.toString(), peer_.port);
}

void LanOutgoing::verifyPeer() {
    const QSslCertificate certificate = socket_->peerCertificate();
    // A missing certificate fails like a wrong one. The comparison is case-sensitive, so the
    // announced fingerprint must be in the lower-case hex that certificateFingerprint() produces.
    if (certificate.isNull() || certificateFingerprint(certificate.toDer()) != peer_.fingerprint) {
        finish(false,
               QStringLiteral("The computer at %1 is not %2: its certificate is not the one announced.")
                   .arg(peer_.address.toString(), shownPeer()),
               Close::Abort);
        return;
    }
    state_ = State::Hello;
    touch();
}

// Returns true when the line was an error and the session is finished. The mere presence of
// "error" counts, even if its value is not a string; the peer's text is cut to 200 characters
// before it is shown.
bool LanOutgoing::peerError(const QJsonObject& object) {
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isUndefined()) {
        return false;
    }
    finish(false, QStringLiteral("%1 refused: %2").arg(shownPeer(), error.toString().left(200)),
           Close::Abort);
    return true;
}

void LanOutgoing::handleLine(const QJsonObject& object) {
    // Tested before the state, because the peer may refuse at any step.
    if (peerError(object)) {
        return;
    }
    switch (state_) {
    case State::Hello:
        handleHello(object);
        return;
    case State::Auth:
        handleAuth(object);
        return;
    case State::Accept:
        // toBool() gives false for a missing or non-boolean value, so anything but a literal true
        // falls through to the refusal below. The "ok" test further down works the same way.
        if (object.value(QStringLiteral("accept")).toBool()) {
            state_ = State::Streaming;
            pump();
            return;
        }
        break;
    case State::Ok:
        if (object.value(QStringLiteral("ok")).toBool()) {
            finish(true, isCheck() ? QStringLiteral("Connected to %1.").arg(shownPeer())
                                   : QStringLiteral("Sent to %1.").arg(shownPeer()));
            return;
        }
        break;
    // No line is expected before the hello phase or while bytes are still being sent, so even a
    // well-formed one is refused here.
    case State::Connecting:
    case State::Streaming:
        break;
    }
    refuse(QStringLiteral("Message not understood."),
           QStringLiteral("%1 answered with a message that is not understood.").arg(shownPeer()));
}

void LanOutgoing::handleHello(const QJsonObject& object) {
    const QJsonValue version = object.value(QStringLiteral("v"));
    const QString nonce = object.value(QStringLiteral("nonce")).toString();
    const QJsonValue profile = object.value(QStringLiteral("profile"));
    // Missing fields fail here too: an absent version reads as 0 and an absent nonce as an empty
    // string, below the minimum of 16 characters.
    if (version.toInt() != 1 || nonce.size() < 16 || nonce.size() > 128 || !profile.isString()) {
        finish(false, QStringLiteral("%1 does not speak this program's protocol.").arg(shownPeer()),
               Close::Abort);
        return;
    }
    // start() checked the announced profile, but the peer may state a different one here, so the
    // stated name is checked against the same fingerprint before it is adopted and before the
    // proof is sent.
    if (worker_.paired().identityChanged(profile.toString(), peer_.fingerprint)) {
        finish(
            false,
            QStringLiteral("The identity of \"%1\" changed: nothing is sent to it until it is paired again.")
                .arg(profile.toString()),
            Close::Abort);
        return;
    }
    peerProfile_ = profile.toString();
    // The client's fingerprint comes first and the server's second; both ends must keep this order
    // or the proofs differ. The nonce ties the proof to this connection.
    const QByteArray proof = passwordProof(worker_.password(), worker_.identity().fingerprint,
                                           peer_.fingerprint, nonce.toLatin1());
    sendLine(QJsonObject{{QStringLiteral("profile"), worker_.profile()},
                         {QStringLiteral("proof"), QString::fromLatin1(proof)},
                         {QStringLiteral("paired"), worker_.paired().isPaired(peer_.fingerprint)}});
    state_ = State::Auth;
}

void LanOutgoing::handleAuth(const QJsonObject& object) {
    const QJsonValue pair = object.value(QStringLiteral("pair"));
    // "pair" must really be a boolean: otherwise a missing field would read as false and count as
    // "no pairing needed".
    if (!object.value(QStringLiteral("auth")).toBool() || !pair.isBool()) {
        refuse(QStringLiteral("Message not understood."),
               QStringLiteral("%1 answered with a message that is not understood.").arg(shownPeer()));
        return;
    }
    if (pair.toBool()) {
        // state_ stays Auth while pairing runs; pairingDone() then continues with the header.
        beginPairing();
        return;
    }
    // The peer wants no pairing, but its word is not enough: this side must hold the pairing as
    // well.
    if (!worker_.paired().isPaired(peer_.fingerprint)) {
        refuse(QStringLiteral("Not paired."), QStringLiteral("%1 is not paired.").arg(shownPeer()));
        return;
    }
    sendHeader();
}

void LanOutgoing::pairingDone() {
    sendHeader();
}

// Reached directly from handleAuth() or after pairing. JSON numbers are doubles, so the size is
// exact up to 2^53 bytes.
void LanOutgoing::sendHeader() {
    sendLine(QJsonObject{{QStringLiteral("kind"), QLatin1String(kindName(stream_.kind))},
                         {QStringLiteral("description"), stream_.description},
                         {QStringLiteral("size"), double(size_)}});
    state_ = State::Accept;
}

void LanOutgoing::handleWritten() {
    // Greeting and header writes are reported here too; they must not start the stream before the
    // peer has accepted it.
    if (state_ == State::Streaming) {
        pump();
    }
}

void LanOutgoing::pump() {
    // Both plain bytes and bytes already encrypted count as waiting. The limit is tested before
    // each piece, so the backlog can pass 4 MiB by nearly one piece. A 2.5 MiB stream goes out as
    // pieces of 1, 1 and 0.5 MiB.
    while (!isFinished() && sent_ < size_ &&
           socket_->bytesToWrite() + socket_->encryptedBytesToWrite() < kHighWaterBytes) {
        const qint64 piece = std::min(kChunkBytes, size_ - sent_);
        if (stream_.kind == OutgoingStream::Kind::Photo) {
            socket_->write(stream_.photo.constData() + sent_, piece);
        } else {
            chunk_.resize(piece);
            // A short read counts as failure, since the peer was promised exactly size_ bytes.
            // Without a file error, the only explanation left is that the file shrank.
            if (file_.read(chunk_.data(), piece) != piece) {
                finish(false,
                       QStringLiteral("Cannot read \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(stream_.path),
                                file_.error() == QFileDevice::NoError
                                    ? QStringLiteral("the file became shorter")
                                    : file_.errorString()),
                       Close::Abort);
                return;
            }
            socket_->write(chunk_.constData(), piece);
        }
        sent_ += piece;
    }
    if (isFinished()) {
        return;
    }
    // One call may queue several pieces but reports once, with the latest total. The end is
    // reported even if less than a step was added, so the progress reaches size_.
    if (!isCheck() && (sent_ == size_ || sent_ - reported_ >= kProgressStepBytes)) {
        reported_ = sent_;
        worker_.reportProgress(id_, sent_, size_);
    }
    // Leaving Streaming stops later write notifications from calling pump() again. Success still
    // waits for the peer's answer.
    if (sent_ == size_) {
        state_ = State::Ok;
    }
}

// The state tells which message fits: no connection yet, a broken transfer, or a peer that hung up
// during the handshake. Even with all bytes sent, a close before the OK is a failure.
void LanOutgoing::handleClosed() {
    const QString reason = socket_ ? socket_->errorString() : QString();
    switch (state_) {
    case State::Connecting:
        finish(false, QStringLiteral("Cannot connect to %1: %2").arg(shownPeer(), reason), Close::Abort);
        return;
    case State::Streaming:
    case State::Ok:
        finish(false, QStringLiteral("The transfer to %1 broke off: %2").arg(shownPeer(), reason),
               Close::Abort);
        return;
    default:
        finish(false, QStringLiteral("%1 closed the connection.").arg(shownPeer()), Close::Abort);
        return;
    }
}

} // namespace lumetra::lan
