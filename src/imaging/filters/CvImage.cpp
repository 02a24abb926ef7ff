#include "filters/CvImage.h"

#include <cstdlib>
#include <deque>
#include <mutex>

namespace lumetra {

namespace {

// Picture memory given back by images that are gone, kept for the next picture of the same size. A
// few buffers are enough for a filter run or a slide show, which release each picture before they
// ask for the one after next.
class BufferPool {
public:
    static BufferPool& instance() {
        static auto* pool = new BufferPool; // never destroyed: images may outlive static destruction
        return *pool;
    }

    uchar* take(size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                if (it->bytes == bytes) {
                    uchar* data = it->data;
                    free_.erase(it);
                    return data;
                }
            }
        }
        return static_cast<uchar*>(std::aligned_alloc(kAlignment, roundedUp(bytes)));
    }

    void giveBack(uchar* data, size_t bytes) {
        uchar* dropped = nullptr;
        {
            std::lock_guard lock(mutex_);
            free_.push_back({data, bytes});
            if (free_.size() > kKept) {
                dropped = free_.front().data;
                free_.pop_front();
            }
        }
        std::free(dropped);
    }

private:
    struct Buffer {
        uchar* data;
        size_t bytes;
    };
    static constexpr size_t kKept = 2;
    static constexpr size_t kAlignment = 64;
    static size_t roundedUp(size_t bytes) { return (bytes + kAlignment - 1) / kAlignment * kAlignment; }

    std::mutex mutex_;
    std::deque<Buffer> free_;
};

struct Lease {
    uchar* data;
    size_t bytes;
};

void giveBackLease(void* info) {
    auto* lease = static_cast<Lease*>(info);
    BufferPool::instance().giveBack(lease->data, lease->bytes);
    delete lease;
}

} // namespace

QImage blankLike(const QImage& like) {
    if (like.isNull()) {
        return QImage(like.size(), like.format());
    }
    const qsizetype bytesPerLine = (qsizetype(like.width()) * like.depth() + 31) / 32 * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(like.height());
    uchar* data = BufferPool::instance().take(bytes);
    if (!data) {
        return QImage(like.size(), like.format());
    }
    auto* lease = new Lease{data, bytes};
    QImage image(data, like.width(), like.height(), bytesPerLine, like.format(), giveBackLease, lease);
    if (like.format() == QImage::Format_Indexed8 || like.format() == QImage::Format_Mono ||
        like.format() == QImage::Format_MonoLSB) {
        image.setColorTable(like.colorTable());
    }
    return image;
}

} // namespace lumetra
