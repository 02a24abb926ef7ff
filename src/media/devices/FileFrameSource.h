#pragma once

#include "devices/FrameSource.h"

#include <memory>

namespace lumetra {

class MediaPlayer;

// Frames from a video file, played by the FFmpeg engine over and over, as a camera would show them.
// It offers one format, the file's own size and frame rate.
class FileFrameSource : public FrameSource {
    Q_OBJECT
public:
    explicit FileFrameSource(const QString& path, QObject* parent = nullptr);
    ~FileFrameSource() override;

    QList<CaptureFormat> formats() const override { return formats_; }
    void chooseFormat(int index) override { Q_UNUSED(index); }
    // Opens the file on the first start; false with the engine's message when it cannot be played.
    bool start() override;
    void stop() override;
    bool isActive() const override { return active_; }

    // Times the file has been started again from its beginning.
    int loops() const { return loops_; }

private:
    QString path_;
    QList<CaptureFormat> formats_;
    std::unique_ptr<MediaPlayer> player_;
    bool active_ = false;
    int loops_ = 0;
};

} // namespace lumetra
