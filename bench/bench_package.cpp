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
#include "PackageReferences.h"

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

    bench::Machine ann(dir.filePath(QStringLiteral("ann")));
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
            bench::referenceWrite(dir.filePath(QStringLiteral("reference.zip")), built.tablePath, files));
    }
    for (int run = 0; run < kRuns; ++run) {
        const QString root = dir.filePath(QStringLiteral("carl%1").arg(run));
        bench::Machine carl(root);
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
        extract.push_back(bench::referenceExtract(built.sendPath, plain, kPictures + 1));
        QDir(plain).removeRecursively();
        extractDurable.push_back(bench::referenceExtract(built.sendPath, plain, kPictures + 1, true));
        QDir(plain).removeRecursively();
        QDir(root).removeRecursively();
    }
    printRatioResult("package", "build", median(build), median(write), 1.5);
    printRatioResult("package", "import", median(import), median(extract), 3.0);
    // The same extraction with every file flushed to the disk: what the disk itself costs.
    printRatioResult("package", "import_vs_durable_extract", median(import), median(extractDurable), 3.0);
    return 0;
}
