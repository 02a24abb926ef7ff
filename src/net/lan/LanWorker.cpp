/*
 * Owns the listeners, the discovery and the sessions and turns what they report into signals.
 * start() loads the identity, opens the paired peers, listens, and only then announces, because
 * the announcement carries the port listen() obtained. Incoming connections become sessions in
 * acceptConnections(), sends become sessions in send(), and a session leaves its container when it
 * reports ended(). Calls that arrive while the identity is loading are queued and replayed in
 * order. peers_, fingerprint_ and port_ are read from other threads, so they are written under
 * snapshotMutex_.
 */
#include "lan/LanWorker.h"

#include "app/IoError.h"
#include "lan/LanAddresses.h"
#include "lan/LanIncoming.h"
#include "lan/LanOutgoing.h"

#include <QDir>
#include <QMutexLocker>
#include <QSslServer>
#include <QSslSocket>

namespace lumetra::lan {

namespace {

// More incoming connections than this at once are cut at once: nobody sends that many in parallel.
constexpr int kMaxIncoming = 16;
constexpr int kHandshakeTimeoutMs = 10000;

const QString kCertificateFile = QStringLiteral("LanIdentity.pem");
const QString kPairedPeersFile = QStringLiteral("LanPairedPeers.json");

} // namespace

LanWorker::LanWorker(TlsLanService::Config config)
    : config_(std::move(config))
    , password_(config_.password)
    , receiveFolder_(config_.receiveFolder) {}

// Sessions are children of this object and would otherwise be deleted only after its members are
// gone, though a session in a pairing still calls back into them.
LanWorker::~LanWorker() {
    closeEverything();
}

// True means the call was queued and the caller must return at once. Queued calls capture their
// arguments by value, as references would not last until the replay.
bool LanWorker::deferWhileStarting(std::function<void()> call) {
    // Reading the key from the keyring waits in a local event loop, where later calls may arrive.
    if (!starting_) {
        return false;
    }
    deferred_.append(std::move(call));
    return true;
}

// One unexpected error rejects the whole list: self-signed plus host name mismatch gives true, the
// same two plus an expired certificate give false.
bool LanWorker::expectedErrors(const QList<QSslError>& errors) {
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::HostNameMismatch:
            continue;
        default:
            return false;
        }
    }
    return true;
}

QSslConfiguration LanWorker::tlsConfiguration(bool server) const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity_.certificate);
    configuration.setPrivateKey(identity_.privateKey);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // No authority vouches for a copy: the fingerprint does. The system's authorities stay out.
    configuration.setCaCertificates({});
    // QueryPeer makes the server ask for the client's certificate, from which its fingerprint
    // comes; VerifyPeer makes the client side stop on TLS errors unless they are ignored
    // explicitly.
    configuration.setPeerVerifyMode(server ? QSslSocket::QueryPeer : QSslSocket::VerifyPeer);
    return configuration;
}

void LanWorker::start(const QString& profile) {
    if (deferWhileStarting([this, profile] { start(profile); })) {
        return;
    }
    profile_ = profile.left(kMaxProfileChars); // as the announcement carries it
    if (started_) {
        discovery_->setProfile(profile);
        return;
    }
    starting_ = true;
    try {
        QDir().mkpath(config_.dataFolder);
        if (!config_.secrets) {
            throw IoError(QStringLiteral("No secret store for the LAN identity."));
        }
        identity_ =
            loadOrCreateIdentity(*config_.secrets, QDir(config_.dataFolder).filePath(kCertificateFile));
    } catch (const IoError& error) {
        // Cleared before the replay, or each call would just queue itself again. started_ is still
        // false, so a queued send() gets its answer at once.
        starting_ = false;
        Q_EMIT failed(error.message());
        for (const auto& call : std::exchange(deferred_, {})) {
            call(); // each is answered as refused
        }
        return;
    }
    starting_ = false;
    // Needed before listening and discovery, since rememberPeer() and updatePeers() use paired_
    // without a check.
    paired_ = std::make_unique<PairedPeers>(QDir(config_.dataFolder).filePath(kPairedPeersFile));
    paired_->load();
    {
        // The lock ends with this block: listen() takes the same mutex, which is not recursive,
        // and would deadlock.
        QMutexLocker lock(&snapshotMutex_);
        fingerprint_ = identity_.fingerprint;
    }
    started_ = true;
    listen();

    LanDiscovery::Config discovery;
    discovery.udpPort = config_.udpPort;
    discovery.profile = profile_;
    discovery.fingerprint = identity_.fingerprint;
    discovery.streamPort = port_;
    discovery.announceIntervalMs = config_.announceIntervalMs;
    discovery.targets = config_.discoveryTargets;
    discovery.subnets = config_.discoverySubnets;
    discovery_ = new LanDiscovery(discovery, this);
    connect(discovery_, &LanDiscovery::peersChanged, this, &LanWorker::updatePeers);
    QString error;
    if (!discovery_->start(&error)) {
        Q_EMIT failed(error);
    }
    // Replayed last, when started_ is set and discovery_ exists. Taking the list out first keeps
    // the loop off a container that a call might append to.
    const auto calls = std::exchange(deferred_, {});
    for (const auto& call : calls) {
        call();
    }
}

