#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>

#include <memory>

namespace lumetra {

class Filter;

// Renders the frames of one transition on a worker thread, one at a time: while a frame is being
// made, only the latest progress asked for is kept, so a slow transition drops frames instead of
// falling behind and the thread that shows the frames never waits for one.
class TransitionRenderer : public QObject {
    Q_OBJECT
public:
    explicit TransitionRenderer(QObject* parent = nullptr);
    ~TransitionRenderer() override;

    // Starts a transition between two pictures of the same size; false for a name no filter has.
    bool begin(const QString& name, const QImage& outgoing, const QImage& incoming);
    // Asks for the frame at progress (0 to 100); frameReady follows unless a later request or end()
    // overtakes it.
    void render(int progress);
    // Drops the transition and every frame still being made.
    void end();
    bool active() const { return filter_ != nullptr; }
    // Whether a frame is being made now.
    bool busy() const { return watcher_.isRunning(); }

Q_SIGNALS:
    void frameReady(const QImage& frame, int progress);

private:
    void launch();
    void finished();

    std::unique_ptr<Filter> filter_;
    QFutureWatcher<QImage> watcher_;
    quint64 generation_ = 0;        // changes with every begin() and end()
    quint64 runningGeneration_ = 0; // the generation of the frame being made
    int runningProgress_ = -1;
    int wantedProgress_ = -1;
};

} // namespace lumetra
