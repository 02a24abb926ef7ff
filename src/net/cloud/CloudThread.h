#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace lumetra::cloud {

// The thread the cloud clients live on: their sockets, JSON parsing and file writes never hold up the
// window. Objects adopted here are deleted on this thread before it ends.
class CloudThread {
public:
    CloudThread() {
        thread_.setObjectName(QStringLiteral("cloud"));
        thread_.start();
        anchor_.moveToThread(&thread_);
    }
    ~CloudThread() {
        QMetaObject::invokeMethod(
            &anchor_, [this] { owned_.clear(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    CloudThread(const CloudThread&) = delete;
    CloudThread& operator=(const CloudThread&) = delete;

    // Moves a new object (no parent) to this thread and keeps it until the thread ends.
    template <typename T>
    T* adopt(std::unique_ptr<T> object) {
        T* raw = object.get();
        raw->moveToThread(&thread_);
        owned_.push_back(std::unique_ptr<QObject>(object.release()));
        return raw;
    }

    // Runs work on target's thread, after the calls queued before it.
    static void call(QObject* target, std::function<void()> work) {
        QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
    }

    QThread* thread() { return &thread_; }

private:
    QThread thread_;
    QObject anchor_; // lives on the thread: the owned objects are deleted through it
    std::vector<std::unique_ptr<QObject>> owned_;
};

} // namespace lumetra::cloud
