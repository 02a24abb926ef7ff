#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace lumetra {
class SafeFile;
}

namespace lumetra::lan {

// Writes a received package through a SafeFile on a thread of its own: the disk takes one piece while
// TLS decrypts the next, and a slow disk never holds the sockets. The receiver stops reading while
// too much waits here (drained() says when to go on), so memory stays bounded.
class LanPackageWriter : public QObject {
    Q_OBJECT
public:
    explicit LanPackageWriter(std::unique_ptr<SafeFile> file, QObject* parent = nullptr);
    // Stops the thread; a file not committed by then is discarded.
    ~LanPackageWriter() override;

    void append(QByteArray piece);
    // False while too much waits; drained() follows once there is room again.
    bool canTakeMore();
    // After the last piece: flush, rename and flush the folder; done() follows.
    void commit();
    // Ends the thread (a commit under way finishes first); a file not committed is discarded.
    void stop();
    // Whether the file was put in place (read after stop()).
    bool isCommitted() const;

Q_SIGNALS:
    // Emitted on the writer's thread: connect with the receiver's context to get it queued.
    void drained();
    // Once: the first write error, or the commit's result (empty error: the file is in place).
    void done(const QString& error);

private:
    void run();

    std::unique_ptr<SafeFile> file_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QByteArray> queue_;
    qint64 queuedBytes_ = 0;
    bool committing_ = false;
    bool stopping_ = false;
    bool committed_ = false;
    bool drainWanted_ = false;
    std::thread thread_;
};

} // namespace lumetra::lan
