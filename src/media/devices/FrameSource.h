#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

namespace lumetra {

// One way a source can capture: picture size and frames per second.
struct CaptureFormat {
    QSize size;
    float frameRate = 0;
};

// Where the camera window's live pictures come from: a camera, a video file, frames pushed by a test.
//
// Frames are converted to QImage off the thread that owns the source; only the newest one is handed
// over, so a slow receiver sees fewer frames instead of older ones.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FrameSource() override = default;

    // The capture formats offered, in the source's order (may be empty).
    virtual QList<CaptureFormat> formats() const = 0;
    // Captures in formats()[index] from the next start on; an index outside the list is ignored.
    virtual void chooseFormat(int index) = 0;
    // Starts capturing. False, with errorString() set, when the source cannot start at all ("No camera
    // found"); a failure later comes as errorOccurred().
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    QString errorString() const { return error_; }
    // The newest frame handed over (null before the first).
    QImage newestFrame() const { return newest_; }

Q_SIGNALS:
    // A new frame, on the thread that owns the source.
    void frameReady(const QImage& frame);
    // Capturing stopped on its own (the camera failed or went away); the source is stopped.
    void errorOccurred(const QString& message);

protected:
    void setErrorString(const QString& error) { error_ = error; }
    // Records frame as the newest and tells the receivers.
    void handOver(const QImage& frame) {
        newest_ = frame;
        Q_EMIT frameReady(frame);
    }

private:
    QString error_;
    QImage newest_;
};

} // namespace lumetra
