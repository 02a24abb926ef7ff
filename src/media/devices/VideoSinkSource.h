#pragma once

#include "devices/FrameSource.h"

#include <QPointer>
#include <QVideoFrame>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QVideoSink>

namespace lumetra {

// Frames from a QVideoSink: whoever feeds the sink (a camera's capture session, a test, a benchmark)
// may do so from any thread. Each frame is converted on this source's own thread; a frame that arrives
// while the previous one is still being converted replaces the one waiting, and the UI thread is told
// once per converted frame, so nothing piles up when frames come faster than they can be shown.
class VideoSinkSource : public FrameSource {
    Q_OBJECT
public:
    // Listens to sink (which must outlive this source), or to a sink of its own when none is given.
    explicit VideoSinkSource(QVideoSink* sink = nullptr, QObject* parent = nullptr);
    ~VideoSinkSource() override;

    QVideoSink* videoSink() const { return sink_; }

    // The formats a feeder offers; a plain sink has none.
    void setFormats(const QList<CaptureFormat>& formats) { formats_ = formats; }
    QList<CaptureFormat> formats() const override { return formats_; }
    void chooseFormat(int index) override;
    // The format chosen last (-1: none).
    int chosenFormat() const { return chosen_; }
    // Frames are taken from start() to stop(); the sink's frames at other times are ignored.
    bool start() override;
    void stop() override;
    bool isActive() const override { return active_; }

    // Frames seen on the sink while active, and frames replaced before they were converted.
    quint64 framesReceived() const { return received_; }
    quint64 framesSkipped() const { return skipped_; }

protected:
    // Ends capturing with message (from the owner's thread).
    void fail(const QString& message);

private:
    void takeFrame(const QVideoFrame& frame); // the feeder's thread
    void convertLoop();                       // the conversion thread
    void deliver();                           // the owner's thread

    QPointer<QVideoSink> sink_;
    QVideoSink* ownSink_ = nullptr;
    QList<CaptureFormat> formats_;
    int chosen_ = -1;
    std::atomic<bool> active_{false};
    std::atomic<quint64> received_{0};
    std::atomic<quint64> skipped_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    QVideoFrame waiting_; // the newest frame not converted yet
    bool hasWaiting_ = false;
    QImage converted_;       // the newest converted frame not handed over yet
    bool delivery_ = false;  // a hand-over is queued to the owner's thread
    quint64 generation_ = 0; // counts starts and stops: frames of an earlier run are dropped
    bool quit_ = false;
    std::thread converter_;
};

} // namespace lumetra
