#include "batch/BatchRunner.h"

#include "app/IoError.h"

#include <QMetaObject>

#include <algorithm>

namespace lumetra {

BatchRunner::BatchRunner(QObject* parent)
    : QObject(parent) {
    qRegisterMetaType<lumetra::ItemResult>();
    qRegisterMetaType<QList<lumetra::ItemResult>>();
}

BatchRunner::~BatchRunner() {
    cancel();
    joinAll();
}

bool BatchRunner::start(int count, int threads, Work work, Finish finish) {
    if (running_) {
        return false;
    }
    joinAll();
    work_ = std::move(work);
    finish_ = std::move(finish);
    count_ = count;
    next_ = 0;
    cancel_ = false;
    running_ = true;
    results_ = QList<ItemResult>(count);
    const int workers = std::clamp(threads, 1, std::max(1, count));
    active_ = workers;
    for (int i = 0; i < workers; ++i) {
        threads_.emplace_back([this] { runWorker(); });
    }
    return true;
}

void BatchRunner::cancel() {
    cancel_ = true;
}

void BatchRunner::wait() {
    joinAll();
}

void BatchRunner::throwIfCancelled() const {
    if (cancelled()) {
        throw RunCancelled{};
    }
}

void BatchRunner::joinAll() {
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    threads_.clear();
}

void BatchRunner::runWorker() {
    for (int index = next_++; index < count_ && !cancelled(); index = next_++) {
        const int started = index + 1;
        QMetaObject::invokeMethod(
            this, [this, index, started] { Q_EMIT itemStarted(index, started, count_); },
            Qt::QueuedConnection);
        ItemResult result;
        try {
            result = work_(index);
        } catch (const RunCancelled&) {
            result = ItemResult{};
        } catch (const IoError& error) {
            result = {ItemResult::State::Failed, error.message()};
        } catch (const std::exception& error) {
            result = {ItemResult::State::Failed, QString::fromLocal8Bit(error.what())};
        }
        // Each worker writes only its own entries; the last worker reads them all after the others
        // have finished (the counter below orders the accesses).
        results_[index] = result;
        QMetaObject::invokeMethod(
            this, [this, index, result] { Q_EMIT itemFinished(index, result); }, Qt::QueuedConnection);
    }
    if (active_.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    if (finish_) {
        try {
            finish_(results_);
        } catch (...) {
            // finish records its own failures in the results; nothing may escape a thread
        }
    }
    QList<ItemResult> results = results_;
    const bool wasCancelled = cancelled();
    QMetaObject::invokeMethod(
        this,
        [this, results, wasCancelled] {
            running_ = false;
            joinAll();
            Q_EMIT finished(results, wasCancelled);
        },
        Qt::QueuedConnection);
}

} // namespace lumetra
