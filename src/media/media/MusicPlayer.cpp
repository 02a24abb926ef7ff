#include "media/MusicPlayer.h"

namespace lumetra {

MusicPlayer::MusicPlayer(QObject* parent)
    : QObject(parent) {}

void MusicPlayer::clear() {
    player_.CloseMovie();
    fileName_.clear();
}

void MusicPlayer::setFileName(const QString& path) {
    if (path != fileName_) {
        player_.CloseMovie();
        fileName_ = path;
    }
}

bool MusicPlayer::play() {
    if (fileName_.isEmpty()) {
        return false;
    }
    if (!player_.isOpen() && !player_.OpenMovie(fileName_)) {
        return false;
    }
    player_.Play();
    return true;
}

void MusicPlayer::stop() {
    player_.Pause();
}

bool MusicPlayer::isPlaying() const {
    return player_.Playing();
}

double MusicPlayer::currentTime() const {
    return player_.Position();
}

double MusicPlayer::duration() const {
    return player_.Duration();
}

} // namespace lumetra
