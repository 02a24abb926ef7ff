#include "media/PlayerCore.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace lumetra {

namespace {

using namespace std::chrono_literals;

// How far the decoder reads ahead: enough pictures and sound to ride out a slow moment, bounded so a
// large film cannot fill the memory.
constexpr std::size_t kPicturesAhead = 8;
constexpr std::size_t kPicturesMax = 48;
constexpr qint64 kPictureBytesMax = 192LL << 20;
constexpr qint64 kSoundAhead = AudioFeed::kBytesPerSecond / 2;
constexpr qint64 kSoundMax = qint64(AudioFeed::kBytesPerSecond) * 4;

// "key=value:key=value" into demuxer options.
AVDictionary* parseOptions(const QString& options) {
    AVDictionary* dictionary = nullptr;
    for (const QString& pair : options.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0) {
            av_dict_set(&dictionary, pair.left(equals).trimmed().toUtf8().constData(),
                        pair.mid(equals + 1).trimmed().toUtf8().constData(), 0);
        }
    }
    return dictionary;
}

} // namespace

PlayerCore::PlayerCore(Callbacks callbacks)
    : callbacks_(std::move(callbacks)) {
    scratch_ = av_frame_alloc();
    filtered_ = av_frame_alloc();
}

PlayerCore::~PlayerCore() {
    aborted_ = true; // a read from the network that waits gives up
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (decoder_.joinable()) {
        decoder_.join();
    }
    if (presenter_.joinable()) {
        presenter_.join();
    }
    output_.reset();
    videoGraph_.reset();
    audioGraph_.reset();
    av_frame_free(&scratch_);
    av_frame_free(&filtered_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    avformat_close_input(&format_);
}

bool PlayerCore::openDecoder(int stream, AVCodecContext** decoder, QString* error) {
    const AVCodecParameters* parameters = format_->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        *error = QStringLiteral("no decoder for %1")
                     .arg(QString::fromLatin1(avcodec_get_name(parameters->codec_id)));
        return false;
    }
    *decoder = avcodec_alloc_context3(codec);
    int rc = avcodec_parameters_to_context(*decoder, parameters);
    if (rc >= 0) {
        (*decoder)->pkt_timebase = format_->streams[stream]->time_base;
        (*decoder)->thread_count = 0; // as many as the machine has
        rc = avcodec_open2(*decoder, codec, nullptr);
    }
    if (rc < 0) {
        *error = ffmpegError(rc);
        avcodec_free_context(decoder);
        return false;
    }
    return true;
}

bool PlayerCore::open(const QString& path, const QString& options, const QString& videoFilters,
                      const QString& audioFilters, double volume, QString* error) {
    return openInput(path, options, error) && start(videoFilters, audioFilters, volume, error);
}

bool PlayerCore::openInput(const QString& path, const QString& options, QString* error) {
    const QString name = QFileInfo(path).fileName();
    fileName_ = name;
    format_ = avformat_alloc_context();
    if (!format_) {
        *error = QStringLiteral("\"%1\" cannot be played: out of memory").arg(name);
        return false;
    }
    // Reading from the network can wait long; abortInput() ends the wait.
    format_->interrupt_callback.callback = [](void* core) {
        return static_cast<PlayerCore*>(core)->aborted_.load() ? 1 : 0;
    };
    format_->interrupt_callback.opaque = this;
    AVDictionary* dictionary = parseOptions(options);
    int rc = avformat_open_input(&format_, QFile::encodeName(path).constData(), nullptr, &dictionary);
    av_dict_free(&dictionary);
    if (rc >= 0) {
        rc = avformat_find_stream_info(format_, nullptr);
    }
    if (rc < 0) {
        *error = QStringLiteral("\"%1\" cannot be played: %2")
                     .arg(name, aborted_.load() ? QStringLiteral("opening was cancelled") : ffmpegError(rc));
        return false;
    }
    return true;
}

