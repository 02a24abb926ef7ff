/*
 * Runs the receiving side of one LAN transfer over a TLS socket. start() sends a nonce, then
 * state_ goes from Auth through Header and Receiving to Finishing: JSON lines drive the first two
 * steps, raw bytes the third. A photo is gathered in memory and decoded on the thread pool; a
 * package goes in chunks to a LanPackageWriter, whose signals resume reading and report the
 * commit. The worker supplies password, pairings and failure limiter, and is told of a photo or
 * package only after the sender has got its ok.
 */
#include "lan/LanIncoming.h"

#include "app/IoError.h"
#include "files/SafeFile.h"
#include "lan/LanPackageWriter.h"
#include "lan/LanProtocol.h"
#include "lan/LanWorker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPromise>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QStorageInfo>
#include <QThreadPool>

#include <cmath>
#include <time.h>

namespace lumetra::lan {

namespace {

// Package bytes are gathered into pieces this big before each write.
constexpr qsizetype kChunkBytes = qsizetype(1) << 20;
// A photo may decode into at most this many megabytes (about 130 megapixels at four bytes each).
constexpr int kPhotoAllocationLimitMb = 512;
// Counted in UTF-16 units, as QString::size() gives them.
constexpr int kMaxDescriptionLength = 1024;

// bytes must be a multiple of 4: the generator fills whole 32-bit words, and a remainder would
// stay uninitialized. The text is twice as long, so 16 bytes give 32 digits.
QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex();
}

// A size from a JSON number: whole, not negative, and exactly representable.
std::optional<qint64> sizeOf(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Written as a negated comparison so that NaN is refused too. Above 2^53 a double can no
    // longer hold every whole number, so a larger size might not be the one the sender meant.
    if (!(number >= 0) || number > 9007199254740992.0 || std::floor(number) != number) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

// Runs on a pool thread and so works on its arguments alone. The image is null when the bytes
// cannot be read or would exceed the allocation limit.
QImage decodePhoto(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kPhotoAllocationLimitMb);
    return reader.read();
}

} // namespace

LanIncoming::LanIncoming(LanWorker& worker, QSslSocket* socket, QObject* parent)
    : LanSession(worker, parent) {
    attach(socket);
}

LanIncoming::~LanIncoming() = default;

QString LanIncoming::shownPeer() const {
    // peerProfile_ is set only once the password has been accepted; until then messages name the
    // peer by its address.
    return peerProfile_.isEmpty() ? address_.toString() : QStringLiteral("\"%1\"").arg(peerProfile_);
}

void LanIncoming::start() {
    address_ = socket_->peerAddress();
    const QSslCertificate certificate = socket_->peerCertificate();
    // The certificate's fingerprint goes into the password proof, the failure count and the
    // pairing check, so without a certificate nothing further can be decided.
    if (certificate.isNull()) {
        finish(false, QString(), Close::Abort);
        return;
    }
    peerFingerprint_ = certificateFingerprint(certificate.toDer());
    // Made anew for each session and used in the proof, so an answer to one session's nonce does
    // not fit another's.
    nonce_ = randomHex(16);
    sendLine(QJsonObject{{QStringLiteral("v"), 1},
                         {QStringLiteral("nonce"), QString::fromLatin1(nonce_)},
                         {QStringLiteral("profile"), worker_.profile()}});
}

void LanIncoming::handleLine(const QJsonObject& object) {
    switch (state_) {
    case State::Auth:
        handleAuth(object);
        return;
    case State::Header:
        handleHeader(object);
        return;
    case State::Receiving:
    case State::Finishing:
        break;
    }
    refuse(QStringLiteral("Message not understood."),
           QStringLiteral("%1 sent a message out of turn.").arg(shownPeer()));
}

