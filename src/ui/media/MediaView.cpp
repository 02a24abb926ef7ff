#include "media/MediaView.h"

#include "media/MediaPlayer.h"

#include <QPainter>

namespace lumetra {

MediaView::MediaView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
}

void MediaView::setPlayer(MediaPlayer* player) {
    if (player_) {
        disconnect(player_, nullptr, this, nullptr);
    }
    player_ = player;
    if (player_) {
        connect(player_, &MediaPlayer::frameReady, this, &MediaView::setBitmap);
    }
}

void MediaView::setSmoothing(bool smooth) {
    smooth_ = smooth;
    update();
}

void MediaView::setBitmap(const QImage& picture) {
    bitmap_ = picture;
    update();
}

void MediaView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (bitmap_.isNull()) {
        return;
    }
    const QSize fitted = bitmap_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
    painter.drawImage(target, bitmap_);
}

} // namespace lumetra