bool PlayerCore::start(const QString& videoFilters, const QString& audioFilters, double volume,
                       QString* error) {
    const QString name = fileName_;
    videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The cover picture of a music file is not a film: such a file shows nothing and plays its sound.
    if (videoStream_ >= 0 && (format_->streams[videoStream_]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        videoStream_ = -1;
    }
    audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    QString videoError;
    QString audioError;
    if (videoStream_ >= 0 && !openDecoder(videoStream_, &video_, &videoError)) {
        videoStream_ = -1;
    }
    if (audioStream_ >= 0 && !openDecoder(audioStream_, &audio_, &audioError)) {
        audioStream_ = -1;
    }
    if (!video_ && !audio_) {
        const QString reason = !videoError.isEmpty()   ? videoError
                               : !audioError.isEmpty() ? audioError
                                                       : QStringLiteral("it holds no sound or pictures");
        *error = QStringLiteral("\"%1\" cannot be played: %2").arg(name, reason);
        return false;
    }
    if (audio_ && AudioOutput::deviceAvailable()) {
        output_ = std::make_unique<AudioOutput>(feed_);
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const bool used = int(i) == videoStream_ || (int(i) == audioStream_ && audioActive());
        format_->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    if (format_->start_time != AV_NOPTS_VALUE) {
        startOffset_ = double(format_->start_time) / AV_TIME_BASE;
    }
    if (format_->duration > 0) {
        duration_ = double(format_->duration) / AV_TIME_BASE;
    } else {
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVStream* stream = format_->streams[i];
            if (stream->duration > 0) {
                duration_ = std::max(duration_, double(stream->duration) * av_q2d(stream->time_base));
            }
        }
    }
    if (video_) {
        const AVRational rate = av_guess_frame_rate(format_, format_->streams[videoStream_], nullptr);
        if (rate.num > 0 && rate.den > 0) {
            frameDuration_ = av_q2d(av_inv_q(rate));
        }
    }
    feed_.setVolume(volume);
    videoFilters_ = graphVideoFilters_ = videoFilters;
    audioFilters_ = graphAudioFilters_ = audioFilters;
    showNext_ = video_ != nullptr;
    holdClock_ = video_ && !audioActive();
    clock_.set(0, 0);
    openedAt_ = std::chrono::steady_clock::now();
    decoder_ = std::thread([this] { decodeLoop(); });
    presenter_ = std::thread([this] { presentLoop(); });
    return true;
}

double PlayerCore::playRate() const {
    double factor = setptsFactor(videoFilters_);
    if (factor == 1.0) {
        factor = atempoFactor(audioFilters_);
    }
    return 1.0 / factor;
}

double PlayerCore::fileTime(int64_t pts, int stream) const {
    return double(pts) * av_q2d(format_->streams[stream]->time_base) - startOffset_;
}

void PlayerCore::play() {
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            // Play after the end starts the file again.
            ended_ = false;
            seekPending_ = true;
            seekTarget_ = 0;
            ++generation_;
            pictures_.clear();
            pictureBytes_ = 0;
            endOfInput_ = false;
            feed_.flush(0);
            holdClock_ = video_ && !audioActive();
            clock_.set(0, 0);
        }
        playing_ = true;
        paused_ = false;
        if (!audioActive() && !holdClock_) {
            clock_.setRate(playRate());
        }
        clock_.setRunning(true);
    }
    if (output_ && output_->active() && !output_->resume()) {
        // The device refused: the system clock takes over and the sound is left out.
        std::lock_guard lock(mutex_);
        clock_.setRate(playRate());
    }
    wake_.notify_all();
}

void PlayerCore::pause() {
    {
        std::lock_guard lock(mutex_);
        paused_ = true;
        clock_.setRunning(false);
    }
    if (output_) {
        output_->suspend();
    }
    wake_.notify_all();
}

