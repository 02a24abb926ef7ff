#pragma once

#include "media/MediaClock.h"

#include <QByteArray>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QObject;

namespace lumetra {

// Signed 16-bit stereo sound on its way to the audio device, with the file time each byte belongs to.
// The decoder thread pushes; the device's thread reads and, from what the device still holds, sets the
// clock to the time of the sound being heard.
class AudioFeed {
public:
    static constexpr int kRate = 48000;
    static constexpr int kBytesPerSecond = kRate * 4;
    using SampleTap = std::function<void(const qint16* samples, qsizetype count)>;

    explicit AudioFeed(MediaClock& clock)
        : clock_(clock) {}

    // rate: seconds of the file per second of sound (2 at double speed).
    void push(QByteArray pcm, double fileTime, double rate);
    qint64 queuedBytes() const;
    // Drops what is queued; what the device still holds is heard as standing at fileTime.
    void flush(double fileTime);
    void setPaused(bool paused);
    // No more sound will come: from here the clock runs on through the silence at the last speed.
    void setInputEnded();
    void setVolume(double volume) { volume_.store(volume); }
    double volume() const { return volume_.load(); }
    void setTap(SampleTap tap);

    // Called on the device's thread: fills data with up to maxBytes and sets the clock. heldBytes is what
    // the device has been given and not yet played.
    qint64 read(char* data, qint64 maxBytes, qint64 heldBytes);

private:
    struct Chunk {
        QByteArray pcm;
        double fileTime;
        double rate;
    };
    // A run of bytes handed to the device; rate 0 for silence and for sound left over from before a seek.
    struct Segment {
        qint64 start;
        qint64 length;
        double fileTime;
        double rate;
    };
    void appendSegment(qint64 length, double fileTime, double rate);
    double segmentEnd(const Segment& segment) const;

    MediaClock& clock_;
    mutable std::mutex mutex_;
    std::deque<Chunk> chunks_;
    qsizetype frontOffset_ = 0;
    qint64 queued_ = 0;
    std::deque<Segment> segments_;
    qint64 handed_ = 0;
    double lastTime_ = 0;
    double lastRate_ = 1;
    bool inputEnded_ = false;
    qint64 silentRun_ = 0; // bytes of silence handed in a row while sound was expected
    bool paused_ = true;
    std::atomic<double> volume_{1.0};
    SampleTap tap_;
};

// The audio device: a QAudioSink in pull mode on a thread of its own, so a busy window never starves it.
class AudioOutput {
public:
    explicit AudioOutput(AudioFeed& feed);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // True when a default output device exists that takes 48 kHz stereo 16-bit sound.
    static bool deviceAvailable();
    // Starts or resumes the device; false when it cannot play (the caller then runs on the system clock).
    bool resume();
    void suspend();
    bool active() const { return active_.load(); }

private:
    AudioFeed& feed_;
    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr;
    struct Device;
    Device* device_ = nullptr; // lives on thread_
    std::atomic<bool> active_{false};
};

} // namespace lumetra
