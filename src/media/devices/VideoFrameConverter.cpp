/*
 * Converts a camera frame in one pass: the Qt pixel format is looked up as an FFmpeg layout, the
 * frame is mapped for reading, and libswscale turns its planes into RGB32 at the same size. The
 * result is then mirrored and rotated as the frame asks. A format missing from the table takes the
 * slower way through Qt's own conversion. The scaler survives from one call to the next, so calls
 * on one converter must not overlap.
 */
#include "devices/VideoFrameConverter.h"

#include <QTransform>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <array>
#include <optional>
#include <utility>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace lumetra {

namespace {

// How swscale should read the mapped planes. The swap flag lets a format share an FFmpeg layout
// that differs only in the order of its chroma planes.
struct SourceLayout {
    AVPixelFormat format;
    bool swapChromaPlanes = false; // YV12 keeps V before U
};

// Qt names its packed formats by byte order, as FFmpeg does.
std::optional<SourceLayout> layoutOf(QVideoFrameFormat::PixelFormat format) {
    using F = QVideoFrameFormat;
    // The premultiplied formats share the entry of their plain twins, and an X byte maps to
    // FFmpeg's 0, a byte that is ignored. An empty result is no error: convert() then falls back
    // on toImage().
    switch (format) {
    case F::Format_NV12:
        return SourceLayout{AV_PIX_FMT_NV12};
    case F::Format_NV21:
        return SourceLayout{AV_PIX_FMT_NV21};
    case F::Format_YUV420P:
        return SourceLayout{AV_PIX_FMT_YUV420P};
    case F::Format_YV12:
        return SourceLayout{AV_PIX_FMT_YUV420P, true};
    case F::Format_YUV422P:
        return SourceLayout{AV_PIX_FMT_YUV422P};
    case F::Format_YUYV:
        return SourceLayout{AV_PIX_FMT_YUYV422};
    case F::Format_UYVY:
        return SourceLayout{AV_PIX_FMT_UYVY422};
    case F::Format_P010:
        return SourceLayout{AV_PIX_FMT_P010LE};
    case F::Format_P016:
        return SourceLayout{AV_PIX_FMT_P016LE};
    case F::Format_Y8:
        return SourceLayout{AV_PIX_FMT_GRAY8};
    case F::Format_Y16:
        return SourceLayout{AV_PIX_FMT_GRAY16LE};
    case F::Format_ARGB8888:
    case F::Format_ARGB8888_Premultiplied:
        return SourceLayout{AV_PIX_FMT_ARGB};
    case F::Format_XRGB8888:
        return SourceLayout{AV_PIX_FMT_0RGB};
    case F::Format_BGRA8888:
    case F::Format_BGRA8888_Premultiplied:
        return SourceLayout{AV_PIX_FMT_BGRA};
    case F::Format_BGRX8888:
        return SourceLayout{AV_PIX_FMT_BGR0};
    case F::Format_ABGR8888:
        return SourceLayout{AV_PIX_FMT_ABGR};
    case F::Format_XBGR8888:
        return SourceLayout{AV_PIX_FMT_0BGR};
    case F::Format_RGBA8888:
        return SourceLayout{AV_PIX_FMT_RGBA};
    case F::Format_RGBX8888:
        return SourceLayout{AV_PIX_FMT_RGB0};
    default:
        return std::nullopt;
    }
}

// Picks the YUV matrix; the wrong one shifts the colours. Without a usable mark the height
// decides: a 1280x720 frame gets BT.709, a 640x480 one BT.601.
int coefficientsOf(QVideoFrameFormat::ColorSpace space, int height) {
    switch (space) {
    case QVideoFrameFormat::ColorSpace_BT601:
        return SWS_CS_ITU601;
    case QVideoFrameFormat::ColorSpace_BT709:
        return SWS_CS_ITU709;
    case QVideoFrameFormat::ColorSpace_BT2020:
        return SWS_CS_BT2020;
    default:
        return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601; // what cameras use unmarked
    }
}

// The picture as the camera meant it to be seen: rows stored bottom up, a mirrored front camera, a
// sensor mounted on its side.
QImage oriented(QImage image, const QVideoFrame& frame) {
    const QVideoFrameFormat format = frame.surfaceFormat();
    const bool upsideDown = format.scanLineDirection() == QVideoFrameFormat::BottomToTop;
    // Two mirrorings cancel out, so the picture is flipped only when exactly one of frame and
    // format asks for it.
    const bool mirrored = frame.mirrored() != format.isMirrored();
    if (upsideDown || mirrored) {
        image.mirror(mirrored, upsideDown);
    }
    // A quarter turn swaps the sides: 1280x720 comes out as 720x1280.
    if (frame.rotationAngle() != QVideoFrame::Rotation0) {
        image = image.transformed(QTransform().rotate(double(frame.rotationAngle())));
    }
    return image;
}

// Format_RGB32 is a 32-bit word 0xffRRGGBB, so its bytes in memory depend on the machine: blue
// comes first on little endian.
constexpr AVPixelFormat RGB32_LAYOUT = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_0RGB;

} // namespace

