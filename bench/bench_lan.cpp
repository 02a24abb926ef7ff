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

// A copy of the program with its data folder and open stores, as the main window holds them.
struct Machine {
    std::unique_ptr<Session> session;
    std::unique_ptr<AlbumStore> albums;
    std::unique_ptr<SlideShowStore> shows;
    explicit Machine(const QString& root) {
        AppPaths paths;
        paths.rootPath = root;
        paths.createDataFolders();
        session = std::make_unique<Session>(paths);
        albums = std::make_unique<AlbumStore>(*session);
        albums->OpenAlbumFile(root + QStringLiteral("/Favorites/Favorites.cds"));
        shows = std::make_unique<SlideShowStore>(*session);
        shows->OpenShowTables(root + QStringLiteral("/SlideShow"));
    }
};

double referenceWrite(const QString& zipPath, const QString& table, const QStringList& files) {
    QElapsedTimer timer;
    timer.start();
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=store");
    if (archive_write_open_filename(a, QFile::encodeName(zipPath).constData()) != ARCHIVE_OK) {
        die("reference write: cannot create the zip");
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QStringList all{table};
    all += files;
    for (const QString& path : std::as_const(all)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            die("reference write: cannot read a photo");
        }
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, QFileInfo(path).fileName().toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, file.size());
        archive_write_header(a, entry);
        for (qint64 got; (got = file.read(chunk.data(), chunk.size())) > 0;) {
            archive_write_data(a, chunk.constData(), size_t(got));
        }
        archive_entry_free(entry);
    }
    if (archive_write_close(a) != ARCHIVE_OK) {
        die("reference write: cannot finish the zip");
    }
    archive_write_free(a);
    return msSince(timer);
}

double referenceExtract(const QString& zipPath, const QString& folder) {
    QDir().mkpath(folder);
    const QString back = QDir::currentPath();
    QDir::setCurrent(folder); // the secure flags refuse absolute names
    QElapsedTimer timer;
    timer.start();
    archive* in = archive_read_new();
    archive_read_support_format_zip(in);
    if (archive_read_open_filename(in, QFile::encodeName(zipPath).constData(), 1 << 16) != ARCHIVE_OK) {
        die("reference extraction: cannot open the zip");
    }
    archive* out = archive_write_disk_new();
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                            ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_entry* entry = nullptr;
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
        if (archive_write_header(out, entry) != ARCHIVE_OK) {
            die(archive_error_string(out));
        }
        for (la_ssize_t got; (got = archive_read_data(in, buffer.data(), size_t(buffer.size()))) > 0;) {
            archive_write_data(out, buffer.constData(), size_t(got));
        }
        archive_write_finish_entry(out);
    }
    archive_write_close(out);
    archive_write_free(out);
    archive_read_free(in);
    const double elapsed = msSince(timer);
    QDir::setCurrent(back);
    if (QDir(folder).entryList(QDir::Files).size() != kPictures + 1) {
        die("reference extraction: files missing");
    }
    return elapsed;
}

// What the main window does after the user said Yes: stage on a worker, merge on its own thread.
double importAsTheWindowDoes(const QString& root, const QString& zipPath) {
    Machine carl(root);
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
        write.push_back(referenceWrite(reference, built.tablePath, files));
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
        extract.push_back(referenceExtract(arrived, plain));
        QDir(plain).removeRecursively();
        ::sync();
    }
    printRatioResult("lan", "build", median(build), median(write), 1.5);
    printRatioResult("lan", "import", median(import), median(extract), 3.0);
    return 0;
}
