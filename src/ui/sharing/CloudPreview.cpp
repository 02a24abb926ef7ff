/*
 * Turns encoded picture bytes into an image that fits a given box. decodePreview runs
 * decodePreviewNow on a worker thread and passes the image on through a shared QImage once the
 * watcher reports the end.
 */
#include "sharing/CloudPreview.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace lumetra {

QImage decodePreviewNow(const QByteArray& bytes, const QSize& box) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kPreviewAllocationLimitMiB);
    // Read from the header before any pixels are decoded: 4000x3000 in a 400x400 box becomes
    // 400x300.
    const QSize full = reader.size();
    if (full.isValid() && !box.isEmpty() && (full.width() > box.width() || full.height() > box.height())) {
        // The reader scales while decoding (JPEG decodes at 1/2, 1/4, 1/8 directly): much less work
        // than a full decode followed by a reduction.
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

void decodePreview(QObject* owner, const QByteArray& bytes, const QSize& box,
                   std::function<void(const QImage&)> done) {
    auto result = std::make_shared<QImage>();
    auto* watcher = new QFutureWatcher<void>(owner);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, owner,
                     [watcher, result, done = std::move(done)] {
                         watcher->deleteLater();
                         done(*result);
                     });
    // Started after the connection so the finish cannot be missed; result is shared, so the worker
    // can still write when owner and watcher are gone.
    watcher->setFuture(QtConcurrent::run([result, bytes, box] { *result = decodePreviewNow(bytes, box); }));
}

} // namespace lumetra