bool LanWorker::listen() {
    const QList<QHostAddress> addresses =
        config_.listenAddresses.isEmpty() ? lanListenAddresses() : config_.listenAddresses;
    // With port 0 the system picks one for the first address that opens, say 40001, and the later
    // addresses must then open on 40001 too; one that cannot is reported and skipped.
    quint16 port = config_.streamPort;
    for (const QHostAddress& address : addresses) {
        if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4 ||
            address == QHostAddress::AnyIPv6) {
            continue; // every interface is never ours to open
        }
        auto* server = new QSslServer(this);
        server->setSslConfiguration(tlsConfiguration(true));
        server->setHandshakeTimeout(kHandshakeTimeoutMs);
        if (!server->listen(address, port)) {
            Q_EMIT failed(
                QStringLiteral("Cannot listen on %1: %2").arg(address.toString(), server->errorString()));
            delete server;
            continue;
        }
        port = server->serverPort(); // every address on the one port that is announced
        connect(server, &QSslServer::sslErrors, this, [](QSslSocket* socket, const QList<QSslError>& errors) {
            if (expectedErrors(errors)) {
                socket->ignoreSslErrors();
            }
        });
        connect(server, &QTcpServer::pendingConnectionAvailable, this,
                [this, server] { acceptConnections(server); });
        servers_.append(server);
    }
    QMutexLocker lock(&snapshotMutex_);
    port_ = servers_.isEmpty() ? 0 : port;
    if (servers_.isEmpty()) {
        // Released before the signal, as a directly connected receiver may ask for a snapshot and
        // would block on the mutex.
        lock.unlock();
        Q_EMIT failed(QStringLiteral("No local network address to receive on."));
        return false;
    }
    return true;
}

void LanWorker::acceptConnections(QSslServer* server) {
    while (server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
        if (!socket) {
            continue;
        }
        if (incoming_.size() >= kMaxIncoming) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* session = new LanIncoming(*this, socket, this);
        incoming_.append(session);
        connect(session, &LanSession::ended, this, [this, session](bool, const QString& message) {
            incoming_.removeOne(session);
            if (!message.isEmpty()) {
                // Only failures carry a message here: the received stream itself was reported.
                Q_EMIT failed(message);
            }
        });
        session->start();
    }
}

void LanWorker::stop() {
    if (deferWhileStarting([this] { stop(); })) {
        return;
    }
    closeEverything();
    Q_EMIT peersChanged();
}

void LanWorker::closeEverything() {
    if (discovery_) {
        // The goodbye has to go out while the discovery still exists. Listeners go next, so no
        // connection is accepted while the sessions are being ended.
        discovery_->goodbye();
        delete discovery_;
        discovery_ = nullptr;
    }
    qDeleteAll(servers_);
    servers_.clear();
    // abort() emits ended() at once, and its handler removes the session from outgoing_; values()
    // gives a copy that this does not disturb.
    for (LanOutgoing* session : outgoing_.values()) {
        session->abort(QStringLiteral("The LAN service stopped."));
    }
    // The list is emptied beforehand for the same reason, and the empty message keeps the handler
    // from emitting failed().
    for (LanIncoming* session : std::exchange(incoming_, {})) {
        session->abort(QString());
    }
    started_ = false;
    QMutexLocker lock(&snapshotMutex_);
    peers_.clear();
    port_ = 0;
}

void LanWorker::findPeers() {
    if (deferWhileStarting([this] { findPeers(); })) {
        return;
    }
    if (discovery_) {
        discovery_->announce();
    }
}

void LanWorker::setPassword(const QString& password) {
    if (deferWhileStarting([this, password] { setPassword(password); })) {
        return;
    }
    password_ = password;
}

void LanWorker::setReceiveFolder(const QString& folder) {
    if (deferWhileStarting([this, folder] { setReceiveFolder(folder); })) {
        return;
    }
    receiveFolder_ = folder;
}

QString LanWorker::receiveFolder() const {
    return receiveFolder_.isEmpty() ? config_.dataFolder : receiveFolder_;
}

// Looks in the discovery's current list, not in the snapshot, so a send uses the address and port
// known at this moment.
std::optional<DiscoveredPeer> LanWorker::discovered(const QString& fingerprint) const {
    if (discovery_) {
        for (const DiscoveredPeer& peer : discovery_->peers()) {
            if (peer.fingerprint == fingerprint) {
                return peer;
            }
        }
    }
    return std::nullopt;
}

