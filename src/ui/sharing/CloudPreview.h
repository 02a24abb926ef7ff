#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

class QObject;

namespace lumetra {

// The largest picture a preview decodes, in MiB of decoded pixels: a hostile header that claims a
// gigapixel picture is refused rather than allocated.
inline constexpr int kPreviewAllocationLimitMiB = 256;

// Decodes bytes on a worker thread into a picture no larger than box (proportions kept; smaller
// pictures keep their size), then done(picture) on owner's thread, unless owner is gone. A null
// picture when the bytes are not a picture.
void decodePreview(QObject* owner, const QByteArray& bytes, const QSize& box,
                   std::function<void(const QImage&)> done);

// The same decode, here and now (the worker's part).
QImage decodePreviewNow(const QByteArray& bytes, const QSize& box);

} // namespace lumetra
