#pragma once

#include "media/MediaPlayer.h"
#include "slideshow/ShowMusic.h"

namespace lumetra {

// The background music of the slide shows: one file at a time, no pictures. The shows poll it on their
// timer (is it playing, has its current time reached its duration) instead of waiting for events.
class MusicPlayer : public QObject, public ShowMusic {
    Q_OBJECT
public:
    explicit MusicPlayer(QObject* parent = nullptr);

    // Stops and forgets the file.
    void clear() override;
    void setFileName(const QString& path) override;
    QString fileName() const { return fileName_; }
    // Opens the file set last (once) and plays it; false, with errorString(), when it cannot be played.
    bool play() override;
    void stop() override;
    bool isPlaying() const override;
    double currentTime() const override; // seconds; equals duration() once the file has ended
    double duration() const override;    // 0 while nothing is loaded
    QString errorString() const { return player_.errorString(); }
    MediaPlayer& engine() { return player_; }

private:
    MediaPlayer player_;
    QString fileName_;
};

} // namespace lumetra
