#pragma once

#include "devices/PrintLayout.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QStringList>

#include <memory>

class QPrinter;
class QTemporaryDir;

namespace lumetra {

// How a print run ended.
struct PrintResult {
    bool ok = false;
    QString error;              // why the document could not be made or written
    QStringList failedPictures; // printed without their picture: the file could not be read
    int pages = 0;
};

// Puts one document on a printer, or into a PDF file. The pictures are decoded on worker threads, a
// few ahead of the page being painted; painting stays on this (the UI) thread, which waits for a
// picture by returning to the event loop, so the window stays usable through a long list. The
// document is always ended, or aborted when something fails half-way.
class PrintJob : public QObject {
    Q_OBJECT
public:
    // pdfFile: the PDF file to write; empty for the system's default printer.
    PrintJob(PrintDocument document, QString pdfFile, QObject* parent = nullptr);
    ~PrintJob() override;

    // Begins the document; finished() follows once it is ended (never before start() returns).
    void start();
    bool running() const { return running_; }
    const PrintResult& result() const { return result_; }

Q_SIGNALS:
    void finished();

private:
    void paintSome();
    void paint(int index);
    void startDecodes();
    void finish(const QString& error);

    PrintDocument doc_;
    QString pdfFile_;
    std::unique_ptr<QTemporaryDir> scratch_; // the PDF is made here, then written over pdfFile_ whole
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    PageUnits units_;
    int dpi_ = 1200;
    int next_ = 0;                        // next item to paint
    QList<int> pictures_;                 // the items that are pictures, in order
    int nextDecode_ = 0;                  // the next of pictures_ to start decoding
    QHash<int, QFuture<QImage>> decodes_; // by item index
    QFutureWatcher<QImage> waiting_;      // the picture the painter waits for
    QFutureWatcher<QString> saving_;      // the PDF written over its target: why not, or empty
    bool running_ = false;
    PrintResult result_;
};

} // namespace lumetra
