#include "editor/PictureView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace lumetra {

PictureView::PictureView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("Image1"));
    setToolTip(QStringLiteral("Edit Image or Photo - Double Click or Right Click"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAcceptDrops(true);
}

void PictureView::setPicture(const QImage& picture) {
    picture_ = picture;
    preview_ = QImage();
    scaled_ = QImage();
    update();
}

void PictureView::setPreview(const QImage& preview) {
    preview_ = preview;
    update();
}

void PictureView::setMode(Mode mode) {
    mode_ = mode;
    update();
}

void PictureView::zoomBy(double step) {
    scaleX_ += step;
    scaleY_ += step;
    update();
}

QRectF PictureView::pictureRect() const {
    if (picture_.isNull()) {
        return {};
    }
    const QSizeF size = picture_.size();
    switch (mode_) {
    case Mode::Stretch:
        return QRectF(rect());
    case Mode::Original:
        return QRectF(QPointF(0, 0), QSizeF(size.width() * scaleX_, size.height() * scaleY_));
    case Mode::Fit: {
        // Large pictures shrink to fit, small ones keep their size; both are centred.
        const double scale = std::min({1.0, width() / size.width(), height() / size.height()});
        const QSizeF shown = size * scale;
        return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    }
    }
    return {};
}

QPointF PictureView::toPicture(const QPointF& viewPoint) const {
    const QRectF shown = pictureRect();
    if (shown.isEmpty() || picture_.isNull()) {
        return viewPoint;
    }
    return {(viewPoint.x() - shown.x()) * picture_.width() / shown.width(),
            (viewPoint.y() - shown.y()) * picture_.height() / shown.height()};
}

QPointF PictureView::fromPicture(const QPointF& picturePoint) const {
    const QRectF shown = pictureRect();
    if (picture_.isNull() || picture_.width() == 0 || picture_.height() == 0) {
        return picturePoint;
    }
    return {shown.x() + picturePoint.x() * shown.width() / picture_.width(),
            shown.y() + picturePoint.y() * shown.height() / picture_.height()};
}

void PictureView::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, mode_ != Mode::Original);
    const QRectF shown = pictureRect();
    if (!preview_.isNull() && mode_ != Mode::Original) {
        painter.drawImage(shown, preview_);
        return;
    }
    if (mode_ == Mode::Original) {
        // Negative factors mirror the picture about the view's origin.
        painter.scale(scaleX_, scaleY_);
        painter.drawImage(QPointF(0, 0), picture_);
        return;
    }
    if (scaled_.size() != shown.size().toSize()) {
        scaled_ = picture_.scaled(shown.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter.drawImage(shown.topLeft(), scaled_);
}

void PictureView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and a release on the picture.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

void PictureView::mouseDoubleClickEvent(QMouseEvent* event) {
    Q_EMIT doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

namespace {

// The file a drop carries: a local file address, or a path as text.
QString droppedPath(const QMimeData* data) {
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) {
        return data->urls().first().toLocalFile();
    }
    return data->hasText() ? data->text().trimmed() : QString();
}

} // namespace

void PictureView::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedPath(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void PictureView::dropEvent(QDropEvent* event) {
    const QString path = droppedPath(event->mimeData());
    if (!path.isEmpty()) {
        event->acceptProposedAction();
        Q_EMIT fileDropped(path);
    }
}

} // namespace lumetra
