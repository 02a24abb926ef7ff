#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace lumetra {

// Which kind of list an album package carries: the header code (" A", " V", " M") and the entry code
// ("DA", "DV", "DM") follow from it.
enum class AlbumKind { Photo, Video, Music };
QString albumHeaderCode(AlbumKind kind);
QString albumEntryCode(AlbumKind kind);

// The questions asked before a package is built, for the mail panel and the LAN send alike.
QString sendAlbumQuestion(const QString& album);
QString sendSlideShowQuestion(const QString& show);

// A peer whose user-list entry ends with "Mobile" gets pictures under "PA" names ending in "jpg".
bool isMobilePeer(const QString& peerEntry);

// What a build is given: plain values, so that it can run on a worker thread while the user goes on.
// The tables are read through a connection of the build's own, never written.
struct AlbumPackageRequest {
    QString rootPath;       // ROOTPATH: the package files are left there
    QString albumTablePath; // the album table file ("Favorites.cds")
    QString album;          // CURR_PHOTOALBUM
    AlbumKind kind = AlbumKind::Photo;
    bool mobilePeer = false;
};

struct ShowPackageRequest {
    QString rootPath;          // ROOTPATH
    QString picturesTablePath; // the show picture table file ("SlideShows.cds")
    QString musicTablePath;    // the show music table file ("SlideShowsAUD.cds")
    QString show;              // CURRENT_SLIDESHOW
    bool mobilePeer = false;
};

// Cancel and progress of a build (both optional). progress is called on the building thread.
struct PackageControl {
    const std::atomic<bool>* cancelled = nullptr;
    std::function<void(qint64 done, qint64 total)> progress;
};

// A file of the list that was left out of the package, and why.
struct SkippedFile {
    QString path;
    QString reason;
};

struct BuiltPackage {
    QString tablePath; // ROOTPATH/"Transfer.cds" or "Transfer2.cds"
    QString zipPath;   // ROOTPATH/"Transfer.Zip" or "Transfer2.Zip"
    // The same zip under a name of this build alone: a package arriving meanwhile replaces zipPath,
    // never this. Send or attach this one; the caller removes it when done (removeSendCopy).
    QString sendPath;
    int records = 0;            // records in the table
    int files = 0;              // files in the zip besides the table
    qint64 bytes = 0;           // size of the zip
    QList<SkippedFile> skipped; // files that are missing or unreadable, with their records left out
};

// BuildAlbumPackage: the album's header (when there is one of that kind) and every entry whose file
// can be read go into "Transfer.cds" (full paths kept) and, with the files, into "Transfer.Zip",
// table first. Files compressed already are stored, the rest deflated. Throws IoError (a cancel too);
// the files left from an earlier build then stay as they were.
BuiltPackage BuildAlbumPackage(const AlbumPackageRequest& request, const PackageControl& control = {});

// BuildSlideShowPackage: the show's pictures and then its music into "Transfer2.cds" (file names only)
// and "Transfer2.Zip". Throws IoError.
BuiltPackage BuildSlideShowPackage(const ShowPackageRequest& request, const PackageControl& control = {});

// Removes the send copy of a build; nothing when it is gone already.
void removeSendCopy(const BuiltPackage& package);

// The plain file name an entry of a package gets for a file name: separators and control
// characters become "_", leading dots and blanks go, at most 200 characters; "file" when nothing is left.
QString packageEntryName(const QString& fileName);

} // namespace lumetra
