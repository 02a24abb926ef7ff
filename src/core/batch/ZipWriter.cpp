#include "batch/ZipWriter.h"

#include "app/IoError.h"
#include "files/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace lumetra {

namespace {

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// What libarchive's callbacks write into; a failure is kept here, since an exception must not cross C code.
struct Sink {
    SafeFile* file = nullptr;
    QString error;
};

la_ssize_t writeBytes(archive*, void* client, const void* buffer, size_t length) {
    auto* sink = static_cast<Sink*>(client);
    try {
        sink->file->write(QByteArrayView(static_cast<const char*>(buffer), qsizetype(length)));
        return la_ssize_t(length);
    } catch (const IoError& error) {
        sink->error = error.message();
        return -1;
    }
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

void writeZipSafely(const QString& path, const QList<ZipEntry>& entries, const std::atomic<bool>* cancelled,
                    const ZipProgress& progress) {
    SafeFile file(path);
    Sink sink{&file, {}};
    std::unique_ptr<archive, ArchiveDeleter> zip(archive_write_new());
    const auto failed = [&](const QString& what) {
        const QString reason =
            !sink.error.isEmpty() ? sink.error : QString::fromLocal8Bit(archive_error_string(zip.get()));
        throw IoError(QStringLiteral("Cannot write \"%1\" (%2): %3").arg(shown(path), what, reason));
    };
    if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
        archive_write_set_options(zip.get(), "zip:compression=deflate,zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(zip.get(), 0) != ARCHIVE_OK) {
        failed(QStringLiteral("setting up"));
    }
    if (archive_write_open2(zip.get(), &sink, nullptr, writeBytes, nullptr, nullptr) != ARCHIVE_OK) {
        failed(QStringLiteral("opening"));
    }
    qint64 total = 0;
    if (progress) {
        for (const ZipEntry& item : entries) {
            total += item.sourcePath.isEmpty() ? item.bytes.size() : QFileInfo(item.sourcePath).size();
        }
    }
    qint64 done = 0;
    const auto checkCancel = [&] {
        if (cancelled && cancelled->load()) {
            throw IoError(QStringLiteral("Cancelled."));
        }
    };
    QByteArray chunk;
    for (const ZipEntry& item : entries) {
        checkCancel();
        // The only call that switches compression between entries (options are taken before opening).
        if ((item.deflate ? archive_write_zip_set_compression_deflate(zip.get())
                          : archive_write_zip_set_compression_store(zip.get())) != ARCHIVE_OK) {
            failed(item.name);
        }
        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), item.name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        QFile source;
        if (item.sourcePath.isEmpty()) {
            archive_entry_set_size(entry.get(), item.bytes.size());
            archive_entry_set_mtime(entry.get(), time(nullptr), 0);
        } else {
            source.setFileName(item.sourcePath);
            if (!source.open(QIODevice::ReadOnly)) {
                throw IoError(QStringLiteral("Cannot read \"%1\": %2.")
                                  .arg(shown(item.sourcePath), source.errorString()));
            }
            archive_entry_set_size(entry.get(), source.size());
            archive_entry_set_mtime(entry.get(), QFileInfo(source).lastModified().toSecsSinceEpoch(), 0);
        }
        if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK) {
            failed(item.name);
        }
        const auto put = [&](const char* data, qint64 length) {
            if (archive_write_data(zip.get(), data, size_t(length)) != la_ssize_t(length)) {
                failed(item.name);
            }
            done += length;
            if (progress) {
                progress(done, total);
            }
        };
        if (item.sourcePath.isEmpty()) {
            put(item.bytes.constData(), item.bytes.size());
        } else {
            qint64 read = 0;
            chunk.resize(1 << 20);
            for (;;) {
                checkCancel();
                const qint64 got = source.read(chunk.data(), chunk.size());
                if (got < 0) {
                    throw IoError(QStringLiteral("Cannot read \"%1\": %2.")
                                      .arg(shown(item.sourcePath), source.errorString()));
                }
                if (got == 0) {
                    break;
                }
                put(chunk.constData(), got);
                read += got;
            }
            if (read != archive_entry_size(entry.get())) {
                throw IoError(
                    QStringLiteral("\"%1\" changed while it was read.").arg(shown(item.sourcePath)));
            }
        }
        if (archive_write_finish_entry(zip.get()) != ARCHIVE_OK) {
            failed(item.name);
        }
    }
    if (archive_write_close(zip.get()) != ARCHIVE_OK) {
        failed(QStringLiteral("closing"));
    }
    file.commit();
}

} // namespace lumetra