void LanIncoming::handleAuth(const QJsonObject& object) {
    const QJsonValue profile = object.value(QStringLiteral("profile"));
    const QJsonValue proof = object.value(QStringLiteral("proof"));
    const QJsonValue paired = object.value(QStringLiteral("paired"));
    if (!profile.isString() || !proof.isString() || !paired.isBool() ||
        profile.toString().size() > kMaxProfileChars) {
        refuse(QStringLiteral("Message not understood."), QString());
        return;
    }
    // Failures count per certificate and per address: a new certificate per guess gains nothing.
    const QString addressKey = QStringLiteral("address:") + address_.toString();
    FailureLimiter& limiter = worker_.limiter();
    // Checked before the proof, so a peer that is being held off is refused even with the right
    // password.
    if (limiter.refused(peerFingerprint_) || limiter.refused(addressKey)) {
        refuse(QStringLiteral("Too many wrong LAN passwords: try again later."),
               QStringLiteral("%1 was refused after too many wrong LAN passwords.").arg(address_.toString()));
        return;
    }
    // The connecting side must have computed its proof from the same four values: password, both
    // fingerprints and this session's nonce.
    const QByteArray expected =
        passwordProof(worker_.password(), peerFingerprint_, worker_.identity().fingerprint, nonce_);
    if (!proofsMatch(expected, proof.toString().toLatin1())) {
        limiter.recordFailure(peerFingerprint_);
        limiter.recordFailure(addressKey);
        refuse(QStringLiteral("The LAN password is wrong."),
               QStringLiteral("%1 gave a wrong LAN password.").arg(address_.toString()));
        return;
    }
    // This comes after the proof, so only a peer that knows the password is told about a changed
    // identity. It comes before recordSuccess(), so such a refusal counts neither as a failure nor
    // as a success.
    if (worker_.paired().identityChanged(profile.toString(), peerFingerprint_)) {
        refuse(QStringLiteral("Identity changed."),
               QStringLiteral("The identity of \"%1\" changed: nothing is taken from it until it is paired "
                              "again.")
                   .arg(profile.toString()));
        return;
    }
    limiter.recordSuccess(peerFingerprint_);
    limiter.recordSuccess(addressKey);
    peerProfile_ = profile.toString();
    // Pairing is needed when either side does not know the other. If this copy has the peer stored
    // but the peer sends paired as false, both pair again.
    const bool pairing = !worker_.paired().isPaired(peerFingerprint_) || !paired.toBool();
    sendLine(QJsonObject{{QStringLiteral("auth"), true}, {QStringLiteral("pair"), pairing}});
    // Set before pairing begins, so the next line is taken as the header; handleHeader() refuses
    // it if the peer is not paired by then.
    state_ = State::Header;
    if (pairing) {
        beginPairing();
    }
}

void LanIncoming::pairingDone() {
    // The connecting side sends its header next.
}

void LanIncoming::handleHeader(const QJsonObject& object) {
    if (!worker_.paired().isPaired(peerFingerprint_)) {
        refuse(QStringLiteral("Not paired."), QStringLiteral("%1 is not paired.").arg(shownPeer()));
        return;
    }
    // A kind that is missing or not a string becomes empty here and ends in the last branch below,
    // as does a check with a size other than 0.
    const QString kind = object.value(QStringLiteral("kind")).toString();
    const QJsonValue description = object.value(QStringLiteral("description"));
    const std::optional<qint64> size = sizeOf(object.value(QStringLiteral("size")));
    if (!description.isString() || description.toString().size() > kMaxDescriptionLength || !size) {
        refuse(QStringLiteral("Message not understood."),
               QStringLiteral("%1 sent a header that is not understood.").arg(shownPeer()));
        return;
    }
    description_ = description.toString();
    size_ = *size;
    if (kind == QLatin1String("check") && size_ == 0) {
        kind_ = Kind::Check;
    } else if (kind == QLatin1String("photo")) {
        if (size_ <= 0 || size_ > kMaxPhotoBytes) {
            refuse(QStringLiteral("The photo is too large."),
                   QStringLiteral("A photo from %1 was refused: %2 bytes.").arg(shownPeer()).arg(size_));
            return;
        }
        kind_ = Kind::Photo;
        // Allocated in full now, so readStream() can write each piece at offset received_. The
        // size was bounded just above.
        photo_.resize(size_);
    } else if (kind == QLatin1String("package")) {
        kind_ = Kind::Package;
        acceptPackage(size_);
        // acceptPackage() has no return value: a refusal shows only as a finished session, and
        // going on would send an accept after it.
        if (isFinished()) {
            return;
        }
    } else {
        refuse(QStringLiteral("Message not understood."),
               QStringLiteral("%1 sent a header that is not understood.").arg(shownPeer()));
        return;
    }
    sendLine(QJsonObject{{QStringLiteral("accept"), true}});
    // The state changes before raw mode starts, because readStream() takes bytes only while it is
    // Receiving.
    state_ = State::Receiving;
    setRawMode(true);
    // Only a check gets here with size 0, since photos and packages of that size were refused. No
    // bytes will follow to trigger readStream(), so the transfer is completed here.
    if (size_ == 0) {
        complete();
    }
}

