// A 20-entry album of camera-sized photos printed to PDF through the print window (OK on the Favorites
// tab, until the window says the run has ended and the file is in place), beside the decodes the run
// cannot do without: the same 20 files read by QImageReader at 549 x 603 pixels (300 per inch of the album's
// picture box), one after another, in the same run and cache state.
//
// The photos (4000 x 3000, JPEG quality 90) are made once into /tmp/lumetra-bench-print-photos-v1 and
// reused. Rounds alternate the two; each PDF is checked (pages, pictures and their size).
//
// Figures (medians over the rounds):
//   print.favorites_pdf   OK to the finished PDF (within 1.8x the decodes)
//   print.pdf_per_entry   the PDF's size per entry (at most 100 KB)
//   print.ui_stall        the longest wait of a 5 ms timer on the UI thread during the run (at most 100 ms)
// Usage: bench_print [ROUNDS]   (3 by default)
#include "BenchSupport.h"
#include "PhotoFolder.h"
#include "app/FileDialogs.h"
#include "app/Prompter.h"
#include "devices/PrintWindow.h"
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>

using namespace lumetra;

namespace {

constexpr int kEntries = 20;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
const char* const kPhotoDir = "/tmp/lumetra-bench-print-photos-v1";

const PhotoFolder kPhotoFolder{kPhotoDir, kEntries, kWidth, kHeight, 2, 0};

QString photoPath(int index) {
    return kPhotoFolder.path(index);
}

void makePhotos() {
    kPhotoFolder.makeOnce();
}

void writeAlbum(const QString& file) {
    Table table(albumTableSchema());
    table.setFileName(file);
    table.createEmpty();
    for (int i = 0; i < kEntries; ++i) {
        table.append();
        table.setValue(QStringLiteral("RecordType"), QStringLiteral("DA"));
        table.setValue(QStringLiteral("Name"), QStringLiteral("photo_%1.jpg").arg(i));
        table.setValue(QStringLiteral("LinkName"), QStringLiteral("Holiday"));
        table.setValue(QStringLiteral("Path"), photoPath(i));
        table.setValue(QStringLiteral("Description"),
                       QStringLiteral("Photo number %1 of the holiday").arg(i));
        table.setValue(QStringLiteral("LastUpdated"), QStringLiteral("20251213094512"));
        table.post();
    }
    table.close();
}

// A 4000 x 3000 photo drawn over the album's picture box (2194 x 2410 printer pixels at 1200 dpi on A4),
// at 300 pixels per inch of it.
const QSize kPrintedSize(549, 603);

class SilentPrompter : public Prompter {
public:
    bool askYesNo(const QString&) override { return true; }
    void warn(const QString& text) override {
        std::fprintf(stderr, "warning: %s\n", qPrintable(text));
        std::exit(1);
    }
};

class PdfDialogs : public FileDialogs {
public:
    QString target;
    FileDialogAnswer openFiles(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer openFile(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer saveFile(QWidget*, const FileDialogRequest&) override { return {{target}, 0}; }
};

// The reference: each file read at the size the print decodes it at, one after another.
double decodesMs() {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kEntries; ++i) {
        QImageReader reader(photoPath(i));
        reader.setScaledSize(kPrintedSize);
        if (reader.read().size() != kPrintedSize) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
        }
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

QString pdfInfo(const QString& file, const char* key) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file});
    process.waitForFinished();
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String(key) + u':')) {
            return line.mid(int(qstrlen(key)) + 1).trimmed();
        }
    }
    return {};
}

int pdfPictures(const QString& file, QSize size) {
    QProcess process;
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    process.waitForFinished();
    int count = 0;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        const QStringList c = line.simplified().split(u' ');
        count += c.size() > 4 && c.at(2) == QLatin1String("image") && c.at(3).toInt() == size.width() &&
                 c.at(4).toInt() == size.height();
    }
    return count;
}

struct PrintRun {
    double ms = 0;
    double stallMs = 0;
    qint64 bytes = 0;
};

PrintRun printOnce(PrintWindow& window, PdfDialogs& dialogs, const QString& folder, int round) {
    dialogs.target = QDir(folder).filePath(QStringLiteral("album-%1.pdf").arg(round));
    QEventLoop loop;
    const auto connection = QObject::connect(&window, &PrintWindow::printFinished, &loop, &QEventLoop::quit);
    QElapsedTimer stall;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, double(stall.nsecsElapsed()) / 1e6);
        stall.restart();
    });
    QElapsedTimer clock;
    clock.start();
    stall.start();
    ticker.start();
    window.OKBtn->click();
    loop.exec();
    const double total = double(clock.nsecsElapsed()) / 1e6;
    ticker.stop();
    QObject::disconnect(connection);
    if (!window.job() || !window.job()->result().ok ||
        pdfInfo(dialogs.target, "Pages") != QLatin1String("5") ||
        pdfPictures(dialogs.target, kPrintedSize) != kEntries) {
        std::fprintf(stderr, "the PDF is not complete\n");
        std::exit(1);
    }
    return {total, longest, QFileInfo(dialogs.target).size()};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    makePhotos();
    QTemporaryDir work;
    const QString albumFile = work.filePath(QStringLiteral("Favorites.cds"));
    writeAlbum(albumFile);

    SilentPrompter prompter;
    PdfDialogs dialogs;
    PrintServices services;
    services.prompter = &prompter;
    services.dialogs = &dialogs;
    services.albumNames = [] { return QStringList{QStringLiteral("Holiday")}; };
    services.showNames = [] { return QStringList(); };
    services.currentPath = [] { return QString(); };
    services.pathLabel = [] { return QString(); };
    services.albumFile = albumFile;
    services.showPicturesFile = work.filePath(QStringLiteral("SlideShows.cds"));
    services.showAudioFile = work.filePath(QStringLiteral("SlideShowsAUD.cds"));
    services.printerAvailable = [] { return false; };
    PrintWindow window(std::move(services));
    window.show();
    window.TabControl1->setCurrentIndex(1);
    window.CMBALBUMS->setCurrentIndex(0);

    decodesMs(); // warm the page cache for both sides
    std::vector<double> prints, references, stalls, sizes;
    for (int round = 0; round < rounds; ++round) {
        references.push_back(decodesMs());
        const PrintRun run = printOnce(window, dialogs, work.path(), round);
        prints.push_back(run.ms);
        stalls.push_back(run.stallMs);
        sizes.push_back(double(run.bytes) / kEntries / 1024.0);
        std::printf("round %d: print %.0f ms, decodes %.0f ms, longest UI wait %.1f ms, %.1f KB per entry\n",
                    round, run.ms, references.back(), run.stallMs, sizes.back());
        std::fflush(stdout);
    }
    printRatioResult("print", "favorites_pdf", median(prints), median(references), 1.8);
    const double perEntry = median(sizes);
    std::printf("RESULT print.pdf_per_entry value=%.1fKB bar=100KB %s\n", perEntry,
                perEntry <= 100 ? "PASS" : "FAIL");
    const double stall = median(stalls);
    std::printf("RESULT print.ui_stall value=%.1fms bar=100ms %s\n", stall, stall <= 100 ? "PASS" : "FAIL");
    return 0;
}
