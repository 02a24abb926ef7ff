#include "devices/PrintPictures.h"

#include "files/PictureLimits.h"

#include <QImageReader>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace lumetra {

QSize printDecodeSize(QSize original, QSize box, int dpi, bool keepAspect) {
    if (original.isEmpty() || box.isEmpty() || dpi <= 0) {
        return {};
    }
    const double perPixel = std::min(1.0, double(kPrintPixelsPerInch) / dpi);
    QSize wanted(std::max(1, int(std::lround(box.width() * perPixel))),
                 std::max(1, int(std::lround(box.height() * perPixel))));
    if (keepAspect) {
        // Fitted into the box, and never enlarged: a small picture is drawn larger from its own pixels.
        return original.width() <= wanted.width() && original.height() <= wanted.height()
                   ? original
                   : original.scaled(wanted, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    // Stretched over the box: each side at most the box's, and never more than the picture has.
    wanted = wanted.boundedTo(original);
    return wanted.expandedTo(QSize(1, 1));
}

QImage decodeForPrint(const QString& path, QSize box, int dpi, bool keepAspect) {
    QImageReader reader(path);
    reader.setAllocationLimit(kMaxPictureMiB);
    reader.setAutoTransform(true);
    QSize original = reader.size();
    if (!pictureSizeAllowed(original)) {
        return {};
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        original.transpose();
    }
    QSize wanted = printDecodeSize(original, box, dpi, keepAspect);
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        wanted.transpose(); // the scaled size is taken before the picture is turned
    }
    if (wanted != original) {
        reader.setScaledSize(wanted);
    }
    return reader.read();
}

QRect placeInBox(QSize picture, const QRect& box, bool keepAspect) {
    if (!keepAspect || picture.isEmpty()) {
        return box;
    }
    const QSize fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
    // Level with the row's first line of text, centred across the box.
    return QRect(box.x() + (box.width() - fitted.width()) / 2, box.y(), fitted.width(), fitted.height());
}

} // namespace lumetra