void LanWorker::send(quint64 id, const QString& fingerprint, const OutgoingStream& stream) {
    if (deferWhileStarting([this, id, fingerprint, stream] { send(id, fingerprint, stream); })) {
        return;
    }
    // Captures stream by reference, which holds only because it is used before send() returns. The
    // handler of ended() runs later and asks session->isCheck() instead.
    const auto answer = [this, id, fingerprint, &stream](bool ok, const QString& message) {
        if (stream.kind == OutgoingStream::Kind::Check) {
            Q_EMIT peerChecked(fingerprint, ok, message);
        } else {
            Q_EMIT sendFinished(id, ok, message);
        }
    };
    if (!started_) {
        answer(false, QStringLiteral("The LAN service is not running."));
        return;
    }
    const std::optional<DiscoveredPeer> peer = discovered(fingerprint);
    if (!peer) {
        answer(false, QStringLiteral("That computer is no longer on the network."));
        return;
    }
    auto* session = new LanOutgoing(*this, id, *peer, stream, this);
    // Entered before session->start(), so that an immediate end finds the entry to remove. The id
    // must not be in use already: insert() would replace the session stored under it.
    outgoing_.insert(id, session);
    connect(session, &LanSession::ended, this,
            [this, session, id, fingerprint](bool ok, const QString& message) {
                outgoing_.remove(id);
                if (session->isCheck()) {
                    Q_EMIT peerChecked(fingerprint, ok, message);
                } else {
                    Q_EMIT sendFinished(id, ok, message);
                }
            });
    session->start();
}

void LanWorker::cancelSend(quint64 id) {
    if (deferWhileStarting([this, id] { cancelSend(id); })) {
        return;
    }
    if (LanOutgoing* session = outgoing_.value(id)) {
        session->abort(QStringLiteral("Cancelled."));
    }
}

void LanWorker::askPairing(const QString& fingerprint, const QString& profile) {
    int& waiting = asking_[fingerprint];
    // Only the first of several sessions waiting on one peer asks: the count goes from 0 to 1 with
    // a question, from 1 to 2 without. It falls as they close, and at 0 pairingClosed() drops the
    // entry, so the next contact asks again.
    if (waiting++ == 0) {
        Q_EMIT pairingRequested(fingerprint, profile, pairingCode(identity_.fingerprint, fingerprint));
    }
}

void LanWorker::pairingClosed(const QString& fingerprint) {
    const auto it = asking_.find(fingerprint);
    if (it != asking_.end() && --it.value() <= 0) {
        asking_.erase(it);
    }
}

void LanWorker::answerPairing(const QString& fingerprint, bool accepted) {
    if (deferWhileStarting([this, fingerprint, accepted] { answerPairing(fingerprint, accepted); })) {
        return;
    }
    // Removed before the signal, which can close sessions at once; their pairingClosed() then
    // finds no entry and does nothing.
    asking_.remove(fingerprint);
    Q_EMIT pairingAnswered(fingerprint, accepted);
}

void LanWorker::rememberPeer(const QString& fingerprint, const QString& profile) {
    try {
        paired_->add(fingerprint, profile);
    } catch (const IoError& error) {
        Q_EMIT failed(QStringLiteral("The pairing holds for this run only: %1").arg(error.message()));
    }
    updatePeers();
}

void LanWorker::updatePeers() {
    QList<LanPeer> peers;
    if (discovery_) {
        for (const DiscoveredPeer& found : discovery_->peers()) {
            LanPeer peer;
            peer.profile = found.profile;
            peer.fingerprint = found.fingerprint;
            peer.address = found.address;
            peer.port = found.port;
            peer.paired = paired_->isPaired(found.fingerprint);
            peer.identityChanged = paired_->identityChanged(found.profile, found.fingerprint);
            peers.append(peer);
        }
    }
    {
        QMutexLocker lock(&snapshotMutex_);
        peers_ = peers;
    }
    // Emitted after the lock is gone, since a receiver may call peersSnapshot(), which takes the
    // same mutex.
    Q_EMIT peersChanged();
}

QList<LanPeer> LanWorker::peersSnapshot() const {
    QMutexLocker lock(&snapshotMutex_);
    return peers_;
}

QString LanWorker::fingerprintSnapshot() const {
    QMutexLocker lock(&snapshotMutex_);
    return fingerprint_;
}

// Gives 0 while nothing is listening, as before start() or after stop().
quint16 LanWorker::streamPortSnapshot() const {
    QMutexLocker lock(&snapshotMutex_);
    return port_;
}

} // namespace lumetra::lan
