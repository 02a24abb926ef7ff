#pragma once

#include "media/AudioOutput.h"
#include "media/FilterGraph.h"
#include "media/MediaClock.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace lumetra {

// One open file: the demuxer and decoders, the decoder thread that fills the picture queue and the sound
// feed, and the presenter thread that hands each picture over when the clock reaches it.
class PlayerCore {
public:
    struct Callbacks {
        // All three are called on the player's threads; the receiver passes them on to its own.
        std::function<void()> frameAvailable; // takeFrame() has a new picture
        std::function<void()> ended;
        std::function<void(const QString&)> failed;
        // No picture or sound came out of the file: play has stopped for good, with the reason.
        std::function<void(const QString&)> unplayable;
    };

    explicit PlayerCore(Callbacks callbacks);
    ~PlayerCore();
    PlayerCore(const PlayerCore&) = delete;
    PlayerCore& operator=(const PlayerCore&) = delete;

    // How long the decoders may take, from opening, to bring out a first picture or sound before the
    // file counts as unplayable. Set before open().
    void setStartTimeout(std::chrono::milliseconds timeout) { startTimeout_ = timeout; }

    // Opens and starts the threads, paused at the start with the first picture on its way.
    bool open(const QString& path, const QString& options, const QString& videoFilters,
              const QString& audioFilters, double volume, QString* error);

    // open() in two steps: the demuxer, which may wait on the network and can run on any thread, then
    // the decoders, the sound output and the threads, on the thread that owns the player.
    bool openInput(const QString& path, const QString& options, QString* error);
    bool start(const QString& videoFilters, const QString& audioFilters, double volume, QString* error);
    // Ends a wait of openInput() on another thread; it then fails. Safe from any thread.
    void abortInput() { aborted_ = true; }

    void play();
    void pause();
    void step();
    // Seeks to seconds of the file, and takes new filters along when given.
    void seek(double seconds);
    void setFilters(const QString& videoFilters, const QString& audioFilters);

    bool playing() const;
    bool paused() const;
    bool ended() const;
    double position() const;
    double duration() const { return duration_; }
    bool hasVideo() const { return video_ != nullptr; }
    bool hasAudio() const { return audio_ != nullptr; }
    bool audioActive() const { return output_ && output_->active(); }
    AudioFeed& feed() { return feed_; }
    // The newest picture handed over, once; null when none came since the last call.
    QImage takeFrame();

private:
    struct Picture {
        QImage image;
        double time;
    };

    void decodeLoop();
    void presentLoop();
    bool openDecoder(int stream, AVCodecContext** decoder, QString* error);
    bool readyVideoGraph(const AVFrame* frame);
    bool readyAudioGraph(const AVFrame* frame);
    void handOver(QImage image);
    void restartAt(double seconds);
    void decodePacket(AVPacket* packet);
    void drainDecoder(AVCodecContext* decoder, bool endOfStream);
    void filterVideo(AVFrame* frame);
    void filterAudio(AVFrame* frame);
    void pullVideo();
    void pullAudio();
    bool wantMoreLocked() const;
    double fileTime(int64_t pts, int stream) const;
    double playRate() const;
    bool checkStartLocked(std::unique_lock<std::mutex>& lock);
    void noteDecodeError(int code);

    Callbacks callbacks_;
    MediaClock clock_;
    AudioFeed feed_{clock_};
    std::unique_ptr<AudioOutput> output_;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int videoStream_ = -1;
    int audioStream_ = -1;
    double duration_ = 0;
    double startOffset_ = 0; // the file's first time stamp, so that positions start at 0
    double frameDuration_ = 0.04;
    FilterGraph videoGraph_;
    FilterGraph audioGraph_;
    AVFrame* scratch_ = nullptr;
    AVFrame* filtered_ = nullptr;

    // Decoder thread state.
    double dropBefore_ = 0;       // pictures and sound before this time are decoded but not kept
    double audioGraphStart_ = -1; // file time of the first sound fed since the audio chain was built
    qint64 audioSamplesOut_ = 0;
    double lastVideoTime_ = 0;
    double lastAudioEnd_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Picture> pictures_;
    qint64 pictureBytes_ = 0;
    QString videoFilters_;
    QString audioFilters_;
    QString graphVideoFilters_; // the decoder thread's copies, taken with each seek
    QString graphAudioFilters_;
    bool seekPending_ = false;
    double seekTarget_ = 0;
    bool endOfInput_ = false; // everything decoded
    double endTime_ = 0;      // file time of the end of the last picture or sound
    bool playing_ = false;
    bool paused_ = false;
    bool ended_ = false;
    bool showNext_ = false; // hand over the next picture even while paused (after opening or seeking)
    int stepsPending_ = 0;
    bool holdClock_ = false; // without sound, the clock waits for the first picture after a seek
    bool quit_ = false;
    std::atomic<bool> aborted_{false};
    // Whether anything was ever decoded; until then a watch runs from the moment of opening.
    bool decodedAny_ = false;
    bool unplayable_ = false; // play stopped for good: nothing could be decoded
    QString decodeError_;     // the decoders' last complaint, for the message
    QString fileName_;
    std::chrono::milliseconds startTimeout_{5000};
    std::chrono::steady_clock::time_point openedAt_;
    quint64 generation_ = 0;        // counts seeks; output decoded for an older one is dropped
    quint64 decoderGeneration_ = 0; // the seek the decoder thread works for
    QImage latest_;
    bool framePosted_ = false;
    std::thread decoder_;
    std::thread presenter_;
};

} // namespace lumetra
