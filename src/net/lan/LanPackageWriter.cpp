/*
 * Runs a producer and consumer pair: the owner queues pieces with append(), and run() takes them
 * in order and writes them on its own thread. The mutex guards the queue, its byte count and the
 * flags, while the file is used without it. commit() only marks the end of input, so it must come
 * after the last append(); stop() gives up whatever is still queued.
 */
#include "lan/LanPackageWriter.h"

#include "app/IoError.h"
#include "files/SafeFile.h"

namespace lumetra::lan {

namespace {
// How much may wait for the disk before the receiver stops reading the socket.
constexpr qint64 kMaxQueuedBytes = qint64(8) << 20;
// The disk starts on what was written after every this many bytes, while the rest still arrives.
constexpr qint64 kWritebackBytes = qint64(8) << 20;
} // namespace

// The thread starts running inside this initializer list. thread_ must stay the last member
// declared, so that the mutex, queue and flags exist before run() touches them.
LanPackageWriter::LanPackageWriter(std::unique_ptr<SafeFile> file, QObject* parent)
    : QObject(parent)
    , file_(std::move(file))
    , thread_([this] { run(); }) {}

LanPackageWriter::~LanPackageWriter() {
    stop();
}

// The join must come before the file is released, because run() uses it without the lock. A second
// call, such as the destructor's, finds nothing left to join.
void LanPackageWriter::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    file_.reset(); // discards the temporary file unless it was committed
}

bool LanPackageWriter::isCommitted() const {
    std::lock_guard lock(mutex_);
    return committed_;
}

void LanPackageWriter::append(QByteArray piece) {
    {
        std::lock_guard lock(mutex_);
        queuedBytes_ += piece.size();
        queue_.push_back(std::move(piece));
    }
    wake_.notify_one();
}

bool LanPackageWriter::canTakeMore() {
    std::lock_guard lock(mutex_);
    if (queuedBytes_ < kMaxQueuedBytes) {
        return true;
    }
    // Remembers that the caller was turned away, so that drained() is sent only when someone waits
    // for it.
    drainWanted_ = true;
    return false;
}

void LanPackageWriter::commit() {
    {
        std::lock_guard lock(mutex_);
        committing_ = true;
    }
    wake_.notify_one();
}

void LanPackageWriter::run() {
    qint64 unflushed = 0;
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || committing_ || !queue_.empty(); });
            // Tested before the queue, so stopping wins over pieces still waiting and over a
            // requested commit.
            if (stopping_) {
                return;
            }
            if (queue_.empty()) {
                break; // committing, and every piece is written
            }
            piece = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            file_->write(piece);
        } catch (const IoError& error) {
            Q_EMIT done(error.message());
            return;
        }
        unflushed += piece.size();
        if (unflushed >= kWritebackBytes) {
            file_->startWriteback();
            unflushed = 0;
        }
        bool drain = false;
        {
            std::lock_guard lock(mutex_);
            // Subtracted only after the write, so the piece in hand still counts as waiting. With
            // 8 MiB queued in 1 MiB pieces, canTakeMore() refuses; one write later 7 MiB remain
            // and drained() goes out once.
            queuedBytes_ -= piece.size();
            drain = drainWanted_ && queuedBytes_ < kMaxQueuedBytes;
            drainWanted_ = drainWanted_ && !drain;
        }
        if (drain) {
            Q_EMIT drained();
        }
    }
    try {
        file_->commit();
    } catch (const IoError& error) {
        Q_EMIT done(error.message());
        return;
    }
    {
        // Set before done() is emitted, so a receiver of the empty error already sees
        // isCommitted() true.
        std::lock_guard lock(mutex_);
        committed_ = true;
    }
    Q_EMIT done(QString());
}

} // namespace lumetra::lan
