/*
 * Turns a picture file into an image of the show's canvas. makeSlide() checks the declared size,
 * asks slidePictureRect() where the picture lands, has the reader decode at that size or part, and
 * paints the result over a filled background. A failure returns early with still null and error
 * set. No state is kept between calls.
 */
#include "slideshow/SlideCanvas.h"

#include "files/PictureLimits.h"
#include "slideshow/ShowPicture.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <memory>

namespace lumetra {

namespace {

constexpr QImage::Format kCanvasFormat = QImage::Format_RGB32;

// The 90-degree bit is also set in the 270-degree turn and in the mirrored and flipped quarter
// turns, so one test covers all four.
bool turnsQuarter(QImageIOHandler::Transformations transformation) {
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

QRect slidePictureRect(QSize pictureSize, QSize canvasSize, SlideFit fit) {
    if (pictureSize.isEmpty() || canvasSize.isEmpty()) {
        return {};
    }
    switch (fit) {
    case SlideFit::Stretched:
        return QRect(QPoint(0, 0), canvasSize);
    case SlideFit::Unscaled:
        // The offset is negative when the picture is larger than the canvas: 2001 wide on 1920
        // gives -40.5, which lround() takes away from zero to -41.
        return QRect(
            QPoint(static_cast<int>(std::lround((canvasSize.width() - pictureSize.width()) / 2.0)),
                   static_cast<int>(std::lround((canvasSize.height() - pictureSize.height()) / 2.0))),
            pictureSize);
    case SlideFit::Fitted:
        break;
    }
    // Smaller pictures are enlarged as well. A 10000 x 2 picture on 1000 x 1000 scales to 1000 x
    // 0, so each side is kept at 1 or more.
    const QSize fitted = pictureSize.scaled(canvasSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(
        QPoint((canvasSize.width() - fitted.width()) / 2, (canvasSize.height() - fitted.height()) / 2),
        fitted);
}

QSize limitLongSide(QSize size, int longSide) {
    if (size.isEmpty() || std::max(size.width(), size.height()) <= longSide) {
        return size;
    }
    return size.scaled(longSide, longSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage emptySlideCanvas(QSize size, QRgb background) {
    QImage canvas(size, kCanvasFormat);
    canvas.fill(QColor::fromRgb(background | 0xFF000000u));
    return canvas;
}

SlideImages makeSlide(const QString& path, const SlideCanvasSpec& spec, bool withTransition) {
    SlideImages slide;
    slide.path = path;
    slide.spec = spec;
    if (spec.size.isEmpty()) {
        slide.error = QStringLiteral("no canvas");
        return slide;
    }
    const std::unique_ptr<QFile> file = openRegularFile(path, &slide.error);
    if (!file) {
        return slide;
    }
    QImageReader reader(file.get());
    reader.setAllocationLimit(kMaxPictureMiB);
    const QSize stored = reader.size();
    // Checked before any pixels are decoded. A format that declares no size passes here and meets
    // only the allocation limit set above.
    if (stored.isValid() && !pictureSizeAllowed(stored)) {
        slide.error = QStringLiteral("too large");
        return slide;
    }
    // The reader reports and scales the picture as stored; a quarter turn of its orientation swaps
    // the sides it is shown with.
    // Turning is asked for only where the picture says it is needed: the reader's own handling of it
    // made a 12-megapixel JPEG decode take 40 % longer here, turned or not.
    const QImageIOHandler::Transformations transformation = reader.transformation();
    reader.setAutoTransform(transformation != QImageIOHandler::TransformationNone);
    const bool quarter = turnsQuarter(transformation);
    const QSize shown = quarter ? stored.transposed() : stored;
    QRect target;
    if (shown.isValid()) {
        target = slidePictureRect(shown, spec.size, spec.fit);
        if (spec.fit == SlideFit::Unscaled) {
            const QRect visible = target.intersected(QRect(QPoint(0, 0), spec.size));
            // Only the part inside the canvas is decoded, where the orientation leaves it in place.
            if (transformation == QImageIOHandler::TransformationNone && !visible.isEmpty()) {
                // The clip is in picture coordinates: 3000 wide on a 1000 canvas puts target at x
                // = -1000, so the clip starts at 1000 and the result is drawn at 0.
                reader.setClipRect(visible.translated(-target.topLeft()));
                target = visible;
            }
        } else if (target.size() != shown) {
            // The scaled size is given as stored, before the turn: 4000 x 3000 shown as 3000 x
            // 4000 fits a 1200 x 800 canvas at 600 x 800, so 800 x 600 is asked for.
            reader.setScaledSize(quarter ? target.size().transposed() : target.size());
        }
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        slide.error = reader.errorString();
        return slide;
    }
    // The decoded image may be scaled or clipped by now, so its own size counts only when none was
    // declared.
    slide.pictureSize = shown.isValid() ? shown : picture.size();
    if (!shown.isValid()) {
        // A format that tells its size only by decoding: placed now that it is known.
        target = slidePictureRect(picture.size(), spec.size, spec.fit);
    }

    QImage canvas = emptySlideCanvas(spec.size, spec.background);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (picture.size() == target.size()) {
            painter.drawImage(target.topLeft(), picture);
        } else {
            painter.drawImage(target, picture);
        }
    }
    slide.still = canvas;
    if (withTransition) {
        slide.transition = transitionCanvas(canvas, spec);
    }
    return slide;
}

QImage transitionCanvas(const QImage& still, const SlideCanvasSpec& spec) {
    const QSize small = spec.effectiveTransitionSize();
    // Returning still shares its pixels instead of copying them.
    if (still.isNull() || small == still.size()) {
        return still;
    }
    return still.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace lumetra