VideoFrameConverter::~VideoFrameConverter() {
    sws_freeContext(scaler_);
}

QImage VideoFrameConverter::convert(const QVideoFrame& frame) {
    if (!frame.isValid()) {
        return {};
    }
    const QVideoFrameFormat format = frame.surfaceFormat();
    const std::optional<SourceLayout> layout = layoutOf(format.pixelFormat());
    if (!layout) {
        return frame.toImage().convertToFormat(QImage::Format_RGB32); // toImage() turns it itself
    }
    const QSize size = frame.size();
    QImage image(size, QImage::Format_RGB32);
    // An empty size or a failed allocation ends here, before the frame is mapped and would need
    // unmapping.
    if (image.isNull()) {
        return {};
    }
    QVideoFrame mapped = frame; // shares the buffer; mapping needs a non-const frame
    if (!mapped.map(QVideoFrame::ReadOnly)) {
        return {};
    }
    std::array<const uint8_t*, 4> planes{};
    std::array<int, 4> strides{};
    // Planes the frame does not have stay null with stride 0.
    for (int plane = 0; plane < mapped.planeCount() && plane < 4; ++plane) {
        planes[plane] = mapped.bits(plane);
        strides[plane] = mapped.bytesPerLine(plane);
    }
    if (layout->swapChromaPlanes) {
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    }
    // Hands back the same scaler while size and format stay the same; otherwise it frees the old
    // one and makes a new one, so the result must replace scaler_ even when it is null.
    scaler_ = sws_getCachedContext(scaler_, size.width(), size.height(), layout->format, size.width(),
                                   size.height(), RGB32_LAYOUT, SWS_BILINEAR, nullptr, nullptr, nullptr);
    bool done = false;
    if (scaler_) {
        const bool fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
        const int* coefficients = sws_getCoefficients(coefficientsOf(format.colorSpace(), size.height()));
        // Set for each frame, since the cached scaler is matched without regard to colour space or
        // range. The output is full range; 0 and the two 1 << 16 (1.0 in 16.16 fixed point) leave
        // brightness, contrast and saturation unchanged.
        sws_setColorspaceDetails(scaler_, coefficients, fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        uint8_t* target[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int targetStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        // swscale returns the number of rows written, so a short count or a negative error code
        // both count as failure.
        done = sws_scale(scaler_, planes.data(), strides.data(), 0, size.height(), target, targetStride) ==
               size.height();
    }
    // Reached on success and failure alike; the picture has its own memory and no longer needs the
    // mapping.
    mapped.unmap();
    if (!done) {
        return {};
    }
    return oriented(std::move(image), frame);
}

} // namespace lumetra