void PlayerCore::step() {
    if (playing()) {
        pause();
    }
    {
        std::lock_guard lock(mutex_);
        paused_ = true;
        ++stepsPending_;
    }
    wake_.notify_all();
}

void PlayerCore::seek(double seconds) {
    seconds = std::clamp(seconds, 0.0, std::max(0.0, duration_));
    {
        std::lock_guard lock(mutex_);
        seekPending_ = true;
        seekTarget_ = seconds;
        ++generation_;
        pictures_.clear();
        pictureBytes_ = 0;
        endOfInput_ = false;
        if (ended_) {
            ended_ = false;
            playing_ = false;
        }
        showNext_ = video_ != nullptr;
        stepsPending_ = 0;
        holdClock_ = video_ && !audioActive();
        feed_.flush(seconds);
        clock_.set(seconds, holdClock_ || audioActive() ? 0 : playRate());
    }
    wake_.notify_all();
}

void PlayerCore::setFilters(const QString& videoFilters, const QString& audioFilters) {
    double at = 0;
    {
        std::lock_guard lock(mutex_);
        videoFilters_ = videoFilters;
        audioFilters_ = audioFilters;
        at = seekPending_ ? seekTarget_ : std::clamp(clock_.get(), 0.0, duration_);
    }
    // The chains hold state (time stamps, sound in flight): they start afresh from where the file is.
    seek(at);
}

bool PlayerCore::playing() const {
    std::lock_guard lock(mutex_);
    return playing_ && !paused_ && !ended_;
}

bool PlayerCore::paused() const {
    std::lock_guard lock(mutex_);
    return paused_ && !ended_;
}

bool PlayerCore::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

double PlayerCore::position() const {
    std::lock_guard lock(mutex_);
    if (ended_) {
        return duration_;
    }
    return std::clamp(clock_.get(), 0.0, std::max(0.0, duration_));
}

QImage PlayerCore::takeFrame() {
    std::lock_guard lock(mutex_);
    framePosted_ = false;
    return std::exchange(latest_, QImage());
}

void PlayerCore::handOver(QImage image) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(image);
        post = !std::exchange(framePosted_, true);
    }
    if (post && callbacks_.frameAvailable) {
        callbacks_.frameAvailable();
    }
}

// ---- decoder thread ----

bool PlayerCore::wantMoreLocked() const {
    const bool sound = audioActive();
    const qint64 queuedSound = sound ? feed_.queuedBytes() : 0;
    const bool wanted = (video_ && pictures_.size() < kPicturesAhead) || (sound && queuedSound < kSoundAhead);
    const bool full = (video_ && (pictures_.size() >= kPicturesMax || pictureBytes_ >= kPictureBytesMax)) ||
                      (sound && queuedSound >= kSoundMax);
    return wanted && !full;
}

