#include "slideshow/TransitionRenderer.h"

#include "filters/FilterRegistry.h"

#include <QtConcurrent/QtConcurrentRun>

namespace lumetra {

TransitionRenderer::TransitionRenderer(QObject* parent)
    : QObject(parent) {
    connect(&watcher_, &QFutureWatcher<QImage>::finished, this, &TransitionRenderer::finished);
}

TransitionRenderer::~TransitionRenderer() {
    // The frame being made uses only its own copy of the filter; waiting keeps the pool quiet at exit.
    watcher_.waitForFinished();
}

bool TransitionRenderer::begin(const QString& name, const QImage& outgoing, const QImage& incoming) {
    end();
    std::optional<Filter> filter = FilterRegistry::instance().create(name);
    if (!filter) {
        return false;
    }
    filter->setInput(QStringLiteral("Input"), outgoing);
    filter->setInput(QStringLiteral("Target"), incoming);
    filter_ = std::make_unique<Filter>(std::move(*filter));
    return true;
}

void TransitionRenderer::render(int progress) {
    if (!filter_) {
        return;
    }
    wantedProgress_ = progress;
    if (!watcher_.isRunning()) {
        launch();
    }
}

void TransitionRenderer::end() {
    ++generation_;
    filter_.reset();
    wantedProgress_ = -1;
}

void TransitionRenderer::launch() {
    Filter frame = *filter_;
    frame.setFloat(QStringLiteral("Progress"), wantedProgress_);
    runningGeneration_ = generation_;
    runningProgress_ = wantedProgress_;
    watcher_.setFuture(QtConcurrent::run([frame] { return frame.output(); }));
}

void TransitionRenderer::finished() {
    if (runningGeneration_ != generation_) {
        if (filter_ && wantedProgress_ >= 0) {
            launch(); // a new transition asked while the old one's frame was being made
        }
        return;
    }
    const QImage frame = watcher_.result();
    const int progress = runningProgress_;
    if (filter_ && wantedProgress_ != runningProgress_) {
        launch();
    }
    Q_EMIT frameReady(frame, progress);
}

} // namespace lumetra