void LanIncoming::acceptPackage(qint64 size) {
    const QString folder = worker_.receiveFolder();
    if (size <= 0 || size > kMaxPackageBytes) {
        refuse(QStringLiteral("The package is too large."),
               QStringLiteral("A package from %1 was refused: %2 bytes.").arg(shownPeer()).arg(size));
        return;
    }
    QDir().mkpath(folder);
    const QStorageInfo storage(folder);
    // Tells only what is free now. If the disk fills up later, the writer's error arrives in
    // packageWritten().
    if (!storage.isValid() || storage.bytesAvailable() < size) {
        refuse(QStringLiteral("Not enough free space on the receiving computer."),
               QStringLiteral("A package from %1 was refused: not enough free space in \"%2\".")
                   .arg(shownPeer(), QDir::toNativeSeparators(folder)));
        return;
    }
    // The random part keeps transfers that run at the same time from sharing a file.
    filePath_ =
        QDir(folder).filePath(QStringLiteral(".lan-received-%1.zip").arg(QString::fromLatin1(randomHex(8))));
    try {
        auto file = std::make_unique<SafeFile>(filePath_, SafeFile::Existing::Keep);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        file->keepTimesAndMode(0600, now, now); // the package is the receiver's own until it is merged
        writer_ = new LanPackageWriter(std::move(file), this);
    } catch (const IoError& error) {
        refuse(QStringLiteral("The receiving computer cannot store the package."), error.message());
        return;
    }
    // Bytes already waiting in the socket cause no new readyRead, so a read that stopped for the
    // writer has to be taken up again here. The flag keeps other drained signals from starting
    // one.
    connect(writer_, &LanPackageWriter::drained, this, [this] {
        if (waitingForWriter_) {
            waitingForWriter_ = false;
            readStream();
        }
    });
    connect(writer_, &LanPackageWriter::done, this, &LanIncoming::packageWritten);
    chunkFill_ = 0;
}

void LanIncoming::readStream() {
    // Reads no further than size_, so surplus bytes stay in the socket for the check after the
    // loop.
    while (state_ == State::Receiving && received_ < size_ && socket_->bytesAvailable() > 0) {
        const qint64 want = size_ - received_;
        qint64 read = 0;
        if (kind_ == Kind::Photo) {
            read = socket_->read(photo_.data() + received_, want);
        } else {
            if (chunkFill_ == 0) {
                // Asked only when a new chunk begins; one already started is filled and handed
                // over without asking again.
                if (!writer_->canTakeMore()) {
                    waitingForWriter_ = true; // the disk is behind: TCP holds the sender back meanwhile
                    return;
                }
                // The last chunk is only as big as what is left: a package of 2.5 MiB goes out as
                // 1, 1 and 0.5 MiB.
                chunk_ = QByteArray(std::min<qint64>(kChunkBytes, want), Qt::Uninitialized);
            }
            read =
                socket_->read(chunk_.data() + chunkFill_, std::min<qint64>(want, chunk_.size() - chunkFill_));
            if (read > 0) {
                chunkFill_ += read;
                // want is what was missing before this read, so read == want means the package's
                // last byte is in.
                if (chunkFill_ == chunk_.size() || read == want) {
                    handOver();
                }
            }
        }
        if (read <= 0) {
            break;
        }
        received_ += read;
    }
    if (state_ != State::Receiving || received_ < size_) {
        return;
    }
    // Checked before complete(), so a package with surplus bytes is refused before it is
    // committed.
    if (socket_->bytesAvailable() > 0) {
        refuse(QStringLiteral("More bytes than announced."),
               QStringLiteral("%1 sent more bytes than it announced.").arg(shownPeer()));
        return;
    }
    complete();
}

