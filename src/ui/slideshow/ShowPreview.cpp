/*
 * Reads pictures on a worker thread, shrunk to the widget, and paints the latest one centred.
 * showPicture numbers each request and hands readFitted to QtConcurrent; the finished handler runs
 * back on the UI thread, drops a result whose number is no longer the newest, and otherwise stores
 * it for paintEvent. readFitted is static and touches no member, so the worker shares no state
 * with the widget.
 */
#include "slideshow/ShowPreview.h"

#include "files/PictureLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra {

ShowPreview::ShowPreview(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(180);
}

QImage ShowPreview::readFitted(const QString& path, QSize box) {
    // Opened without waiting, so that a FIFO cannot hold the reader; then only a regular file goes on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
    // The check is made on the open descriptor, not the path, so the file tested is the one read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QByteArray format = QImageReader::imageFormat(&file);
    if (format.isEmpty()) {
        format = QFileInfo(path).suffix().toLower().toLatin1();
    }
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kMaxPictureMiB);
    QSize size = reader.size();
    if (!size.isValid()) {
        // A format that tells its size only by decoding: the allocation limit still holds.
        const QImage whole = reader.read();
        return whole.isNull()
                   ? whole
                   : whole.scaled(box.boundedTo(whole.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (!pictureSizeAllowed(size)) {
        return {};
    }
    // The reader gives the size before the turn. A 4000x3000 photo turned by 90 degrees is fitted
    // as 3000x4000: a 320x180 box gives 135x180, handed to the reader as 180x135.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        size.transpose();
    }
    if (size.width() > box.width() || size.height() > box.height()) {
        QSize scaled = size.scaled(box, Qt::KeepAspectRatio);
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
            scaled.transpose(); // the reader scales before it turns
        }
        // A very thin picture can round to nothing: 10000x10 in a 320x180 box gives 320x0, raised
        // here to 320x1.
        reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

void ShowPreview::showPicture(const QString& path) {
    path_ = path;
    const quint64 generation = ++generation_;
    // In device pixels: at a ratio of 2, a 320x180 widget asks for 640x360.
    const QSize box = (QSize(std::max(width(), sizeHint().width()), height()) * devicePixelRatioF());
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_) {
            return; // a later picture was asked for
        }
        picture_ = watcher->result();
        picture_.setDevicePixelRatio(devicePixelRatioF());
        if (isHidden() && !picture_.isNull()) {
            show();
        }
        update();
        Q_EMIT pictureArrived();
    });
    watcher->setFuture(QtConcurrent::run(&ShowPreview::readFitted, path, box));
}

void ShowPreview::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF shown =
        (QSizeF(picture_.size()) / picture_.devicePixelRatio()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.drawImage(target, picture_);
}

} // namespace lumetra
