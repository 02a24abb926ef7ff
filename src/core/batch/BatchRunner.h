#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace lumetra {

// What became of one file of a run.
struct ItemResult {
    enum class State { Unreached, Done, Skipped, Failed };
    State state = State::Unreached;
    QString reason; // why it was skipped or failed
};

// Thrown by work that noticed the run was cancelled; the file counts as not reached.
struct RunCancelled {};

// Runs the files of one batch on worker threads, off the user interface.
//
// work(i) runs for every file, in order of i, spread over the given number of threads; then
// finish(results) runs once on a worker (for steps that need every file done, such as moving
// waiting files into place). Progress and the end come back to this object's thread by queued
// signals. cancel() makes work stop at its next check: work calls cancelled() between its steps and
// throws RunCancelled, removing what it had half written; the files not started stay Unreached.
// The destructor cancels and waits, so closing the window never leaves a half-written file.
class BatchRunner : public QObject {
    Q_OBJECT
public:
    using Work = std::function<ItemResult(int index)>;
    using Finish = std::function<void(QList<ItemResult>& results)>;

    explicit BatchRunner(QObject* parent = nullptr);
    ~BatchRunner() override;

    // Starts a run; false while another one is still going.
    bool start(int count, int threads, Work work, Finish finish = {});
    void cancel();
    // Blocks until the workers have stopped (finished() is still delivered by the event loop).
    void wait();
    bool isRunning() const { return running_; }
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    // For work: throws RunCancelled once cancel() was called.
    void throwIfCancelled() const;

Q_SIGNALS:
    // A file was started: its index, how many have been started so far (1 for the first) and the count.
    void itemStarted(int index, int started, int count);
    void itemFinished(int index, lumetra::ItemResult result);
    void finished(QList<lumetra::ItemResult> results, bool cancelled);

private:
    void runWorker();
    void joinAll();

    Work work_;
    Finish finish_;
    int count_ = 0;
    std::atomic<int> next_{0};
    std::atomic<int> active_{0};
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    QList<ItemResult> results_;
    std::vector<std::thread> threads_;
};

} // namespace lumetra

Q_DECLARE_METATYPE(lumetra::ItemResult)
