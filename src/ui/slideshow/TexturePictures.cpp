#include "slideshow/TexturePictures.h"

#include "files/PictureLimits.h"
#include "slideshow/ShowPicture.h"

#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace lumetra {

TexturePictures::TexturePictures(QSize size, QColor background, QObject* parent)
    : QObject(parent)
    , size_(size)
    , background_(std::move(background)) {}

TexturePictures::~TexturePictures() {
    for (QFuture<QImage>& future : decoding_) {
        future.waitForFinished();
    }
}

QImage TexturePictures::decode(const QString& path, QSize size, const QColor& background) {
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file) {
        return {};
    }
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kMaxPictureMiB);
    const QSize stored = reader.size();
    if (!pictureSizeAllowed(stored)) {
        return {};
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize fitted = upright.scaled(size, Qt::KeepAspectRatio).expandedTo({1, 1});
    reader.setScaledSize(turned ? fitted.transposed() : fitted);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return {};
    }
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(background.rgb());
    QPainter painter(&canvas);
    painter.drawImage((size.width() - picture.width()) / 2, (size.height() - picture.height()) / 2, picture);
    return canvas;
}

QFuture<QImage> TexturePictures::futureFor(const QString& path) {
    auto found = decoding_.find(path);
    if (found != decoding_.end()) {
        return *found;
    }
    QFuture<QImage> future = QtConcurrent::run(&TexturePictures::decode, path, size_, background_);
    decoding_.insert(path, future);
    return future;
}

void TexturePictures::request(const QString& path, std::function<void(const QImage&)> done) {
    QFuture<QImage> future = futureFor(path);
    // Whatever else was decoding is no longer wanted, unless asked for again by a prefetch.
    for (auto it = decoding_.begin(); it != decoding_.end();) {
        it = it.key() == path ? std::next(it) : decoding_.erase(it);
    }
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(future);
}

void TexturePictures::prefetch(const QString& path) {
    if (!path.isEmpty()) {
        futureFor(path);
    }
}

} // namespace lumetra
