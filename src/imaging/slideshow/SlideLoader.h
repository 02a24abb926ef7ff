#pragma once

#include "slideshow/SlideCanvas.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>

namespace lumetra {

// Decodes a show's pictures ahead of time on a worker thread, for one canvas at a time. Results come
// back on the loader's own thread through loaded(); nothing on the worker touches a window.
class SlideLoader : public QObject {
    Q_OBJECT
public:
    explicit SlideLoader(QObject* parent = nullptr);
    ~SlideLoader() override;

    // A new canvas forgets every picture made for the old one.
    void setSpec(const SlideCanvasSpec& spec);
    const SlideCanvasSpec& spec() const { return spec_; }

    // Starts decoding path for the current canvas unless it is ready or under way. An urgent picture
    // (one the screen waits for) is delivered as soon as its still canvas is ready; its transition
    // canvas follows with a second loaded().
    void request(const QString& path, bool urgent = false);
    // The picture made for path on the current canvas (check ok()), or null while it is not ready.
    const SlideImages* ready(const QString& path) const;
    bool isLoading(const QString& path) const { return running_.contains(path); }
    // Forgets every picture but these (the one on screen and the next one).
    void keepOnly(const QStringList& paths);

Q_SIGNALS:
    // path is ready (or failed) for the current canvas.
    void loaded(const QString& path);

private:
    void finished(QFutureWatcher<SlideImages>* watcher);
    void addTransitionCanvas(const QString& path);

    SlideCanvasSpec spec_;
    QHash<QString, SlideImages> ready_;
    QHash<QString, QFutureWatcher<SlideImages>*> running_;
};

} // namespace lumetra
