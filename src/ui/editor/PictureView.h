#pragma once

#include <QImage>
#include <QWidget>

namespace lumetra {

// Image1: shows the picture being edited. It fits the picture into itself without enlarging it,
// stretches it over itself, or shows it at its pixel size times the zoom factors, where one screen
// pixel is one picture pixel at zoom 1 (the drawing tools rely on that).
class PictureView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Fit, Stretch, Original };

    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    // A quick stand-in drawn over the whole picture area until the next setPicture (already at
    // display size, so it costs nothing to paint).
    void setPreview(const QImage& preview);
    // The size the picture is shown at in the Fit and Stretch modes.
    QSize displaySize() const { return pictureRect().size().toSize(); }
    const QImage& picture() const { return picture_; }
    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    // Zoom factors of the unscaled display; they may pass through 0 and below (a mirrored picture).
    void zoomBy(double step);
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    // Where the picture is drawn inside the view, and the picture pixel under a view position.
    QRectF pictureRect() const;
    QPointF toPicture(const QPointF& viewPoint) const;
    QPointF fromPicture(const QPointF& picturePoint) const;

Q_SIGNALS:
    void clicked();
    void doubleClicked();
    // A file was dropped on the picture.
    void fileDropped(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QImage picture_;
    QImage preview_;
    // The picture scaled once to the size it is shown at, so repaints do not rescale a large picture.
    mutable QImage scaled_;
    Mode mode_ = Mode::Fit;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
};

} // namespace lumetra
