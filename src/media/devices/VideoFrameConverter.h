#pragma once

#include <QImage>

class QVideoFrame;
struct SwsContext;

namespace lumetra {

// Turns camera frames into RGB32 pictures with libswscale: about 4 ms for a 1080p NV12 frame, where
// QVideoFrame::toImage() takes 57-106 ms. Formats libswscale does not take (JPEG frames) go through
// toImage(). One converter per thread: it keeps its scaler between frames of one format.
class VideoFrameConverter {
public:
    VideoFrameConverter() = default;
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    // The frame as a QImage::Format_RGB32 picture of its own size; null for an invalid frame or one
    // that cannot be read.
    QImage convert(const QVideoFrame& frame);

private:
    SwsContext* scaler_ = nullptr;
};

} // namespace lumetra