void PlayerCore::decodeLoop() {
    AVPacket* packet = av_packet_alloc();
    for (;;) {
        bool seekNow = false;
        double target = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, 20ms, [this] {
                return quit_ || (!unplayable_ && (seekPending_ || (!endOfInput_ && wantMoreLocked())));
            });
            if (quit_) {
                break;
            }
            if (unplayable_) {
                continue;
            }
            if (seekPending_) {
                seekNow = true;
                target = seekTarget_;
                seekPending_ = false;
                decoderGeneration_ = generation_;
                graphVideoFilters_ = videoFilters_;
                graphAudioFilters_ = audioFilters_;
            } else if (endOfInput_ || !wantMoreLocked()) {
                continue;
            }
        }
        if (seekNow) {
            restartAt(target);
            continue;
        }
        const int rc = av_read_frame(format_, packet);
        if (rc < 0) {
            // The end, or a file cut short: play out what was decoded.
            drainDecoder(video_, true);
            drainDecoder(audio_, true);
            std::lock_guard lock(mutex_);
            endOfInput_ = true;
            endTime_ = std::max(video_ ? lastVideoTime_ + frameDuration_ : 0.0, lastAudioEnd_);
            feed_.setInputEnded();
            continue;
        }
        decodePacket(packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void PlayerCore::restartAt(double seconds) {
    const int64_t target = int64_t((seconds + startOffset_) * AV_TIME_BASE);
    if (avformat_seek_file(format_, -1, INT64_MIN, target, target, 0) < 0) {
        av_seek_frame(format_, -1, target, AVSEEK_FLAG_BACKWARD);
    }
    if (video_) {
        avcodec_flush_buffers(video_);
    }
    if (audio_) {
        avcodec_flush_buffers(audio_);
    }
    videoGraph_.reset();
    audioGraph_.reset();
    dropBefore_ = seconds;
    audioGraphStart_ = -1;
    audioSamplesOut_ = 0;
    lastVideoTime_ = seconds;
    lastAudioEnd_ = seconds;
}

void PlayerCore::decodePacket(AVPacket* packet) {
    AVCodecContext* decoder = packet->stream_index == videoStream_                    ? video_
                              : packet->stream_index == audioStream_ && audioActive() ? audio_
                                                                                      : nullptr;
    if (!decoder) {
        return;
    }
    // A damaged packet is skipped; the decoder picks up at the next good one.
    const int rc = avcodec_send_packet(decoder, packet);
    if (rc < 0) {
        noteDecodeError(rc);
        return;
    }
    drainDecoder(decoder, false);
}

void PlayerCore::drainDecoder(AVCodecContext* decoder, bool endOfStream) {
    if (!decoder || (decoder == audio_ && !audioActive())) {
        return;
    }
    if (endOfStream) {
        avcodec_send_packet(decoder, nullptr);
    }
    for (;;) {
        const int rc = avcodec_receive_frame(decoder, scratch_);
        if (rc < 0) {
            if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
                noteDecodeError(rc);
            }
            break;
        }
        if (!decodedAny_) {
            std::lock_guard lock(mutex_);
            decodedAny_ = true;
        }
        if (decoder == video_) {
            filterVideo(scratch_);
        } else {
            filterAudio(scratch_);
        }
        av_frame_unref(scratch_);
    }
    if (endOfStream) {
        FilterGraph& graph = decoder == video_ ? videoGraph_ : audioGraph_;
        if (graph.isConfigured()) {
            graph.push(nullptr);
            decoder == video_ ? pullVideo() : pullAudio();
        }
        avcodec_flush_buffers(decoder);
    }
}

void PlayerCore::noteDecodeError(int code) {
    std::lock_guard lock(mutex_);
    decodeError_ = ffmpegError(code);
}

bool PlayerCore::readyVideoGraph(const AVFrame* frame) {
    if (!videoGraph_.needsRebuild(frame)) {
        return true;
    }
    QString error;
    const AVRational timeBase = format_->streams[videoStream_]->time_base;
    if (videoGraph_.configureVideo(frame, timeBase, graphVideoFilters_, &error)) {
        return true;
    }
    // Filters that do not fit this file are dropped rather than leaving the picture black.
    if (callbacks_.failed) {
        callbacks_.failed(error);
    }
    graphVideoFilters_.clear();
    return videoGraph_.configureVideo(frame, timeBase, QString(), &error);
}

bool PlayerCore::readyAudioGraph(const AVFrame* frame) {
    if (!audioGraph_.needsRebuild(frame)) {
        return true;
    }
    QString error;
    const AVRational timeBase = format_->streams[audioStream_]->time_base;
    if (audioGraph_.configureAudio(frame, timeBase, graphAudioFilters_, AudioFeed::kRate, &error)) {
        return true;
    }
    if (callbacks_.failed) {
        callbacks_.failed(error);
    }
    graphAudioFilters_.clear();
    return audioGraph_.configureAudio(frame, timeBase, QString(), AudioFeed::kRate, &error);
}

