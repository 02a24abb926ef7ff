/*
 * Carries one connection from attach() to finish(), whichever side opened it. Arriving bytes go
 * through readAll(), which hands whole JSON lines to handleLine() or, while a pairing is open, to
 * handlePairingLine(), and leaves raw bytes to readStream(). Pairing needs two answers, the local
 * user's through the worker's signal and the peer's as a line; checkPairing() goes on once both
 * are yes. Time-outs and refusals meet in finish(), which does its work once and hands the result
 * on as ended().
 */
#include "lan/LanSession.h"

#include "lan/LanProtocol.h"
#include "lan/LanWorker.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSslSocket>

namespace lumetra::lan {

namespace {
// A socket closing politely gets this long to hand over its last line before it is cut.
constexpr int kFlushGraceMs = 5000;
// 1 << 20 is 1048576 bytes, well above kMaxHeaderLineBytes (4096). A smaller buffer could fill up
// before readAll() sees either a newline or an overlong line.
constexpr qint64 kReadBufferBytes = qint64(1) << 20;
} // namespace

LanSession::LanSession(LanWorker& worker, QObject* parent)
    : QObject(parent)
    , worker_(worker) {
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this,
            [this] { finish(false, QStringLiteral("The other computer stopped answering."), Close::Abort); });
    pairingTimer_.setSingleShot(true);
    connect(&pairingTimer_, &QTimer::timeout, this,
            [this] { finish(false, QStringLiteral("The pairing was not answered in time."), Close::Abort); });
}

// Normally finish() has closed the pairing already. A session deleted without it must still leave
// the worker's count, or that peer's question would stay marked as open.
LanSession::~LanSession() {
    leavePairing();
}

void LanSession::attach(QSslSocket* socket) {
    socket_ = socket;
    socket_->setParent(this);
    // A bounded buffer lets TCP slow a sender down while the disk takes the bytes. Unbounded, a backlog
    // piles up and TLS copies and regrows it on every read, which slows the reader further.
    socket_->setReadBufferSize(kReadBufferBytes);
    connect(socket_, &QIODevice::readyRead, this, &LanSession::readAll);
    connect(socket_, &QIODevice::bytesWritten, this, [this] {
        touch();
        handleWritten();
    });
    connect(socket_, &QSslSocket::encryptedBytesWritten, this, [this] {
        touch();
        handleWritten();
    });
    connect(socket_, &QAbstractSocket::disconnected, this, [this] {
        if (!finished_) {
            handleClosed();
        }
    });
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A peer closing is seen as disconnected(); every other error ends the session here.
        if (!finished_ && error != QAbstractSocket::RemoteHostClosedError) {
            handleClosed();
        }
    });
    touch();
}

// No idle time runs during a pairing, since people may take longer to answer than a connection may
// stay silent; pairingTimer_ limits that wait.
void LanSession::touch() {
    if (!finished_ && !pairing_) {
        idle_.start(worker_.idleTimeoutMs());
    }
}

void LanSession::pauseIdle() {
    idle_.stop();
}

void LanSession::setRawMode(bool raw) {
    raw_ = raw;
}

void LanSession::sendLine(const QJsonObject& object) {
    if (finished_ || !socket_) {
        return;
    }
    // JSON escapes line breaks inside strings and the compact form adds none, so the appended
    // newline is the only one and the receiver can split on it.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    socket_->write(line);
}

void LanSession::refuse(const QString& messageToPeer, const QString& messageHere) {
    sendLine(QJsonObject{{QStringLiteral("error"), messageToPeer}});
    finish(false, messageHere, Close::Flush);
}