void LanIncoming::handOver() {
    // Cuts off the unfilled tail, whose bytes are uninitialized. The exchange leaves chunk_ empty,
    // so the next chunk gets a buffer of its own.
    chunk_.truncate(chunkFill_);
    writer_->append(std::exchange(chunk_, QByteArray()));
    chunkFill_ = 0;
}

void LanIncoming::complete() {
    setRawMode(false);
    // From here on handleLine() refuses whatever the sender still says.
    state_ = State::Finishing;
    switch (kind_) {
    case Kind::Check:
        sendLine(QJsonObject{{QStringLiteral("ok"), true}});
        finish(true, QString());
        return;
    case Kind::Package:
        completePackage();
        return;
    case Kind::Photo:
        completePhoto();
        return;
    }
}

void LanIncoming::completePackage() {
    pauseIdle(); // flushing a large file to the disk takes a moment
    // The outcome comes back through packageWritten(); the sender gets its ok only then.
    writer_->commit();
}

// Called for a failed write while bytes are still coming in as well as for the result of the
// commit, so both the session and state_ are checked.
void LanIncoming::packageWritten(const QString& error) {
    if (isFinished()) {
        return;
    }
    if (!error.isEmpty()) {
        refuse(QStringLiteral("The receiving computer cannot store the package."), error);
        return;
    }
    if (state_ != State::Finishing) {
        return; // a write error ends the session above; a commit comes only once all bytes are in
    }
    // Must be set before the session finishes: dropPartial() deletes a committed file as long as
    // this is false. Afterwards the file is left to whoever receives the worker's report.
    delivered_ = true;
    sendLine(QJsonObject{{QStringLiteral("ok"), true}});
    finish(true, QString());
    worker_.reportPackage(description_, filePath_);
}

void LanIncoming::completePhoto() {
    // Decoding a large picture takes a while; the sockets of other transfers keep going meanwhile.
    pauseIdle();
    // Shared because QPromise can only be moved, while the pool's job is held in a copyable
    // function. The job owns its share, so it can finish even if this session and its watcher are
    // gone.
    auto promise = std::make_shared<QPromise<QImage>>();
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (isFinished()) {
            return; // the sender went, or sent more than it announced, while the photo was decoded
        }
        // Asking for a result that was never added is not allowed, so a future without one is
        // treated as an unreadable photo.
        const QImage picture = watcher->future().resultCount() > 0 ? watcher->result() : QImage();
        if (picture.isNull()) {
            refuse(QStringLiteral("The photo cannot be read."),
                   QStringLiteral("The photo from %1 cannot be read.").arg(shownPeer()));
            return;
        }
        sendLine(QJsonObject{{QStringLiteral("ok"), true}});
        finish(true, QString());
        worker_.reportPhoto(description_, picture);
    });
    // Set after connect(), so a finished signal cannot be missed.
    watcher->setFuture(promise->future());
    promise->start();
    // The bytes move into the job, so dropPartial() can clear photo_ while the decoding goes on.
    QThreadPool::globalInstance()->start([promise, bytes = std::exchange(photo_, QByteArray())] {
        promise->addResult(decodePhoto(bytes));
        promise->finish();
    });
}

void LanIncoming::handleClosed() {
    // Only here were bytes still owed, so only this message tells how far the transfer got.
    if (state_ == State::Receiving) {
        finish(false,
               QStringLiteral("The transfer from %1 broke off after %2 of %3 bytes; nothing was kept.")
                   .arg(shownPeer())
                   .arg(received_)
                   .arg(size_),
               Close::Abort);
        return;
    }
    finish(false,
           state_ == State::Auth ? QString() : QStringLiteral("%1 closed the connection.").arg(shownPeer()),
           Close::Abort);
}

void LanIncoming::dropPartial() {
    // stop() has to come before isCommitted(): only when the writer has come to rest is it settled
    // whether the file was committed. Clearing the pointer makes a second call harmless.
    if (writer_) {
        writer_->stop(); // waits for the disk; an uncommitted file is discarded
        if (writer_->isCommitted() && !delivered_) {
            QFile::remove(filePath_); // committed just as the session failed: nobody takes it
        }
        delete writer_;
        writer_ = nullptr;
    }
    photo_.clear();
    chunk_.clear();
}

} // namespace lumetra::lan
