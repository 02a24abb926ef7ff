#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace lumetra {

// The pictures of the undo history.
//
// A snapshot is held in memory the moment it is recorded and written to its file by a worker thread,
// so recording one costs the editor nothing it can feel. The newest snapshots stay in memory while
// their pixels fit in a budget; older ones, once their files are written, are read back from the file.
// Files are BMP or PNG whatever their name ends in: the name keeps the picture's own extension, as
// people and the rest of the program know it, while a lossless format is what makes an undone picture
// exactly the one recorded (a JPEG snapshot differs from its picture by up to 17 levels per channel).
// Pictures are read back by their content, so the name's extension does not matter there.
class SnapshotStore : public QObject {
    Q_OBJECT
public:
    // A few hundred megabytes: ten 12-megapixel pictures.
    static constexpr qint64 kDefaultBudgetBytes = qint64(512) * 1024 * 1024;

    explicit SnapshotStore(qint64 budgetBytes = kDefaultBudgetBytes, QObject* parent = nullptr);
    // Drops the writes not started yet and waits for the one under way.
    ~SnapshotStore() override;
    SnapshotStore(const SnapshotStore&) = delete;
    SnapshotStore& operator=(const SnapshotStore&) = delete;

    // Records picture as snapshot index, to be written to path (replacing any file there).
    void put(int index, const QString& path, const QImage& picture);
    // Whether snapshot index still exists: held in memory, or its file is there.
    bool contains(int index, const QString& path) const;
    // The picture of snapshot index: from memory, else from path. Throws IoError.
    QImage picture(int index, const QString& path) const;
    // Forgets snapshot index and deletes its file (after its write, when that has begun).
    void remove(int index, const QString& path);
    // Forgets every snapshot and drops the writes not started; returns once the worker is idle.
    void clear();
    // Returns once every write and deletion asked for so far is done.
    void waitForWrites();

    qint64 heldBytes() const;
    int heldCount() const;

Q_SIGNALS:
    // A snapshot file could not be written. Emitted on the worker thread: connect it queued.
    void writeFailed(const QString& message);

private:
    struct Held {
        QString path;
        QImage picture; // null once it left memory
        QImage::Format format = QImage::Format_Invalid;
        quint64 order = 0;
        bool settled = false; // its file is written (or failed): it may leave memory
    };
    struct Job {
        enum class Kind { Write, Remove } kind = Kind::Write;
        int index = 0;
        QString path;
        QImage picture;
        quint64 order = 0;
    };

    void work();
    void dropQueuedWrites(const QString& path);
    void forget(std::map<int, Held>::iterator it);
    void trimToBudget();

    const qint64 budget_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<int, Held> held_;
    std::deque<Job> jobs_;
    qint64 bytes_ = 0;
    quint64 nextOrder_ = 0;
    bool working_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace lumetra
