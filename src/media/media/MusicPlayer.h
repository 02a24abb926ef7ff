#pragma once

#include "media/MediaPlayer.h"

namespace lumetra {

// The background music of the slide shows: one file at a time, no pictures. The shows poll it on their
// timer (is it playing, has its current time reached its duration) instead of waiting for events.
class MusicPlayer : public QObject {
    Q_OBJECT
public:
    explicit MusicPlayer(QObject* parent = nullptr);

    // Stops and forgets the file.
    void clear();
    void setFileName(const QString& path);
    QString fileName() const { return fileName_; }
    // Opens the file set last (once) and plays it; false, with errorString(), when it cannot be played.
    bool play();
    void stop();
    bool isPlaying() const;
    double currentTime() const; // seconds; equals duration() once the file has ended
    double duration() const;    // 0 while nothing is loaded
    QString errorString() const { return player_.errorString(); }
    MediaPlayer& engine() { return player_; }

private:
    MediaPlayer player_;
    QString fileName_;
};

} // namespace lumetra
