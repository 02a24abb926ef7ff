#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <functional>
#include <time.h>

namespace lumetra {

// Replaces a file so that it holds either its old bytes or all of the new ones, never a part.
//
// The bytes go to a temporary file in the target's folder; every write is checked (a short write on a
// full disk is an error, not a success), the file is flushed to the disk and renamed over the target,
// and the folder is flushed so the rename survives a power cut. Any failure removes the temporary file,
// leaves the target as it was and throws IoError with the system's reason ("No space left on device").
// A target that is a symbolic link has the file it points to replaced; a replaced file keeps its
// permission bits, a new one gets the usual ones (0666 less the umask).
class SafeFile {
public:
    // What commit() does when the target exists by then.
    enum class Existing {
        Replace, // the target is replaced
        Keep,    // the target stays and commit() throws IoError ("File exists"), as no check before
                 // the rename could: another writer may create the file in between
    };

    // Creates the temporary file beside path; throws IoError when the folder cannot take it.
    explicit SafeFile(const QString& path, Existing existing = Existing::Replace);
    // Discards the temporary file unless commit() succeeded.
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Appends bytes; throws IoError on any shortfall.
    void write(QByteArrayView bytes);
    // Flushes, renames over the target and flushes the folder; throws IoError.
    void commit();
    // Starts sending what was written so far to the disk without waiting for it, so that a long
    // stream's commit() has little left to flush. Errors show at commit().
    void startWriteback() noexcept;
    // Drops the temporary file; the target stays as it was.
    void discard() noexcept;
    // The new file gets these permission bits and times (a moved file keeps its own); throws IoError.
    void keepTimesAndMode(unsigned mode, const timespec& accessed, const timespec& modified);

    const QString& path() const { return path_; }

private:
    [[noreturn]] void fail(const QString& reason);

    QString path_;      // as the caller named it (for messages)
    QByteArray target_; // the file really replaced, symbolic links resolved
    QByteArray temporary_;
    int fd_ = -1;
    Existing existing_ = Existing::Replace;
};

// Writes bytes to path through a SafeFile.
void writeFileSafely(const QString& path, QByteArrayView bytes);

// How copyFileSafely and moveFileSafely treat the target and the copy.
struct CopyOptions {
    SafeFile::Existing existing = SafeFile::Existing::Replace;
    bool keepTimesAndMode = false; // the copy gets the source's modification time and permission bits
    // moveFileSafely flushes the target's folder after the rename; false leaves that to one flushFolder()
    // after a run of moves into the same folder.
    bool flushFolder = true;
    // Asked between pieces; when it returns true the copy stops, its temporary file is removed and
    // the function throws CopyCancelled.
    std::function<bool()> cancelled;
};

// Thrown when CopyOptions::cancelled stopped a copy; nothing was left behind.
struct CopyCancelled {};

// Copies the file at source to target through a SafeFile, in pieces, checking every read and write.
void copyFileSafely(const QString& source, const QString& target, const CopyOptions& options = {});

// Moves source to target: a rename where both lie on one file system; elsewhere a copy through a
// SafeFile that keeps the modification time and permission bits, after which the source is removed.
// With Existing::Keep an existing target is never replaced (IoError "File exists"). Throws IoError;
// on any failure the source is still in place.
void moveFileSafely(const QString& source, const QString& target, const CopyOptions& options = {});

// Flushes a folder's entries (renames, new names) to the disk.
void flushFolder(const QString& folder);

// Encodes image into memory in format ("png", "jpg", "bmp", "tiff" …; empty: from path's extension)
// at quality (-1: the format's default). Throws IoError when the encoder refuses.
QByteArray encodeImage(const QImage& image, const QByteArray& format, int quality = -1,
                       const QString& pathForMessages = QString());

// Encodes image completely first, then writes it through a SafeFile: an encoder that ignores device
// errors cannot leave a truncated picture behind. format empty: from path's extension.
void saveImageSafely(const QImage& image, const QString& path, const QByteArray& format = {},
                     int quality = -1);

} // namespace lumetra
