/*
 * Passes the LAN calls from the caller's thread to a worker on a thread of its own, and relays the
 * worker's signals back. Calls that act are posted to the worker's event queue and so run there in
 * the order they were made; the getters skip the queue and read snapshots the worker keeps. Sends
 * and peer checks draw their ids from one counter here, before the worker sees them.
 */
#include "lan/TlsLanService.h"

#include "lan/LanWorker.h"

#include <QMetaObject>

namespace lumetra::lan {

TlsLanService::TlsLanService(Config config, QObject* parent)
    : LanService(parent)
    , worker_(new LanWorker(std::move(config))) {
    // The worker was made without a parent because Qt does not move an object that has one to
    // another thread.
    thread_.setObjectName(QStringLiteral("LAN"));
    worker_->moveToThread(&thread_);
    // The deletion runs on the worker's thread as that thread ends, so its sockets are destroyed
    // where they lived.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    // Each answer is emitted on the worker's thread and arrives here queued, on this object's thread.
    connect(worker_, &LanWorker::peersChanged, this, &LanService::peersChanged);
    connect(worker_, &LanWorker::pairingRequested, this, &LanService::pairingRequested);
    connect(worker_, &LanWorker::peerChecked, this, &LanService::peerChecked);
    connect(worker_, &LanWorker::sendProgress, this, &LanService::sendProgress);
    connect(worker_, &LanWorker::sendFinished, this, &LanService::sendFinished);
    connect(worker_, &LanWorker::photoReceived, this, &LanService::photoReceived);
    connect(worker_, &LanWorker::packageReceived, this, &LanService::packageReceived);
    connect(worker_, &LanWorker::failed, this, &LanService::failed);
    thread_.start();
}

// Blocks until stop() has run, so the service must not be destroyed from the worker's thread: that
// call would wait for itself. The wait() keeps thread_ from being destroyed while it still runs.
TlsLanService::~TlsLanService() {
    // The goodbye goes out and the sockets close on their own thread before it ends.
    QMetaObject::invokeMethod(worker_, &LanWorker::stop, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

// The call runs after the caller has returned, so the lambdas passed in capture their arguments by
// value.
template <typename Call>
void TlsLanService::post(Call call) {
    QMetaObject::invokeMethod(worker_, std::move(call), Qt::QueuedConnection);
}

void TlsLanService::start(const QString& profileText) {
    post([worker = worker_, profileText] { worker->start(profileText); });
}

void TlsLanService::stop() {
    post([worker = worker_] { worker->stop(); });
}

void TlsLanService::findPeers() {
    post([worker = worker_] { worker->findPeers(); });
}

// Called directly rather than posted, so the list is there at once; it is the last one the worker
// stored, and a findPeers() just posted may not show in it yet.
QList<LanPeer> TlsLanService::peers() const {
    return worker_->peersSnapshot();
}

void TlsLanService::setPassword(const QString& password) {
    post([worker = worker_, password] { worker->setPassword(password); });
}

void TlsLanService::setReceiveFolder(const QString& folder) {
    post([worker = worker_, folder] { worker->setReceiveFolder(folder); });
}

void TlsLanService::connectPeer(const QString& fingerprint) {
    // A check takes an id from the same counter, so it never shares one with a send. The default
    // stream is of kind Check and carries nothing.
    const quint64 id = ++lastId_;
    post([worker = worker_, id, fingerprint] { worker->send(id, fingerprint, OutgoingStream{}); });
}

quint64 TlsLanService::sendPhoto(const QString& fingerprint, const QString& description,
                                 const QByteArray& png) {
    // The first id is 1. A caller on this object's thread has the id before a signal about it can
    // arrive, since those come through that thread's queue.
    const quint64 id = ++lastId_;
    OutgoingStream stream{OutgoingStream::Kind::Photo, description, png, QString()};
    post([worker = worker_, id, fingerprint, stream] { worker->send(id, fingerprint, stream); });
    return id;
}

quint64 TlsLanService::sendPackage(const QString& fingerprint, const QString& description,
                                   const QString& zipPath) {
    const quint64 id = ++lastId_;
    // Only the path is posted, not the contents, so the file must still be there when the worker
    // gets to it.
    OutgoingStream stream{OutgoingStream::Kind::Package, description, QByteArray(), zipPath};
    post([worker = worker_, id, fingerprint, stream] { worker->send(id, fingerprint, stream); });
    return id;
}

void TlsLanService::cancelSend(quint64 id) {
    // Posted through the same queue as the send, so it cannot overtake the send it names.
    post([worker = worker_, id] { worker->cancelSend(id); });
}

void TlsLanService::answerPairing(const QString& fingerprint, bool accepted) {
    post([worker = worker_, fingerprint, accepted] { worker->answerPairing(fingerprint, accepted); });
}

QString TlsLanService::fingerprint() const {
    return worker_->fingerprintSnapshot();
}

quint16 TlsLanService::streamPort() const {
    return worker_->streamPortSnapshot();
}

} // namespace lumetra::lan
