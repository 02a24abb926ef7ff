#pragma once

#include "devices/VideoSinkSource.h"

#include <QCameraDevice>
#include <QMediaCaptureSession>

#include <memory>

class QCamera;
class QMediaDevices;

namespace lumetra {

// The system's default camera through Qt Multimedia: a QCamera in a QMediaCaptureSession that feeds
// this source's sink. Without a camera, start() fails with "No camera found"; a camera that fails or
// is unplugged while running ends capturing with errorOccurred().
class QtCameraSource : public VideoSinkSource {
    Q_OBJECT
public:
    explicit QtCameraSource(QObject* parent = nullptr);
    ~QtCameraSource() override;

    // The default camera's formats, read again on each call (a camera may have been plugged in).
    QList<CaptureFormat> formats() const override;
    void chooseFormat(int index) override;
    bool start() override;
    void stop() override;

private:
    void checkStillThere();

    QMediaCaptureSession session_;
    QMediaDevices* devices_ = nullptr;
    std::unique_ptr<QCamera> camera_;
    QCameraDevice device_; // the camera in use, or whose formats were listed last
    QCameraFormat format_; // the chosen one (none: the camera's own choice)
};

} // namespace lumetra