void PlayerCore::filterVideo(AVFrame* frame) {
    int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) {
        const double guess = lastVideoTime_ + frameDuration_ + startOffset_;
        pts = int64_t(guess / av_q2d(format_->streams[videoStream_]->time_base));
    }
    // Decoding from the key picture before a seek target: everything before the target is skipped.
    if (fileTime(pts, videoStream_) < dropBefore_ - frameDuration_ / 2) {
        return;
    }
    frame->pts = pts;
    if (!readyVideoGraph(frame) || videoGraph_.push(frame) < 0) {
        return;
    }
    pullVideo();
}

void PlayerCore::pullVideo() {
    const double factor = setptsFactor(graphVideoFilters_);
    while (videoGraph_.pull(filtered_) == 0) {
        const double time =
            double(filtered_->pts) * av_q2d(videoGraph_.outputTimeBase()) / factor - startOffset_;
        QImage image(filtered_->width, filtered_->height, QImage::Format_RGB32);
        const qsizetype rowBytes = qsizetype(filtered_->width) * 4;
        for (int y = 0; y < filtered_->height; ++y) {
            std::memcpy(image.scanLine(y), filtered_->data[0] + qsizetype(y) * filtered_->linesize[0],
                        size_t(rowBytes));
        }
        av_frame_unref(filtered_);
        std::lock_guard lock(mutex_);
        if (decoderGeneration_ != generation_) {
            continue; // a seek came while this was decoded
        }
        pictureBytes_ += image.sizeInBytes();
        pictures_.push_back({std::move(image), time});
        lastVideoTime_ = std::max(lastVideoTime_, time);
        wake_.notify_all();
    }
}

void PlayerCore::filterAudio(AVFrame* frame) {
    const int64_t pts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const double start = pts != AV_NOPTS_VALUE ? fileTime(pts, audioStream_) : lastAudioEnd_;
    const double length = frame->sample_rate > 0 ? double(frame->nb_samples) / frame->sample_rate : 0;
    if (start + length <= dropBefore_) {
        return;
    }
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // WAV leaves the layout open; the tempo and format filters need one.
        const int channels = std::max(1, frame->ch_layout.nb_channels);
        av_channel_layout_uninit(&frame->ch_layout);
        av_channel_layout_default(&frame->ch_layout, channels);
    }
    if (audioGraphStart_ < 0) {
        audioGraphStart_ = start;
        audioSamplesOut_ = 0;
    }
    if (!readyAudioGraph(frame) || audioGraph_.push(frame) < 0) {
        return;
    }
    pullAudio();
}

void PlayerCore::pullAudio() {
    // atempo keeps its own count of samples; the time of each output block follows from how much sound
    // came out since the chain started and how fast it plays.
    const double rate = 1.0 / atempoFactor(graphAudioFilters_);
    while (audioGraph_.pull(filtered_) == 0) {
        const int samples = filtered_->nb_samples;
        QByteArray pcm(reinterpret_cast<const char*>(filtered_->data[0]), qsizetype(samples) * 4);
        av_frame_unref(filtered_);
        const double time = audioGraphStart_ + double(audioSamplesOut_) / AudioFeed::kRate * rate;
        audioSamplesOut_ += samples;
        const double end = audioGraphStart_ + double(audioSamplesOut_) / AudioFeed::kRate * rate;
        std::lock_guard lock(mutex_);
        if (decoderGeneration_ != generation_) {
            continue;
        }
        feed_.push(std::move(pcm), time, rate);
        lastAudioEnd_ = std::max(lastAudioEnd_, end);
    }
}

// ---- presenter thread ----

