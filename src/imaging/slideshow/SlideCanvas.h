#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace lumetra {

// How a picture sits on the show's canvas: fitted whole (aspect kept, background around), stretched
// to the canvas, or at its own pixel size, centred and cut by the canvas edges.
enum class SlideFit { Fitted, Stretched, Unscaled };

// The canvas a show draws its pictures on: what every picture is decoded and composed for.
struct SlideCanvasSpec {
    QSize size;           // the still picture's canvas, in device pixels
    QSize transitionSize; // the canvas transitions render at; empty: the same as size
    SlideFit fit = SlideFit::Fitted;
    QRgb background = 0xFF000000; // opaque; around a fitted or unscaled picture

    QSize effectiveTransitionSize() const { return transitionSize.isEmpty() ? size : transitionSize; }
    bool operator==(const SlideCanvasSpec&) const = default;
};

// One picture ready for the screen.
struct SlideImages {
    QString path;
    SlideCanvasSpec spec;
    QImage still;      // spec.size; null when the picture cannot be shown
    QImage transition; // spec's transition size; shares still when the sizes are equal
    QSize pictureSize; // the picture's own size as shown (after its orientation)
    QString error;     // why it cannot be shown

    bool ok() const { return !still.isNull(); }
};

// Where a picture of pictureSize lands on a canvas of canvasSize.
QRect slidePictureRect(QSize pictureSize, QSize canvasSize, SlideFit fit);

// size shrunk, aspect kept, so that its longer side is at most longSide (never enlarged).
QSize limitLongSide(QSize size, int longSide);

// Reads the picture at path decoded straight at the size the canvas shows it (never the whole photo
// when less is shown) and composes it onto the canvases of spec. A file that cannot be shown (not a
// regular file, unreadable, not a picture, too large) gives null images and the reason. Any thread.
// Without withTransition only the still canvas is made (transitionCanvas() makes the other later).
SlideImages makeSlide(const QString& path, const SlideCanvasSpec& spec, bool withTransition = true);

// The transition canvas of a still canvas made for spec.
QImage transitionCanvas(const QImage& still, const SlideCanvasSpec& spec);

// A canvas of spec filled with its background: the picture that is not there.
QImage emptySlideCanvas(QSize size, QRgb background);

} // namespace lumetra
