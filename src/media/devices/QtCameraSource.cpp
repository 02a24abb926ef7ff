/*
 * Captures from the system's default camera, with a media session feeding the camera's pictures
 * into the sink of the base class. The camera object is made on the first start() and kept across
 * stop(), until the device disappears during capture. A format may be chosen before that, so
 * device_ and format_ are remembered separately from camera_.
 */
#include "devices/QtCameraSource.h"

#include <QCamera>
#include <QMediaDevices>

namespace lumetra {

QtCameraSource::QtCameraSource(QObject* parent)
    : VideoSinkSource(nullptr, parent)
    , devices_(new QMediaDevices(this)) {
    session_.setVideoSink(videoSink());
    connect(devices_, &QMediaDevices::videoInputsChanged, this, &QtCameraSource::checkStillThere);
}

QtCameraSource::~QtCameraSource() {
    if (camera_) {
        camera_->stop();
    }
    // The session holds only a plain pointer to the camera, so it is detached before the members
    // are destroyed.
    session_.setCamera(nullptr);
}

QList<CaptureFormat> QtCameraSource::formats() const {
    QList<CaptureFormat> list;
    // The list keeps the device's own order, because chooseFormat() uses the index to look into
    // that same order.
    const QCameraDevice device = camera_ ? device_ : QMediaDevices::defaultVideoInput();
    for (const QCameraFormat& format : device.videoFormats()) {
        list.append({format.resolution(), format.maxFrameRate()});
    }
    return list;
}

void QtCameraSource::chooseFormat(int index) {
    if (!camera_) {
        // Remembers which device the index refers to, so that start() keeps the format if this is
        // still the default camera.
        device_ = QMediaDevices::defaultVideoInput();
    }
    const QList<QCameraFormat> offered = device_.videoFormats();
    if (index < 0 || index >= offered.size()) {
        return;
    }
    format_ = offered.at(index);
    if (camera_) {
        camera_->setCameraFormat(format_);
    }
}

bool QtCameraSource::start() {
    if (camera_ && camera_->isActive()) {
        return true;
    }
    // A camera kept from an earlier start is used again, even if the system default has changed
    // since.
    if (!camera_) {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            setErrorString(QStringLiteral("No camera found"));
            return false;
        }
        if (device != device_) {
            format_ = QCameraFormat(); // a format of another camera
        }
        device_ = device;
        camera_ = std::make_unique<QCamera>(device_);
        connect(camera_.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error error, const QString& text) {
                    if (error != QCamera::NoError) {
                        fail(text.isEmpty() ? QStringLiteral("The camera stopped working") : text);
                    }
                });
        session_.setCamera(camera_.get());
    }
    // A null format means none was chosen, and the camera keeps its own default.
    if (!format_.isNull()) {
        camera_->setCameraFormat(format_);
    }
    VideoSinkSource::start();
    camera_->start();
    return true;
}

void QtCameraSource::stop() {
    if (camera_) {
        camera_->stop();
    }
    VideoSinkSource::stop();
}

void QtCameraSource::checkStillThere() {
    if (!camera_ || !isActive()) {
        return;
    }
    if (!QMediaDevices::videoInputs().contains(device_)) {
        // The session lets go of a camera that is gone; the next start looks for one again.
        camera_->stop();
        session_.setCamera(nullptr);
        // With camera_ empty, start() asks for the default device again; device_ and format_ stay,
        // so the same camera plugged back in gets its chosen format.
        camera_.reset();
        fail(QStringLiteral("The camera was disconnected"));
    }
}

} // namespace lumetra