void LanSession::readAll() {
    // A handler may cause readyRead() again while a line is being processed; reading_ keeps that
    // nested call from taking bytes out of order.
    if (finished_ || reading_) {
        return;
    }
    reading_ = true;
    touch();
    // raw_ is looked at again after each line, so bytes that arrived together with a header go to
    // readStream() if handleLine() switched the mode.
    while (!finished_) {
        if (raw_) {
            if (socket_->bytesAvailable() > 0) {
                readStream();
            }
            break;
        }
        if (!socket_->canReadLine()) {
            if (socket_->bytesAvailable() >= kMaxHeaderLineBytes) {
                refuse(QStringLiteral("Message too long."),
                       QStringLiteral("The other computer sent a message that is too long."));
            }
            break;
        }
        // Asking for one byte more than allowed exposes an overlong line: 4096 bytes including the
        // newline pass, a longer line comes back as 4097 bytes and is refused.
        const QByteArray line = socket_->readLine(kMaxHeaderLineBytes + 1);
        if (line.size() > kMaxHeaderLineBytes || !line.endsWith('\n')) {
            refuse(QStringLiteral("Message too long."),
                   QStringLiteral("The other computer sent a message that is too long."));
            break;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            refuse(QStringLiteral("Message not understood."),
                   QStringLiteral("The other computer sent a message that is not understood."));
            break;
        }
        if (pairing_) {
            handlePairingLine(document.object());
        } else {
            handleLine(document.object());
        }
    }
    reading_ = false;
}

void LanSession::beginPairing() {
    pairing_ = true;
    local_ = Answer::Pending;
    remote_ = Answer::Pending;
    idle_.stop();
    pairingTimer_.start(worker_.pairingTimeoutMs());
    connect(&worker_, &LanWorker::pairingAnswered, this, &LanSession::localAnswer, Qt::UniqueConnection);
    worker_.askPairing(peerFingerprint_, peerProfile_);
}

void LanSession::localAnswer(const QString& fingerprint, bool accepted) {
    // The worker's signal reaches every session that is pairing, so answers for other peers are
    // ignored here, as is a second answer.
    if (!pairing_ || fingerprint != peerFingerprint_ || local_ != Answer::Pending) {
        return;
    }
    local_ = accepted ? Answer::Yes : Answer::No;
    sendLine(QJsonObject{{QStringLiteral("pairing"), accepted}});
    if (!accepted) {
        finish(false, QStringLiteral("The pairing was refused."), Close::Flush);
        return;
    }
    checkPairing();
}

void LanSession::handlePairingLine(const QJsonObject& object) {
    const QJsonValue answer = object.value(QStringLiteral("pairing"));
    if (!answer.isBool() || remote_ != Answer::Pending) {
        refuse(QStringLiteral("Message not understood."),
               QStringLiteral("The other computer broke the pairing off."));
        return;
    }
    remote_ = answer.toBool() ? Answer::Yes : Answer::No;
    if (remote_ == Answer::No) {
        finish(false, QStringLiteral("The other user refused the pairing."), Close::Abort);
        return;
    }
    checkPairing();
}

void LanSession::checkPairing() {
    if (local_ != Answer::Yes || remote_ != Answer::Yes) {
        return;
    }
    // pairing_ must be false before touch(), which otherwise would not start the idle time again.
    leavePairing();
    worker_.rememberPeer(peerFingerprint_, peerProfile_);
    touch();
    pairingDone();
}

void LanSession::leavePairing() {
    if (!pairing_) {
        return;
    }
    pairing_ = false;
    pairingTimer_.stop();
    disconnect(&worker_, &LanWorker::pairingAnswered, this, &LanSession::localAnswer);
    worker_.pairingClosed(peerFingerprint_);
}

void LanSession::finish(bool ok, const QString& message, Close close) {
    if (finished_) {
        return;
    }
    finished_ = true;
    leavePairing();
    idle_.stop();
    if (socket_) {
        socket_->disconnect(this);
        if (close == Close::Flush && socket_->state() == QAbstractSocket::ConnectedState) {
            // The socket outlives the session until its last line is out.
            QSslSocket* socket = socket_;
            // Cleared here and given to the worker, since the session deletes its children when it
            // goes. The time-out has the socket as its context, so it lapses if the socket is
            // deleted earlier.
            socket_ = nullptr;
            socket->setParent(&worker_);
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(kFlushGraceMs, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            socket->disconnectFromHost();
        } else {
            socket_->abort();
        }
    }
    // Leftovers are dropped before ended() is emitted. Deletion waits for the event loop because
    // callers such as readAll() still use members after this returns.
    dropPartial();
    Q_EMIT ended(ok, message);
    deleteLater();
}

} // namespace lumetra::lan