// A file that opens but never yields a picture or a sound (damaged streams, a payload the decoder
// cannot read) would otherwise show black for ever: once everything is read, or the start timeout has
// passed, with nothing decoded, play stops and the owner hears why. True once play has so stopped.
bool PlayerCore::checkStartLocked(std::unique_lock<std::mutex>& lock) {
    if (unplayable_) {
        return true;
    }
    // Without a sound device a music file is not decoded at all: nothing to wait for.
    if (decodedAny_ || (!video_ && !audioActive())) {
        return false;
    }
    const bool timedOut = std::chrono::steady_clock::now() - openedAt_ >= startTimeout_;
    if (!endOfInput_ && !timedOut) {
        return false;
    }
    unplayable_ = true;
    playing_ = false;
    clock_.setRunning(false);
    pictures_.clear();
    pictureBytes_ = 0;
    QString reason;
    if (!decodeError_.isEmpty()) {
        reason = decodeError_;
    } else if (endOfInput_) {
        reason = QStringLiteral("no picture or sound could be decoded");
    } else {
        reason = QStringLiteral("no picture or sound within %1 seconds")
                     .arg(double(startTimeout_.count()) / 1000.0, 0, 'g', 3);
    }
    const QString message = QStringLiteral("\"%1\" cannot be played: %2").arg(fileName_, reason);
    wake_.notify_all();
    lock.unlock();
    if (output_) {
        output_->suspend();
    }
    if (callbacks_.unplayable) {
        callbacks_.unplayable(message);
    }
    lock.lock();
    return true;
}

void PlayerCore::presentLoop() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (checkStartLocked(lock)) {
            wake_.wait_for(lock, 50ms, [this] { return quit_; });
            continue;
        }
        if (stepsPending_ > 0 || showNext_) {
            if (!pictures_.empty()) {
                Picture picture = std::move(pictures_.front());
                pictures_.pop_front();
                pictureBytes_ -= picture.image.sizeInBytes();
                if (stepsPending_ > 0) {
                    --stepsPending_;
                    clock_.set(picture.time, 0);
                }
                showNext_ = false;
                if (holdClock_) {
                    holdClock_ = false;
                    clock_.set(picture.time, playRate());
                }
                wake_.notify_all();
                lock.unlock();
                handOver(std::move(picture.image));
                lock.lock();
            } else if (endOfInput_) {
                stepsPending_ = 0;
                showNext_ = false;
            } else {
                wake_.wait_for(lock, 10ms);
            }
            continue;
        }
        if (!playing_ || paused_ || ended_) {
            wake_.wait_for(lock, 50ms);
            continue;
        }
        if (!pictures_.empty()) {
            if (holdClock_) {
                holdClock_ = false;
                clock_.set(pictures_.front().time, playRate());
            }
            const double now = clock_.get();
            const double ahead = pictures_.front().time - now;
            if (ahead > 0.002) {
                const double rate = std::max(0.05, playRate());
                wake_.wait_for(lock, std::chrono::duration<double>(std::min(ahead / rate, 0.05)));
                continue;
            }
            Picture picture = std::move(pictures_.front());
            pictures_.pop_front();
            pictureBytes_ -= picture.image.sizeInBytes();
            wake_.notify_all();
            // Behind the clock by more than a picture: skip this one and catch up.
            if (!pictures_.empty() && pictures_.front().time <= now) {
                continue;
            }
            lock.unlock();
            handOver(std::move(picture.image));
            lock.lock();
            continue;
        }
        const bool nothingToDecode = !video_ && !audioActive();
        const double end = nothingToDecode ? duration_ : endTime_;
        const bool soundDone = !audioActive() || feed_.queuedBytes() == 0;
        if ((endOfInput_ || nothingToDecode) && soundDone && clock_.get() >= end - 0.01) {
            ended_ = true;
            clock_.setRunning(false);
            clock_.set(duration_, 0);
            lock.unlock();
            if (output_) {
                output_->suspend();
            }
            if (callbacks_.ended) {
                callbacks_.ended();
            }
            lock.lock();
            continue;
        }
        wake_.wait_for(lock, 10ms);
    }
}

} // namespace lumetra
