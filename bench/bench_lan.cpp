// The package half of a LAN exchange at a user's size: an album of 300 photos of 1 MiB each.
//
//   lan.build:  BuildAlbumPackage (table, zip, the documented copies, a send copy) from the sender's
//               album table vs libarchive writing the same files stored into a zip, bar 1.5
//   lan.import: a received package staged off the UI thread, checked and merged by the real
//               PackageImporter into a receiver's "Pictures" and album table (which holds other albums)
//               vs bare libarchive extraction of the same zip into a folder on the same disk, plain
//               writes without any flush, bar 3.0
//
// Medians of 3, each run of a figure next to its reference. BENCH_DETAIL=1 prints the import's stage
// and merge times on stderr.
#include "AlbumFixture.h"
#include "BenchSupport.h"
#include "PackageReferences.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "organizer/AlbumStore.h"
#include "sharing/PackageImporter.h"
#include "sharing/TransferPackage.h"
#include "slideshow/SlideShowStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace lumetra;

namespace {

constexpr int kPictures = 300;
constexpr qint64 kPictureBytes = qint64(1) << 20;
constexpr int kReceiverEntries = 2000; // the receiver's own albums
constexpr int kRuns = 3;

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "bench_lan: %s\n", what);
    std::exit(1);
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// A real JPEG (a synthetic photo) followed by incompressible bytes up to 1 MiB, as camera trailers
// and embedded previews make them: decoders show the picture, zip cannot shrink the file.
QByteArray photoBytes(int seed) {
    const std::vector<unsigned char> rgb = syntheticPhoto(640, 480, unsigned(seed) + 1);
    const QImage image(rgb.data(), 640, 480, 640 * 3, QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 90) || bytes.size() >= kPictureBytes) {
        die("cannot encode a photo");
    }
    const qsizetype start = bytes.size();
    bytes.resize(kPictureBytes);
    QRandomGenerator generator(quint32(seed) + 7);
    for (qsizetype i = start; i < bytes.size(); i += 4) {
        const quint32 word = generator.generate();
        for (qsizetype j = 0; j < 4 && i + j < bytes.size(); ++j) {
            bytes[i + j] = char(word >> (8 * j));
        }
    }
    return bytes;
}

// What the main window does after the user said Yes: stage on a worker, merge on its own thread.
double importAsTheWindowDoes(const QString& root, const QString& zipPath) {
    bench::Machine carl(root);
    QElapsedTimer timer;
    timer.start();
    const PackageImporter importer(root);
    StagedPackage staged;
    QString error;
    std::thread worker([&] {
        try {
            staged = importer.stage(zipPath);
        } catch (const IoError& e) {
            error = e.message();
        }
    });
    worker.join();
    if (!error.isEmpty()) {
        die(qPrintable(error));
    }
    const double staging = msSince(timer);
    const ImportResult result = importer.ImportAlbumPackage(std::move(staged), *carl.albums);
    const double elapsed = msSince(timer);
    if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
        std::fprintf(stderr, "import: stage %.1f ms, merge %.1f ms\n", staging, elapsed - staging);
    }
    if (result.filesAdded.size() != kPictures || result.recordsAdded != kPictures + 1) {
        die("the import did not add every photo");
    }
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        die("no temporary folder");
    }
    const QString photos = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);
    QStringList files;
    for (int i = 0; i < kPictures; ++i) {
        files.append(photos + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QChar(u'0')));
    }
    onEveryCore(kPictures, [&](int i) {
        QFile file(files[i]);
        if (!file.open(QIODevice::WriteOnly) || file.write(photoBytes(i)) != kPictureBytes) {
            die("cannot write a photo");
        }
    });

    const QString annRoot = dir.filePath(QStringLiteral("ann"));
    QDir().mkpath(annRoot);
    writeAlbumTable(annRoot, QStringLiteral("Holiday"), files);
    const AlbumPackageRequest request{annRoot, annRoot + QStringLiteral("/Favorites/Favorites.cds"),
                                      QStringLiteral("Holiday"), AlbumKind::Photo, false};
    QStringList elsewhere;
    for (int i = 0; i < kReceiverEntries; ++i) {
        elsewhere.append(QStringLiteral("/home/carl/Photos/%1/DSC%2.jpg").arg(i / 100).arg(i));
    }
    ::sync();

    std::vector<double> build;
    std::vector<double> write;
    BuiltPackage built;
    for (int run = 0; run < kRuns; ++run) {
        removeSendCopy(built);
        QElapsedTimer timer;
        timer.start();
        built = BuildAlbumPackage(request);
        build.push_back(msSince(timer));
        if (built.files != kPictures) {
            die("the package misses photos");
        }
        ::sync();
        const QString reference = dir.filePath(QStringLiteral("reference.zip"));
        write.push_back(bench::referenceWrite(reference, built.tablePath, files));
        QFile::remove(reference);
        ::sync();
    }
    // The package as it arrived: a file of its own in the receiver's folder.
    const QString arrived = dir.filePath(QStringLiteral("arrived.zip"));
    if (!QFile::copy(built.sendPath, arrived)) {
        die("cannot copy the package");
    }
    removeSendCopy(built);

    std::vector<double> import;
    std::vector<double> extract;
    for (int run = 0; run < kRuns; ++run) {
        const QString root = dir.filePath(QStringLiteral("carl%1").arg(run));
        QDir().mkpath(root);
        writeAlbumTable(root, QStringLiteral("Home"), elsewhere);
        ::sync();
        import.push_back(importAsTheWindowDoes(root, arrived));
        QDir(root).removeRecursively();
        ::sync();
        const QString plain = dir.filePath(QStringLiteral("plain%1").arg(run));
        extract.push_back(bench::referenceExtract(arrived, plain, kPictures + 1));
        QDir(plain).removeRecursively();
        ::sync();
    }
    printRatioResult("lan", "build", median(build), median(write), 1.5);
    printRatioResult("lan", "import", median(import), median(extract), 3.0);
    return 0;
}
