#pragma once

#include <QImage>
#include <QWidget>

namespace lumetra {

class MediaPlayer;

// A picture fitted into the widget on black, keeping its aspect. Bound to a player it shows the video
// frames as they come, unsmoothed (frames are repainted many times a second, and a sharp frame at the
// file's own pixels matters more than a soft one); the album pictures are shown smoothed.
class MediaView : public QWidget {
    Q_OBJECT
public:
    explicit MediaView(QWidget* parent = nullptr);

    // Shows player's frames from now on (the last one stays on screen when the file closes).
    void setPlayer(MediaPlayer* player);
    MediaPlayer* player() const { return player_; }
    void setSmoothing(bool smooth);
    // Puts picture on screen; a null picture leaves the view black.
    void setBitmap(const QImage& picture);
    // The picture on screen, at its own size.
    const QImage& bitmap() const { return bitmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MediaPlayer* player_ = nullptr;
    QImage bitmap_;
    bool smooth_ = false;
};

} // namespace lumetra
