#pragma once

// Camera frames made from ordinary pictures, in the pixel layouts cameras deliver, and a short clip
// that plays like a camera.
#include <QImage>
#include <QProcess>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace camera_frames {

struct Yuv {
    double y, u, v; // 8-bit video range: y 16-235, u and v 16-240
};

// The YUV of an RGB colour for a colour space: 0.299/0.114 for BT.601, 0.2126/0.0722 for BT.709.
inline Yuv toYuv(QRgb rgb, QVideoFrameFormat::ColorSpace space) {
    const double kr = space == QVideoFrameFormat::ColorSpace_BT709 ? 0.2126 : 0.299;
    const double kb = space == QVideoFrameFormat::ColorSpace_BT709 ? 0.0722 : 0.114;
    const double r = qRed(rgb) / 255.0, g = qGreen(rgb) / 255.0, b = qBlue(rgb) / 255.0;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    return {16 + 219 * y, 128 + 224 * (b - y) / (2 * (1 - kb)), 128 + 224 * (r - y) / (2 * (1 - kr))};
}

inline uchar byte(double value) {
    return uchar(std::clamp(int(std::lround(value)), 0, 255));
}

// picture (even width and height) as a frame of format; YUV layouts are written in space, video range.
inline QVideoFrame makeFrame(const QImage& picture, QVideoFrameFormat::PixelFormat format,
                             QVideoFrameFormat::ColorSpace space = QVideoFrameFormat::ColorSpace_BT601) {
    using F = QVideoFrameFormat;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width(), h = rgb.height();
    QVideoFrameFormat frameFormat(rgb.size(), format);
    frameFormat.setColorSpace(space);
    frameFormat.setColorRange(F::ColorRange_Video);
    QVideoFrame frame(frameFormat);
    if (!frame.map(QVideoFrame::WriteOnly)) {
        return {};
    }
    const auto yuvAt = [&](int x, int y) { return toYuv(rgb.pixel(x, y), space); };
    // The mean chroma of a block of columns cw and rows ch at (x, y).
    const auto chroma = [&](int x, int y, int cw, int ch) {
        double u = 0, v = 0;
        for (int dy = 0; dy < ch; ++dy) {
            for (int dx = 0; dx < cw; ++dx) {
                const Yuv p = yuvAt(x + dx, y + dy);
                u += p.u;
                v += p.v;
            }
        }
        return std::pair{u / (cw * ch), v / (cw * ch)};
    };
    switch (format) {
    case F::Format_NV12:
    case F::Format_NV21:
    case F::Format_YUV420P:
    case F::Format_YV12: {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                frame.bits(0)[y * frame.bytesPerLine(0) + x] = byte(yuvAt(x, y).y);
            }
        }
        for (int y = 0; y < h / 2; ++y) {
            for (int x = 0; x < w / 2; ++x) {
                const auto [u, v] = chroma(2 * x, 2 * y, 2, 2);
                if (format == F::Format_NV12 || format == F::Format_NV21) {
                    uchar* p = frame.bits(1) + y * frame.bytesPerLine(1) + 2 * x;
                    p[0] = byte(format == F::Format_NV12 ? u : v);
                    p[1] = byte(format == F::Format_NV12 ? v : u);
                } else {
                    const int uPlane = format == F::Format_YUV420P ? 1 : 2;
                    frame.bits(uPlane)[y * frame.bytesPerLine(uPlane) + x] = byte(u);
                    frame.bits(3 - uPlane)[y * frame.bytesPerLine(3 - uPlane) + x] = byte(v);
                }
            }
        }
        break;
    }
    case F::Format_YUYV:
    case F::Format_UYVY:
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; x += 2) {
                const auto [u, v] = chroma(x, y, 2, 1);
                uchar* p = frame.bits(0) + y * frame.bytesPerLine(0) + 2 * x;
                const uchar y0 = byte(yuvAt(x, y).y), y1 = byte(yuvAt(x + 1, y).y);
                const uchar packed[2][4] = {{y0, byte(u), y1, byte(v)}, {byte(u), y0, byte(v), y1}};
                std::memcpy(p, packed[format == F::Format_YUYV ? 0 : 1], 4);
            }
        }
        break;
    default: {
        // Packed RGB layouts, named by byte order.
        const char* order = format == F::Format_BGRA8888   ? "BGRA"
                            : format == F::Format_ARGB8888 ? "ARGB"
                            : format == F::Format_RGBA8888 ? "RGBA"
                            : format == F::Format_XBGR8888 ? "ABGR"
                                                           : nullptr;
        if (!order) {
            frame.unmap();
            return {};
        }
        for (int y = 0; y < h; ++y) {
            uchar* p = frame.bits(0) + y * frame.bytesPerLine(0);
            for (int x = 0; x < w; ++x, p += 4) {
                const QRgb c = rgb.pixel(x, y);
                for (int i = 0; i < 4; ++i) {
                    p[i] = order[i] == 'R'   ? qRed(c)
                           : order[i] == 'G' ? qGreen(c)
                           : order[i] == 'B' ? qBlue(c)
                                             : 255;
                }
            }
        }
    }
    }
    frame.unmap();
    return frame;
}

// A 3-second 640 x 480 test pattern at 30 frames a second, made with the ffmpeg tool.
inline bool makeCameraClip(const QString& path, const QString& size = QStringLiteral("640x480")) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=%1:rate=30").arg(size), QStringLiteral("-t"),
                   QStringLiteral("3"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

} // namespace camera_frames
