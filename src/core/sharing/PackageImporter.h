#pragma once

#include "app/IoError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>

namespace lumetra {

class AlbumStore;
class SlideShowStore;

enum class PackageKind { Album, SlideShow };

// What a package may hold before it is refused, counted while it is read (sizes a zip declares are not
// trusted).
struct PackageLimits {
    int maxEntries = 10000;
    qint64 maxEntryBytes = qint64(1) << 30; // 1 GiB
    qint64 maxTotalBytes = qint64(4) << 30; // 4 GiB
    // Unpacked bytes per byte of the zip, over the whole package, once past ratioFloorBytes: photos
    // barely shrink in a zip, a zip bomb shrinks a thousandfold.
    int maxRatio = 100;
    qint64 ratioFloorBytes = qint64(64) << 20; // 64 MiB
};

// A package that is refused whole: the message says why. Nothing of it was merged.
class PackageRefused : public IoError {
public:
    using IoError::IoError;
};

// A package unpacked into a staging folder of its own and checked. Its folder goes with it unless
// it was merged.
class StagedPackage {
public:
    StagedPackage() = default;
    ~StagedPackage();
    StagedPackage(StagedPackage&& other) noexcept;
    StagedPackage& operator=(StagedPackage&& other) noexcept;
    StagedPackage(const StagedPackage&) = delete;
    StagedPackage& operator=(const StagedPackage&) = delete;

    PackageKind kind() const { return kind_; }
    // The album (its header's Name, or the entries' LinkName) or the slide show.
    const QString& name() const { return name_; }
    const QString& stagingFolder() const { return folder_; }
    int recordCount() const { return static_cast<int>(records_.size()); }

private:
    friend class PackageImporter;
    // Where a staged file goes in "Pictures": a free name, or a file there with the same bytes.
    struct Placement {
        QString keptName;
        bool reuse = false;
    };
    void removeFolder() noexcept;

    PackageKind kind_ = PackageKind::Album;
    QString name_;
    QString folder_;
    QList<QVariantList> records_;         // the table's records, field by position
    QList<QString> recordFiles_;          // per record: its staged file, empty for an album header
                                          // that names none
    QHash<QString, Placement> placement_; // by staged name, only files some record names
};

// What a merge did.
struct ImportResult {
    PackageKind kind = PackageKind::Album;
    // The album, or the show that becomes CURRENT_SLIDESHOW (the Name of the first record).
    QString name;
    int recordsAdded = 0;
    int recordsUpdated = 0;
    QStringList filesAdded;  // new files in "Pictures"
    QStringList filesReused; // files there already with the same bytes
};

// Unpacks a received album or slide-show package and merges it, all or nothing.
//
// stage() touches nothing but its staging folder (under ROOTPATH/"Temp") and may run on a worker
// thread; the imports change the stores and run on the thread that owns them. Any refusal or failure
// leaves "Pictures" and the tables as they were and the staging folder removed.
class PackageImporter {
public:
    explicit PackageImporter(QString rootPath, PackageLimits limits = {});

    // Unpacks the zip at zipPath and checks it: regular files with plain names only (no links, folders,
    // devices, "..", absolute or duplicate names), within the limits; exactly one transfer table,
    // "Transfer.cds" (an album) or "Transfer2.cds" (a slide show), whatever the zip is called, that
    // opens as such a table; every record belongs to the one album or show and names a file of the
    // package. Throws PackageRefused (or IoError for a failing disk); cancelled is polled.
    StagedPackage stage(const QString& zipPath, const std::atomic<bool>* cancelled = nullptr) const;

    // ImportAlbumPackage: the files into "Pictures", then each record located (header: RecordType and
    // Name; entry: RecordType, LinkName and its new Path) and updated, or appended, in one commit.
    ImportResult ImportAlbumPackage(StagedPackage staged, AlbumStore& albums) const;
    // ImportSlideShowPackage: the files into "Pictures", then each record into the music table (wav,
    // mp3, wma, mid, rmi) or the picture table, located by show and new Path; a show without a header
    // gets one.
    ImportResult ImportSlideShowPackage(StagedPackage staged, SlideShowStore& shows) const;

    // stage() and the import of the kind found, on the calling thread.
    ImportResult importPackage(const QString& zipPath, AlbumStore& albums, SlideShowStore& shows) const;

    QString picturesFolder() const { return rootPath_ + QStringLiteral("/Pictures"); }

private:
    QList<QString> moveIntoPictures(const StagedPackage& staged, ImportResult& result) const;

    QString rootPath_;
    PackageLimits limits_;
};

} // namespace lumetra
