#include "editor/SnapshotStore.h"

#include "app/IoError.h"
#include "editor/PictureFile.h"
#include "files/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace lumetra {

namespace {

constexpr int kWorkerNice = 10;

bool everyPixelOpaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

// The file format that keeps every pixel of the picture and costs least to write. BMP is a plain copy
// of the pixels (a 12-megapixel picture takes a third of the time of even an uncompressed PNG, a
// seventh of zlib's fastest level) but holds 8-bit colour without alpha only; anything else
// (transparency, 16 bits per channel, grey) goes to PNG.
QByteArray losslessFormat(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
        return "bmp";
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // The filters' output: opaque in all but name, as a rule.
        return everyPixelOpaque(image) ? "bmp" : "png";
    default:
        return "png";
    }
}

} // namespace

SnapshotStore::SnapshotStore(qint64 budgetBytes, QObject* parent)
    : QObject(parent)
    , budget_(budgetBytes) {
    worker_ = std::thread([this] { work(); });
}

SnapshotStore::~SnapshotStore() {
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SnapshotStore::put(int index, const QString& path, const QImage& picture) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = held_.find(index); it != held_.end()) {
            forget(it);
        }
        dropQueuedWrites(path);
        const quint64 order = nextOrder_++;
        held_[index] = Held{path, picture, picture.format(), order, false};
        bytes_ += picture.sizeInBytes();
        jobs_.push_back(Job{Job::Kind::Write, index, path, picture, order});
        trimToBudget();
    }
    wake_.notify_one();
}

bool SnapshotStore::contains(int index, const QString& path) const {
    {
        std::lock_guard lock(mutex_);
        const auto it = held_.find(index);
        if (it != held_.end() && it->second.path == path && !it->second.picture.isNull()) {
            return true;
        }
    }
    return QFileInfo::exists(path);
}

QImage SnapshotStore::picture(int index, const QString& path) const {
    QImage::Format format = QImage::Format_Invalid;
    {
        std::lock_guard lock(mutex_);
        const auto it = held_.find(index);
        if (it != held_.end() && it->second.path == path) {
            if (!it->second.picture.isNull()) {
                return it->second.picture;
            }
            format = it->second.format;
        }
    }
    QImage read = readPictureFile(path);
    // The file keeps the pixels, not always their memory layout (a BMP comes back as RGB32, a PNG
    // with straight alpha).
    if (format != QImage::Format_Invalid && read.format() != format) {
        read.convertTo(format);
    }
    return read;
}

void SnapshotStore::remove(int index, const QString& path) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = held_.find(index); it != held_.end() && it->second.path == path) {
            forget(it);
        }
        dropQueuedWrites(path);
        jobs_.push_back(Job{Job::Kind::Remove, index, path, QImage(), 0});
    }
    wake_.notify_one();
}

void SnapshotStore::clear() {
    std::unique_lock lock(mutex_);
    jobs_.clear();
    held_.clear();
    bytes_ = 0;
    idle_.wait(lock, [this] { return !working_ && jobs_.empty(); });
}

void SnapshotStore::waitForWrites() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !working_ && jobs_.empty(); });
}

qint64 SnapshotStore::heldBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

int SnapshotStore::heldCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(held_.begin(), held_.end(),
                                          [](const auto& entry) { return !entry.second.picture.isNull(); }));
}

void SnapshotStore::dropQueuedWrites(const QString& path) {
    jobs_.erase(
        std::remove_if(jobs_.begin(), jobs_.end(),
                       [&](const Job& job) { return job.kind == Job::Kind::Write && job.path == path; }),
        jobs_.end());
}

void SnapshotStore::forget(std::map<int, Held>::iterator it) {
    bytes_ -= it->second.picture.sizeInBytes();
    held_.erase(it);
}

void SnapshotStore::trimToBudget() {
    // The oldest leave first, and only once their files are written: memory is their only copy until then.
    while (bytes_ > budget_) {
        Held* oldest = nullptr;
        for (auto& [index, held] : held_) {
            if (held.settled && !held.picture.isNull() && (!oldest || held.order < oldest->order)) {
                oldest = &held;
            }
        }
        if (!oldest) {
            return;
        }
        bytes_ -= oldest->picture.sizeInBytes();
        oldest->picture = QImage();
    }
}

void SnapshotStore::work() {
    // Writing a file nobody waits for must not take the processor from the window or a filter run.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            working_ = true;
        }
        QString failure;
        if (job.kind == Job::Kind::Write) {
            try {
                writeFileSafely(job.path,
                                encodeImage(job.picture, losslessFormat(job.picture), -1, job.path));
            } catch (const IoError& error) {
                failure = error.message();
            }
            job.picture = QImage();
        } else {
            QFile::remove(job.path);
        }
        if (!failure.isEmpty()) {
            Q_EMIT writeFailed(failure); // before the store reports idle, so waiting callers see it queued
        }
        {
            std::lock_guard lock(mutex_);
            if (job.kind == Job::Kind::Write) {
                const auto it = held_.find(job.index);
                if (it != held_.end() && it->second.order == job.order) {
                    // A failed file leaves the picture in memory as its only copy, until the budget needs the
                    // room.
                    it->second.settled = true;
                    trimToBudget();
                }
            }
            working_ = false;
            if (jobs_.empty()) {
                idle_.notify_all();
            }
        }
    }
}

} // namespace lumetra
