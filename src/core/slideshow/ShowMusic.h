#pragma once

#include <QString>

namespace lumetra {

// The music of a running show, as the players drive it: one file at a time, polled on each tick
// (is it playing, has its current time reached its duration) rather than followed by events.
class ShowMusic {
public:
    virtual ~ShowMusic() = default;

    // Stops and forgets the file.
    virtual void clear() = 0;
    virtual void setFileName(const QString& path) = 0;
    // Plays the file set last; false when it cannot be played (missing, not audio).
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds. currentTime() equals duration() once the file has ended; both are 0 while nothing
    // is loaded.
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
};

} // namespace lumetra
