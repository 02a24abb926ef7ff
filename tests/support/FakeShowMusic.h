#pragma once

#include "slideshow/ShowMusic.h"

#include <QFileInfo>
#include <QStringList>

namespace lumetra {

// Music whose time the test moves: files that exist play for `length` seconds each.
class FakeShowMusic : public ShowMusic {
public:
    void clear() override {
        stop();
        file_.clear();
        loaded_ = false;
    }
    void setFileName(const QString& path) override {
        if (path != file_) {
            file_ = path;
            loaded_ = false;
            position_ = 0;
        }
    }
    bool play() override {
        if (!QFileInfo(file_).isFile()) {
            return false;
        }
        loaded_ = true;
        playing_ = position_ < length;
        if (playing_) {
            played.append(file_);
        }
        return true;
    }
    void stop() override {
        playing_ = false;
        ++stops;
    }
    bool isPlaying() const override { return playing_; }
    double currentTime() const override { return position_; }
    double duration() const override { return loaded_ ? length : 0; }

    // Plays on for seconds; the file ends at its length.
    void elapse(double seconds) {
        if (playing_) {
            position_ = std::min(length, position_ + seconds);
            playing_ = position_ < length;
        }
    }

    double length = 10;
    QStringList played; // every file started, in order
    int stops = 0;

private:
    QString file_;
    bool loaded_ = false;
    bool playing_ = false;
    double position_ = 0;
};

} // namespace lumetra
