#include "media/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumetra {

void AudioFeed::push(QByteArray pcm, double fileTime, double rate) {
    std::lock_guard lock(mutex_);
    queued_ += pcm.size();
    chunks_.push_back({std::move(pcm), fileTime, rate});
}

qint64 AudioFeed::queuedBytes() const {
    std::lock_guard lock(mutex_);
    return queued_;
}

void AudioFeed::flush(double fileTime) {
    std::lock_guard lock(mutex_);
    chunks_.clear();
    frontOffset_ = 0;
    queued_ = 0;
    // What the device holds still plays out; the clock stands at the new time meanwhile.
    segments_.clear();
    segments_.push_back({0, handed_, fileTime, 0});
    lastTime_ = fileTime;
    inputEnded_ = false;
    silentRun_ = 0;
}

void AudioFeed::setInputEnded() {
    std::lock_guard lock(mutex_);
    inputEnded_ = true;
}

void AudioFeed::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

void AudioFeed::setTap(SampleTap tap) {
    std::lock_guard lock(mutex_);
    tap_ = std::move(tap);
}

double AudioFeed::segmentEnd(const Segment& segment) const {
    return segment.fileTime + double(segment.length) / kBytesPerSecond * segment.rate;
}

void AudioFeed::appendSegment(qint64 length, double fileTime, double rate) {
    if (!segments_.empty()) {
        Segment& last = segments_.back();
        // Runs that continue each other (the usual case) stay one segment.
        if (last.rate == rate && std::abs(segmentEnd(last) - fileTime) < 1e-6) {
            last.length += length;
            handed_ += length;
            return;
        }
    }
    segments_.push_back({handed_, length, fileTime, rate});
    handed_ += length;
}

qint64 AudioFeed::read(char* data, qint64 maxBytes, qint64 heldBytes) {
    maxBytes &= ~qint64(3);
    SampleTap tap;
    qint64 written = 0;
    {
        std::lock_guard lock(mutex_);
        // The clock follows the sound being heard: everything handed over minus what the device holds.
        const qint64 played = std::max<qint64>(0, handed_ - std::max<qint64>(0, heldBytes));
        while (segments_.size() > 1 && segments_.front().start + segments_.front().length <= played) {
            segments_.pop_front();
        }
        if (!segments_.empty()) {
            const Segment& now = segments_.front();
            const qint64 into = std::clamp<qint64>(played - now.start, 0, now.length);
            const bool inside = played < now.start + now.length;
            clock_.set(now.fileTime + double(into) / kBytesPerSecond * now.rate, inside ? now.rate : 0);
        }
        if (!paused_) {
            while (written < maxBytes && !chunks_.empty()) {
                Chunk& chunk = chunks_.front();
                const qint64 take = std::min<qint64>(maxBytes - written, chunk.pcm.size() - frontOffset_);
                std::memcpy(data + written, chunk.pcm.constData() + frontOffset_, size_t(take));
                appendSegment(take, chunk.fileTime + double(frontOffset_) / kBytesPerSecond * chunk.rate,
                              chunk.rate);
                lastTime_ = segmentEnd(segments_.back());
                lastRate_ = chunk.rate;
                written += take;
                frontOffset_ += take;
                queued_ -= take;
                if (frontOffset_ >= chunk.pcm.size()) {
                    chunks_.pop_front();
                    frontOffset_ = 0;
                }
            }
        }
        if (written < maxBytes) {
            // Short of sound: the rest is silence. The device must get all it asks for, or the sound
            // server keeps waiting to fill its buffer and never starts.
            const qint64 silence = maxBytes - written;
            std::memset(data + written, 0, size_t(silence));
            // The clock waits for late sound, but not for sound that will never come: after the end, or
            // when a stream stops short of the pictures, time runs on.
            const bool runOn = !paused_ && (inputEnded_ || silentRun_ >= kBytesPerSecond / 2);
            appendSegment(silence, lastTime_, runOn ? lastRate_ : 0);
            lastTime_ = segmentEnd(segments_.back());
            silentRun_ = written > 0 || paused_ ? 0 : silentRun_ + silence;
            written = maxBytes;
        } else {
            silentRun_ = 0;
        }
        tap = tap_;
    }
    const double volume = volume_.load();
    auto* samples = reinterpret_cast<qint16*>(data);
    const qsizetype count = qsizetype(written / 2);
    if (volume < 1.0) {
        const int scale = int(std::clamp(volume, 0.0, 1.0) * 65536.0);
        for (qsizetype i = 0; i < count; ++i) {
            samples[i] = qint16((int(samples[i]) * scale) >> 16);
        }
    }
    if (tap) {
        tap(samples, count);
    }
    return written;
}

namespace {

QAudioFormat outputFormat() {
    QAudioFormat format;
    format.setSampleRate(AudioFeed::kRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

struct AudioOutput::Device {
    QAudioSink* sink = nullptr;
    QIODevice* input = nullptr; // the sink's own buffer, written to on each tick
    QTimer* ticker = nullptr;
    QByteArray block;

    // Tops the device up with exactly what it has room for: the sound server starts playing only once
    // its buffer is full, so a partial top-up could leave it waiting forever.
    void feed(AudioFeed& source) {
        const qint64 room = qint64(sink->bytesFree()) & ~qint64(3);
        if (room <= 0 || !input) {
            return;
        }
        if (block.size() < room) {
            block.resize(room);
        }
        const qint64 held = qint64(sink->bufferSize()) - sink->bytesFree();
        const qint64 filled = source.read(block.data(), room, held);
        input->write(block.constData(), filled);
    }
};

bool AudioOutput::deviceAvailable() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    return !device.isNull() && device.isFormatSupported(outputFormat());
}

AudioOutput::AudioOutput(AudioFeed& feed)
    : feed_(feed) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(outputFormat())) {
        return;
    }
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("audio output"));
    thread_->start();
    worker_ = new QObject;
    worker_->moveToThread(thread_);
    device_ = new Device;
    QMetaObject::invokeMethod(
        worker_,
        [this, device] {
            device_->sink = new QAudioSink(device, outputFormat(), worker_);
            // A tenth of a second in the device: pausing and seeking are heard at once.
            device_->sink->setBufferSize(AudioFeed::kBytesPerSecond / 10);
            device_->ticker = new QTimer(worker_);
            device_->ticker->setTimerType(Qt::PreciseTimer);
            device_->ticker->setInterval(10);
            QObject::connect(device_->ticker, &QTimer::timeout, worker_, [this] { device_->feed(feed_); });
        },
        Qt::BlockingQueuedConnection);
    active_ = true;
}

AudioOutput::~AudioOutput() {
    if (!thread_) {
        return;
    }
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            device_->sink->stop();
            delete worker_; // the sink and the ticker with it
            worker_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
    delete device_;
}

bool AudioOutput::resume() {
    if (!active_) {
        return false;
    }
    feed_.setPaused(false);
    bool ok = true;
    QMetaObject::invokeMethod(
        worker_,
        [this, &ok] {
            if (!device_->input) {
                device_->input = device_->sink->start();
            } else {
                device_->sink->resume();
            }
            ok = device_->input && device_->sink->error() == QAudio::NoError;
            if (ok) {
                device_->feed(feed_);
                device_->ticker->start();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        active_ = false;
    }
    return ok;
}

void AudioOutput::suspend() {
    feed_.setPaused(true);
    if (!active_) {
        return;
    }
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            device_->ticker->stop();
            if (device_->input) {
                device_->sink->suspend();
            }
        },
        Qt::BlockingQueuedConnection);
}

} // namespace lumetra
