#pragma once

// What the package benchmarks share: a copy of the program's stores on a data folder, and the bare
// libarchive work a package's build and import are measured against.
#include "app/AppPaths.h"
#include "app/Session.h"
#include "organizer/AlbumStore.h"
#include "slideshow/SlideShowStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace bench {

[[noreturn]] inline void stop(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// A copy of the program with its data folder and open stores, as the main window holds them.
struct Machine {
    std::unique_ptr<lumetra::Session> session;
    std::unique_ptr<lumetra::AlbumStore> albums;
    std::unique_ptr<lumetra::SlideShowStore> shows;
    explicit Machine(const QString& root) {
        QDir().mkpath(root);
        lumetra::AppPaths paths;
        paths.rootPath = root;
        paths.createDataFolders();
        session = std::make_unique<lumetra::Session>(paths);
        albums = std::make_unique<lumetra::AlbumStore>(*session);
        albums->OpenAlbumFile(root + QStringLiteral("/Favorites/Favorites.cds"));
        shows = std::make_unique<lumetra::SlideShowStore>(*session);
        shows->OpenShowTables(root + QStringLiteral("/SlideShow"));
    }
};

// libarchive writing the table and the files stored into a zip; milliseconds.
inline double referenceWrite(const QString& zipPath, const QString& table, const QStringList& files) {
    QElapsedTimer timer;
    timer.start();
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=store");
    if (archive_write_open_filename(a, QFile::encodeName(zipPath).constData()) != ARCHIVE_OK) {
        stop("reference write: cannot create the zip");
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QStringList all{table};
    all += files;
    for (const QString& path : std::as_const(all)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            stop("reference write: cannot read a photo");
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
        stop("reference write: cannot finish the zip");
    }
    archive_write_free(a);
    return double(timer.nsecsElapsed()) / 1e6;
}

// libarchive extracting the zip into folder, which must then hold expectedFiles files; milliseconds.
// durable: each file is then flushed to the disk, as a merge must before a table points at it.
inline double referenceExtract(const QString& zipPath, const QString& folder, int expectedFiles,
                               bool durable = false) {
    QDir().mkpath(folder);
    const QString back = QDir::currentPath();
    QDir::setCurrent(folder); // the secure flags refuse absolute names
    QElapsedTimer timer;
    timer.start();
    archive* in = archive_read_new();
    archive_read_support_format_zip(in);
    if (archive_read_open_filename(in, QFile::encodeName(zipPath).constData(), 1 << 16) != ARCHIVE_OK) {
        stop("reference extraction: cannot open the zip");
    }
    archive* out = archive_write_disk_new();
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                            ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_entry* entry = nullptr;
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
        if (archive_write_header(out, entry) != ARCHIVE_OK) {
            stop(archive_error_string(out));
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
    if (QDir(folder).entryList(QDir::Files).size() != expectedFiles) {
        stop("reference extraction: files missing");
    }
    return elapsed;
}

} // namespace bench
