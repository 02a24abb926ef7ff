/*
 * Runs makeSlide() on Qt's global thread pool and keeps the results by path. request() records a
 * watcher in running_; when its future ends, finished() moves the path to ready_ and emits
 * loaded(). Workers hold copies and touch neither hash, so there is no lock and calls belong on
 * the loader's thread.
 */
#include "slideshow/SlideLoader.h"

#include <QtConcurrent/QtConcurrentRun>

namespace lumetra {

SlideLoader::SlideLoader(QObject* parent)
    : QObject(parent) {}

SlideLoader::~SlideLoader() {
    // A decode under way finishes on its own; its result goes nowhere.
    for (QFutureWatcher<SlideImages>* watcher : std::as_const(running_)) {
        watcher->disconnect(this);
    }
}

void SlideLoader::setSpec(const SlideCanvasSpec& spec) {
    if (spec == spec_) {
        return;
    }
    spec_ = spec;
    ready_.clear();
    for (QFutureWatcher<SlideImages>* watcher : std::as_const(running_)) {
        // This also drops the connection to finished(), which would have deleted the watcher, so
        // the next line makes it delete itself.
        watcher->disconnect(this);
        connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    }
    running_.clear();
}

void SlideLoader::request(const QString& path, bool urgent) {
    // Failed pictures sit in ready_ too, so they are not tried again until keepOnly() or setSpec()
    // drops them.
    if (path.isEmpty() || ready_.contains(path) || running_.contains(path)) {
        return;
    }
    auto* watcher = new QFutureWatcher<SlideImages>(this);
    running_.insert(path, watcher);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { finished(watcher); });
    watcher->setFuture(
        QtConcurrent::run([path, spec = spec_, urgent] { return makeSlide(path, spec, !urgent); }));
}

void SlideLoader::addTransitionCanvas(const QString& path) {
    auto* watcher = new QFutureWatcher<SlideImages>(this);
    running_.insert(path, watcher);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { finished(watcher); });
    watcher->setFuture(QtConcurrent::run([slide = ready_.value(path)]() mutable {
        slide.transition = transitionCanvas(slide.still, slide.spec);
        return slide;
    }));
}

void SlideLoader::finished(QFutureWatcher<SlideImages>* watcher) {
    SlideImages slide = watcher->result();
    watcher->deleteLater();
    if (running_.value(slide.path) != watcher) {
        return;
    }
    running_.remove(slide.path);
    const QString path = slide.path;
    const bool transitionToCome = slide.ok() && slide.transition.isNull();
    // Must come before addTransitionCanvas(), which takes its copy of the slide from ready_.
    ready_.insert(path, slide);
    if (transitionToCome) {
        addTransitionCanvas(path);
    }
    Q_EMIT loaded(path);
}

// The pointer leads into ready_, so it must not be kept across anything that changes the hash,
// such as finished() or keepOnly().
const SlideImages* SlideLoader::ready(const QString& path) const {
    const auto it = ready_.constFind(path);
    return it == ready_.constEnd() ? nullptr : &it.value();
}

void SlideLoader::keepOnly(const QStringList& paths) {
    // Decodes under way are left alone and still add their pictures when they end.
    for (auto it = ready_.begin(); it != ready_.end();) {
        it = paths.contains(it.key()) ? std::next(it) : ready_.erase(it);
    }
}

} // namespace lumetra
