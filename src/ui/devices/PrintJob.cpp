/*
 * Paints a document's items in order onto a printer or into a PDF, with picture decoding kept off
 * the painting thread. start() opens the device and launches the first decodes, then hands over to
 * paintSome() through the event loop. paintSome() paints until it meets an undecoded picture,
 * leaves waiting_ to call it back, and at the end closes the painter and, for a PDF, has a worker
 * write the finished file to its target. Each picture taken from decodes_ makes room for another
 * decode. Success and failure both end in finish(), which fills result_ and emits finished().
 */
#include "devices/PrintJob.h"

#include "app/IoError.h"
#include "devices/PrintPictures.h"
#include "files/SafeFile.h"

#include <QFile>
#include <QFontMetrics>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>

namespace lumetra {

namespace {

// Pictures decoded ahead of the painter: enough to keep every core busy, few enough that a list of
// thousands does not hold its pictures in memory at once.
int decodeAhead() {
    // With 8 cores this is 16 pictures. The floor of 2 also covers a thread count of 1.
    return std::max(2, QThread::idealThreadCount() * 2);
}

// A font of size units of 1/96 inch on a printer of dpi.
QFont printFont(int size, int dpi) {
    QFont font;
    // A size of 12 at 600 dpi gives 75 pixels. The floor of 1 is needed because setPixelSize()
    // does not accept zero or less.
    font.setPixelSize(std::max(1, int(std::lround(size * dpi / 96.0))));
    return font;
}

} // namespace

PrintJob::PrintJob(PrintDocument document, QString pdfFile, QObject* parent)
    : QObject(parent)
    , doc_(std::move(document))
    , pdfFile_(std::move(pdfFile)) {
    for (int i = 0; i < doc_.items.size(); ++i) {
        if (doc_.items.at(i).kind == PrintItem::Kind::Picture) {
            pictures_.append(i);
        }
    }
    connect(&waiting_, &QFutureWatcher<QImage>::finished, this, &PrintJob::paintSome);
    connect(&saving_, &QFutureWatcher<QString>::finished, this, [this] { finish(saving_.result()); });
}

PrintJob::~PrintJob() {
    // Disconnected first, so that a worker ending during the waits below cannot call into an
    // object being destroyed. The wait for saving_ also keeps scratch_, and the PDF in it, on disk
    // until the worker has read it.
    waiting_.disconnect(this);
    saving_.disconnect(this);
    saving_.waitForFinished();
    if (painter_.isActive()) {
        printer_->abort();
        painter_.end();
    }
    for (QFuture<QImage>& decode : decodes_) {
        decode.waitForFinished(); // they read files the caller may remove next
    }
}

void PrintJob::start() {
    running_ = true;
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setDocName(doc_.title);
    if (!pdfFile_.isEmpty()) {
        scratch_ = std::make_unique<QTemporaryDir>();
        if (!scratch_->isValid()) {
            QTimer::singleShot(0, this, [this] { finish(QStringLiteral("No room for a temporary file.")); });
            return;
        }
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(scratch_->filePath(QStringLiteral("print.pdf")));
    }
    if (!painter_.begin(printer_.get())) {
        const QString error = pdfFile_.isEmpty() ? QStringLiteral("The printer could not start the document.")
                                                 : QStringLiteral("The PDF file could not be started.");
        QTimer::singleShot(0, this, [this, error] { finish(error); });
        return;
    }
    // Text runs left to right whatever the program's direction: right to left would put a sentence's
    // closing full stop in front of it.
    painter_.setLayoutDirection(Qt::LeftToRight);
    painter_.setOpacity(1.0);
    painter_.setBrush(Qt::black);
    units_ = PageUnits::forPrintable(printer_->pageRect(QPrinter::DevicePixel).size().toSize(), doc_.PageX,
                                     doc_.PageY);
    dpi_ = printer_->resolution();
    result_.pages = 1;
    // Needs units_ and dpi_ as set above: each decode is given its box in device pixels and the
    // resolution when it is launched.
    startDecodes();
    QTimer::singleShot(0, this, &PrintJob::paintSome);
}

void PrintJob::startDecodes() {
    // Keeps decodeAhead() pictures decoding or decoded beyond the one being painted.
    while (nextDecode_ < pictures_.size() && decodes_.size() < decodeAhead()) {
        const int index = pictures_.at(nextDecode_++);
        const PrintItem& item = doc_.items.at(index);
        const QSize box = units_.box(QRect(item.x, item.y, item.w, item.h)).size();
        decodes_.insert(index, QtConcurrent::run([path = item.text, box, dpi = dpi_, keep = item.keepAspect] {
                            return decodeForPrint(path, box, dpi, keep);
                        }));
    }
}

void PrintJob::paintSome() {
    if (!running_) {
        return;
    }
    // An exception must not escape into Qt's event loop, which called this. result() in paint()
    // also rethrows here what a decode threw on its worker.
    try {
        while (next_ < doc_.items.size()) {
            const auto decode = decodes_.constFind(next_);
            if (decode != decodes_.constEnd() && !decode->isFinished()) {
                // A decode that ends between the check above and this call is not missed: the
                // watcher reports finished for a future that is already done.
                waiting_.setFuture(*decode); // comes back here when it is decoded
                return;
            }
            paint(next_++);
        }
        // The PDF is complete only once the painter has ended, so this has to come before the
        // worker reads the file.
        if (!painter_.end()) {
            finish(QStringLiteral("The document could not be ended."));
            return;
        }
        if (pdfFile_.isEmpty()) {
            finish(QString());
            return;
        }
        // Written whole, every write checked and flushed, aside from the UI thread: a slow disk does
        // not hold the window.
        saving_.setFuture(
            QtConcurrent::run([made = scratch_->filePath(QStringLiteral("print.pdf")), target = pdfFile_] {
                QFile file(made);
                if (!file.open(QIODevice::ReadOnly)) {
                    return QStringLiteral("The PDF file could not be made.");
                }
                try {
                    writeFileSafely(target, file.readAll());
                } catch (const IoError& error) {
                    return QStringLiteral("Cannot write %1: %2").arg(target, error.message());
                }
                return QString();
            }));
    } catch (const std::exception& error) {
        finish(QString::fromLocal8Bit(error.what()));
    }
}

void PrintJob::paint(int index) {
    const PrintItem& item = doc_.items.at(index);
    switch (item.kind) {
    case PrintItem::Kind::NewPage:
        if (!printer_->newPage()) {
            throw IoError(QStringLiteral("The printer could not start a new page."));
        }
        ++result_.pages;
        break;
    case PrintItem::Kind::Text:
    case PrintItem::Kind::CentredText: {
        painter_.setFont(printFont(item.fontSize, dpi_));
        const QFontMetrics metrics = painter_.fontMetrics();
        const int width = metrics.horizontalAdvance(item.text);
        // Centred on the whole page width in device pixels, whatever item.x says: a page of 4800
        // with text 1000 wide starts at 1900.
        const int x = item.kind == PrintItem::Kind::CentredText
                          ? int(std::nearbyint((doc_.PageX * units_.WkXRes - width) / 2))
                          : units_.x(item.x);
        const QRect rect(x, units_.y(item.y), width, metrics.height());
        painter_.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                          item.text);
        break;
    }
    case PrintItem::Kind::Picture: {
        // Taken out, not just read, so that the startDecodes() below finds a free place.
        // paintSome() has already made sure the decode is finished, so result() does not block the
        // window.
        const QImage picture = decodes_.take(index).result();
        startDecodes();
        if (picture.isNull()) {
            // An unreadable picture does not stop the run: its path is noted and the following
            // items are still painted.
            result_.failedPictures.append(item.text);
            break;
        }
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, item.smooth);
        const QRect box = units_.box(QRect(item.x, item.y, item.w, item.h));
        painter_.drawImage(placeInBox(picture.size(), box, item.keepAspect), picture);
        break;
    }
    }
}

void PrintJob::finish(const QString& error) {
    // The painter is still active only when the run failed before its end, so a document that was
    // completed is not aborted here.
    if (painter_.isActive()) {
        printer_->abort();
        painter_.end();
    }
    // Cleared, and result_ filled, before the signal: a receiver may read result() or test
    // running() straight away.
    running_ = false;
    result_.ok = error.isEmpty();
    result_.error = error;
    Q_EMIT finished();
}

} // namespace lumetra
