#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace lumetra {

class PlayerCore;

// Plays one video or music file on the FFmpeg libraries.
//
// Opening happens in the calling thread; demuxing, decoding and the speed filters run on a decoder thread,
// audio goes to a QAudioSink on an output thread and is the master clock (a file without sound, or a
// machine without an audio device, runs on the system clock). Video frames come back to the thread that
// owns the player through frameReady().
//
// Every time the player reports (Position, Duration) is in seconds of the file itself. A speed filter
// ("setpts=2.0*PTS", "atempo=0.5") changes how fast that time passes, not its scale: a 60-second file
// reaches Position 60 at any speed. speedFactor() tells a view how to turn that into playing time.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // Opens path and shows its first frame, paused. Returns false, with errorString() set and nothing
    // open, when the file cannot be read or holds no audio or video the libraries decode. The start
    // position and the "open in the calling thread" flag are accepted for the sake of callers; opening
    // always completes before this returns.
    bool OpenMovie(const QString& path, double startSeconds = 0, bool inCallingThread = true);
    // Opens a web address (http or https) without waiting for it: the network part runs on a thread of
    // its own, and opened(ok) comes back on this object's thread, with errorString() set when it failed.
    // Other protocols are refused, certificates are checked, and a server that stops sending is given
    // up after addressTimeout(). A new open or a close cancels a pending one (opened is not called).
    void OpenAddress(const QString& address, std::function<void(bool ok)> opened);
    bool opening() const { return pending_ != nullptr; }
    // How long a read from the network may wait; ten seconds unless set. Applies to the next open.
    void setAddressTimeout(int milliseconds) { addressTimeoutMs_ = milliseconds; }
    int addressTimeout() const { return addressTimeoutMs_; }
    // The demuxer options a web address is opened with.
    static QString addressOptions(int timeoutMs);
    void CloseMovie();
    void Play();
    void Pause();
    // Shows the next video frame and stays paused there.
    void StepForward();

    bool Playing() const; // started and not paused, and the end not reached yet
    bool Paused() const;
    bool isOpen() const;
    bool hasVideo() const;
    bool hasAudio() const;
    QString fileName() const;

    double Position() const; // seconds of the file; capped at Duration()
    void setPosition(double seconds);
    double Duration() const; // 0 while nothing is open

    double Volume() const; // 0 to 1
    void setVolume(double volume);

    // FFmpeg filter descriptions applied to the running file. The speed of play is read from a "setpts"
    // factor (video) or an "atempo" chain (audio); when both are given they should agree.
    QString VideoFilters() const;
    void setVideoFilters(const QString& description);
    QString AudioFilters() const;
    void setAudioFilters(const QString& description);
    // How much longer than the file's own time playing takes (2 at half speed, 0.5 at double speed).
    double speedFactor() const;

    // Open options for the demuxer ("key=value" pairs separated by ':'); empty means none.
    QString Options() const;
    void setOptions(const QString& options);

    QString errorString() const;
    // A file that opens but brings out no picture or sound within this time of opening (or by its end)
    // is closed and reported through errorOccurred(). Five seconds unless set; applies to the next open.
    void setStartTimeout(int milliseconds);
    int startTimeout() const { return startTimeoutMs_; }
    // The frame on screen (at the file's own size); null when nothing with video is open.
    QImage currentFrame() const;

    // Test and diagnostics hook: sees every block of samples handed to the audio device, after the
    // volume is applied (interleaved signed 16-bit stereo at sampleRate()). Called on the output thread.
    using SampleTap = std::function<void(const qint16* samples, qsizetype count)>;
    void setSampleTap(SampleTap tap);
    static constexpr int sampleRate() { return 48000; }
    // True while sound goes to an audio device (false without one: the system clock runs the file then).
    bool audioDeviceActive() const;

signals:
    void frameReady(const QImage& frame);
    // Playing, paused or ended changed.
    void stateChanged();
    // The end of the file was reached while playing.
    void finished();
    // A file that cannot be played after all (no picture or sound came out of it): it has been closed,
    // and errorString() holds the message too. Also a speed filter that does not fit the file.
    void errorOccurred(const QString& message);

private:
    struct PendingOpen;
    std::unique_ptr<PlayerCore> makeCore(quint64 serial);
    void cancelPending();
    void finishOpen(quint64 serial);
    void deliverFrame();
    void deliverEnd();
    void deliverUnplayable(quint64 serial, const QString& message);

    std::unique_ptr<PlayerCore> core_;
    QImage frame_;
    QString videoFilters_;
    QString audioFilters_;
    QString options_;
    QString error_;
    QString fileName_;
    double volume_ = 1.0;
    int startTimeoutMs_ = 5000;
    int addressTimeoutMs_ = 10000;
    std::unique_ptr<PendingOpen> pending_;
    quint64 serial_ = 0; // counts opens, so that word from a file closed since is ignored
    SampleTap tap_;
};

} // namespace lumetra
