// Album packages at a user's size: 300 pictures of 1 MiB in an album table that also holds a few
// thousand entries of other albums.
//
//   package.build:  BuildAlbumPackage (table, zip, documented copies) vs libarchive writing the same
//                   files stored into a zip, bar 1.5
//   package.import: unpack, check and merge that package into a receiver's tables and "Pictures" vs
//                   bare libarchive extraction of the same zip into a folder, bar 3.0; and against
//                   that extraction with each file flushed to the disk (the merge flushes before a
//                   table points at a file)
#include "BenchSupport.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "organizer/AlbumStore.h"
#include "sharing/PackageImporter.h"
#include "sharing/TransferPackage.h"
#include "slideshow/SlideShowStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace lumetra;

namespace {

constexpr int kPictures = 300;
constexpr int kOtherEntries = 3000;
constexpr int kRuns = 5;

struct Machine {
    std::unique_ptr<Session> session;
    std::unique_ptr<AlbumStore> albums;
    std::unique_ptr<SlideShowStore> shows;
    explicit Machine(const QString& root) {
        QDir().mkpath(root);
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
    archive_write_open_filename(a, QFile::encodeName(zipPath).constData());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QStringList all{table};
    all += files;
    for (const QString& path : all) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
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
    archive_write_close(a);
    archive_write_free(a);
    return double(timer.nsecsElapsed()) / 1e6;
}

// durable: each file is then flushed to the disk, as a merge must before a table points at it.
double referenceExtract(const QString& zipPath, const QString& folder, bool durable) {
    QDir().mkpath(folder);
    const QString back = QDir::currentPath();
    QDir::setCurrent(folder); // the secure flags refuse absolute names
    QElapsedTimer timer;
    timer.start();
    archive* in = archive_read_new();
    archive_read_support_format_zip(in);
    archive_read_open_filename(in, QFile::encodeName(zipPath).constData(), 1 << 16);
    archive* out = archive_write_disk_new();
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                            ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_entry* entry = nullptr;
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
        if (archive_write_header(out, entry) != ARCHIVE_OK) {
            std::fprintf(stderr, "reference extraction: %s\n", archive_error_string(out));
            std::exit(1);
        }
        for (la_ssize_t got; (got = archive_read_data(in, buffer.data(), size_t(buffer.size()))) > 0;) {
            archive_write_data(out, buffer.constData(), size_t(got));
        }
        archive_write_finish_entry(out);
    }
    archive_write_close(out);
    archive_write_free(out);
    archive_read_free(in);
    QDir::setCurrent(back);
    if (durable) {
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile file(folder + u'/' + name);
            file.open(QIODevice::ReadOnly);
            ::fdatasync(file.handle());
        }
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (QDir(folder).entryList(QDir::Files).size() != kPictures + 1) {
        std::fprintf(stderr, "reference extraction wrote %d files\n",
                     int(QDir(folder).entryList(QDir::Files).size()));
        std::exit(1);
    }
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(src);
    QStringList files;
    for (int i = 0; i < kPictures; ++i) {
        files.append(src + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QChar(u'0')));
    }
    // Incompressible bytes, as a JPEG's are.
    onEveryCore(kPictures, [&](int i) {
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        QRandomGenerator generator(quint32(i + 1));
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QFile file(files[i]);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    });

    Machine ann(dir.filePath(QStringLiteral("ann")));
    {
        Table::Batch batch(ann.albums->table());
        ann.session->CURR_TYPE = QStringLiteral(" A");
        ann.session->CURR_PHOTOALBUM = QStringLiteral("Holiday");
        ann.albums->SaveAlbumRecord(QStringLiteral("Holiday"), QString(), QString(), QString(), QString(),
                                    QString(), QString());
        for (const QString& path : std::as_const(files)) {
            ann.session->CURRENT_PATH = path;
            ann.albums->AddToAlbum(QStringLiteral("DA"), QString(), QString(), QString());
        }
        for (int i = 0; i < kOtherEntries; ++i) {
            ann.session->CURR_PHOTOALBUM = QStringLiteral("Other %1").arg(i / 100);
            ann.session->CURRENT_PATH = QStringLiteral("/elsewhere/p%1.jpg").arg(i);
            ann.albums->AddToAlbum(QStringLiteral("DA"), QString(), QString(), QString());
        }
        batch.commit();
    }
    const AlbumPackageRequest request{dir.filePath(QStringLiteral("ann")), ann.albums->table().fileName(),
                                      QStringLiteral("Holiday"), AlbumKind::Photo, false};

    std::vector<double> build;
    std::vector<double> write;
    std::vector<double> import;
    std::vector<double> extract;
    std::vector<double> extractDurable;
    BuiltPackage built;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        removeSendCopy(built);
        built = BuildAlbumPackage(request);
        build.push_back(double(timer.nsecsElapsed()) / 1e6);
        write.push_back(
            referenceWrite(dir.filePath(QStringLiteral("reference.zip")), built.tablePath, files));
    }
    for (int run = 0; run < kRuns; ++run) {
        const QString root = dir.filePath(QStringLiteral("carl%1").arg(run));
        Machine carl(root);
        QElapsedTimer timer;
        timer.start();
        const PackageImporter importer(root);
        StagedPackage staged = importer.stage(built.sendPath);
        if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
            std::fprintf(stderr, "stage %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
        }
        const qint64 staging = timer.nsecsElapsed();
        const ImportResult result = importer.ImportAlbumPackage(std::move(staged), *carl.albums);
        if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
            std::fprintf(stderr, "merge %.1f ms\n", double(timer.nsecsElapsed() - staging) / 1e6);
        }
        import.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (result.filesAdded.size() != kPictures) {
            std::fprintf(stderr, "import added %d files\n", int(result.filesAdded.size()));
            return 1;
        }
        const QString plain = dir.filePath(QStringLiteral("plain%1").arg(run));
        extract.push_back(referenceExtract(built.sendPath, plain, false));
        QDir(plain).removeRecursively();
        extractDurable.push_back(referenceExtract(built.sendPath, plain, true));
        QDir(plain).removeRecursively();
        QDir(root).removeRecursively();
    }
    printRatioResult("package", "build", median(build), median(write), 1.5);
    printRatioResult("package", "import", median(import), median(extract), 3.0);
    // The same extraction with every file flushed to the disk: what the disk itself costs.
    printRatioResult("package", "import_vs_durable_extract", median(import), median(extractDurable), 3.0);
    return 0;
}
