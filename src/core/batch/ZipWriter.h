#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace lumetra {

// One file of an archive: its name inside the archive (UTF-8, "/" between folders) and either the file
// whose bytes it takes or the bytes themselves.
struct ZipEntry {
    QString name;
    QString sourcePath; // read from here unless empty
    QByteArray bytes;
    // Stored as they are when false: pictures and music that are compressed already gain nothing from
    // deflate and cost a lot of time.
    bool deflate = true;
};

// Told the bytes written so far and the bytes of all entries, after each piece.
using ZipProgress = std::function<void(qint64 done, qint64 total)>;

// Writes a zip archive (deflate, UTF-8 names) through a SafeFile: the archive at path holds either its old
// bytes or all the new entries, never a part. Throws IoError naming the file or entry that failed.
// cancelled, when given, is polled between pieces; a cancel throws IoError and leaves path untouched.
void writeZipSafely(const QString& path, const QList<ZipEntry>& entries,
                    const std::atomic<bool>* cancelled = nullptr, const ZipProgress& progress = {});

} // namespace lumetra
