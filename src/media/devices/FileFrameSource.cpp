/*
 * Reads a video file's size and frame rate once at construction, then plays the file through a
 * MediaPlayer and passes its frames on as a live source would. The player is made by the first
 * successful start() and kept, so stop() only pauses it and a later start() resumes it. The
 * active_ flag decides whether the player's signals have any effect on frames and looping.
 */
#include "devices/FileFrameSource.h"

#include "media/MediaPlayer.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace lumetra {

namespace {

// The first video stream's size and rate, read from the file's header; none when it has no video.
QList<CaptureFormat> formatsOf(const QString& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return {};
    }
    QList<CaptureFormat> formats;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int stream = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream >= 0) {
            const AVStream* video = context->streams[stream];
            // An unknown average rate has a zero numerator, so the stream's base rate stands in;
            // 30000/1001 gives about 29.97, and a zero denominator gives 0 rather than a division.
            const AVRational rate =
                video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
            formats.append({QSize(video->codecpar->width, video->codecpar->height),
                            rate.den > 0 ? float(av_q2d(rate)) : 0.0f});
        }
    }
    avformat_close_input(&context);
    return formats;
}

} // namespace

FileFrameSource::FileFrameSource(const QString& path, QObject* parent)
    : FrameSource(parent)
    , path_(path)
    , formats_(formatsOf(path)) {}

FileFrameSource::~FileFrameSource() = default;

bool FileFrameSource::start() {
    if (!player_) {
        // Held locally until every check has passed, so a failed start leaves player_ null and the
        // next one opens the file afresh.
        auto player = std::make_unique<MediaPlayer>();
        player->setVolume(0); // a camera makes no sound
        if (!player->OpenMovie(path_)) {
            setErrorString(player->errorString());
            return false;
        }
        if (!player->hasVideo()) {
            setErrorString(QStringLiteral("No video in ") + path_);
            return false;
        }
        connect(player.get(), &MediaPlayer::frameReady, this, [this](const QImage& frame) {
            // A frame that arrives after stop() is dropped here.
            if (active_) {
                handOver(frame);
            }
        });
        connect(player.get(), &MediaPlayer::finished, this, [this] {
            if (active_) {
                ++loops_;
                player_->setPosition(0);
                player_->Play();
            }
        });
        connect(player.get(), &MediaPlayer::errorOccurred, this, [this](const QString& message) {
            // Cleared before the signal goes out, so receivers already see the source as inactive.
            active_ = false;
            player_->Pause();
            setErrorString(message);
            Q_EMIT errorOccurred(message);
        });
        player_ = std::move(player);
    }
    setErrorString({});
    active_ = true;
    player_->Play();
    return true;
}

void FileFrameSource::stop() {
    active_ = false;
    if (player_) {
        player_->Pause();
    }
}

} // namespace lumetra
