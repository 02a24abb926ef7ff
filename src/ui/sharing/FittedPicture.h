#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace lumetra {

// Shows a picture as large as fits, centred, keeping its proportions. The scaled copy is made once per
// size, so a large photo is not scaled again on every repaint.
class FittedPicture : public QWidget {
public:
    using QWidget::QWidget;

    void setPicture(const QImage& picture) {
        picture_ = picture;
        scaled_ = QImage();
        update();
    }
    const QImage& picture() const { return picture_; }

    // A fast reduction to twice the size and a smooth one from there: nearly the quality of a smooth
    // reduction of a camera picture in a fraction of its time.
    static QImage fitted(const QImage& picture, const QSize& box) {
        if (picture.isNull() || box.isEmpty()) {
            return {};
        }
        const QSize target = picture.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        QImage source = picture;
        if (source.width() > 4 * target.width() && source.height() > 4 * target.height()) {
            source = source.scaled(target * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        return source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture_.isNull()) {
            return;
        }
        const QSize box = size().boundedTo(picture_.size()); // small pictures are not blown up
        if (scaled_.isNull() ||
            scaled_.size() != picture_.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))) {
            scaled_ = fitted(picture_, box);
        }
        QPainter painter(this);
        painter.drawImage((width() - scaled_.width()) / 2, (height() - scaled_.height()) / 2, scaled_);
    }

private:
    QImage picture_;
    QImage scaled_;
};

} // namespace lumetra
