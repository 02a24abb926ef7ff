#include "files/SafeFile.h"

#include "app/IoError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The process's umask, read without changing it (umask() itself would race with other threads that
// create files).
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) {
                    return static_cast<mode_t>(mask);
                }
            }
        }
    }
    return 022;
}

void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A large file goes to the disk while it is still being written: commit()'s flush then waits for its
// tail, not for all of it. Each write starts the write-out of the whole pieces of kPiece it completed.
void startWriteOut(int fd, qint64 justWritten) {
    constexpr qint64 kPiece = qint64(8) << 20;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) {
        return;
    }
    const qint64 from = (qint64(end) - justWritten) / kPiece * kPiece;
    const qint64 to = qint64(end) / kPiece * kPiece;
    if (to > from) {
        ::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE); // a hint: commit() checks
    }
}

} // namespace

SafeFile::SafeFile(const QString& path, Existing existing)
    : path_(path)
    , existing_(existing) {
    const QFileInfo info(path);
    // A link is followed so that the file it names is replaced, not the link by a file.
    const QString resolved = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    target_ = QFile::encodeName(resolved);
    const QByteArray folder = QFile::encodeName(QFileInfo(resolved).absolutePath());
    // "." + name + ".XXXXXX" must itself be a name the file system takes (255 bytes), also for a
    // target whose name is close to that length.
    const QByteArray name = QFile::encodeName(QFileInfo(resolved).fileName()).left(255 - 8);
    temporary_ = folder + "/." + name + ".XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        throw IoError(QStringLiteral("Cannot write \"%1\": %2.").arg(shown(path_), systemReason(error)));
    }
    struct stat present {};
    const mode_t mode =
        ::stat(target_.constData(), &present) == 0 ? (present.st_mode & 07777) : (0666 & ~currentUmask());
    ::fchmod(fd_, mode);
}

SafeFile::~SafeFile() {
    discard();
}

void SafeFile::write(QByteArrayView bytes) {
    if (fd_ < 0) {
        fail(systemReason(EBADF));
    }
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(systemReason(errno));
        }
        if (written == 0) {
            fail(systemReason(ENOSPC));
        }
        data += written;
        left -= written;
    }
    startWriteOut(fd_, bytes.size());
}

void SafeFile::startWriteback() noexcept {
    if (fd_ >= 0) {
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

void SafeFile::commit() {
    if (fd_ < 0) {
        fail(systemReason(EBADF));
    }
    if (::fsync(fd_) != 0) {
        fail(systemReason(errno));
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail(systemReason(errno));
    }
    const unsigned flags = existing_ == Existing::Keep ? RENAME_NOREPLACE : 0;
    if (::renameat2(AT_FDCWD, temporary_.constData(), AT_FDCWD, target_.constData(), flags) != 0) {
        fail(systemReason(errno));
    }
    temporary_.clear();
    const int slash = target_.lastIndexOf('/');
    syncFolder(slash > 0 ? target_.left(slash) : QByteArray("/"));
}

void SafeFile::keepTimesAndMode(unsigned mode, const timespec& accessed, const timespec& modified) {
    if (fd_ < 0) {
        fail(systemReason(EBADF));
    }
    const timespec times[2] = {accessed, modified};
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0 || ::futimens(fd_, times) != 0) {
        fail(systemReason(errno));
    }
}

void SafeFile::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
}

void SafeFile::fail(const QString& reason) {
    discard();
    throw IoError(QStringLiteral("Cannot write \"%1\": %2.").arg(shown(path_), reason));
}

void writeFileSafely(const QString& path, QByteArrayView bytes) {
    SafeFile file(path);
    file.write(bytes);
    file.commit();
}

void copyFileSafely(const QString& source, const QString& target, const CopyOptions& options) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        throw IoError(QStringLiteral("Cannot read \"%1\": %2.").arg(shown(source), input.errorString()));
    }
    struct stat sourceStatus {};
    if (::fstat(input.handle(), &sourceStatus) != 0) {
        throw IoError(QStringLiteral("Cannot read \"%1\": %2.").arg(shown(source), systemReason(errno)));
    }
    SafeFile output(target, options.existing);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (options.cancelled && options.cancelled()) {
            output.discard();
            throw CopyCancelled{};
        }
        const qint64 read = input.read(piece.data(), piece.size());
        if (read < 0) {
            throw IoError(QStringLiteral("Cannot read \"%1\": %2.").arg(shown(source), input.errorString()));
        }
        if (read == 0) {
            break;
        }
        output.write(QByteArrayView(piece.constData(), read));
    }
    if (options.keepTimesAndMode) {
        output.keepTimesAndMode(sourceStatus.st_mode & 07777, sourceStatus.st_atim, sourceStatus.st_mtim);
    }
    output.commit();
}

void moveFileSafely(const QString& source, const QString& target, const CopyOptions& options) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    const unsigned flags = options.existing == SafeFile::Existing::Keep ? RENAME_NOREPLACE : 0;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags) == 0) {
        if (options.flushFolder) {
            const int slash = to.lastIndexOf('/');
            syncFolder(slash > 0 ? to.left(slash) : QByteArray("/"));
        }
        return;
    }
    if (errno != EXDEV) {
        throw IoError(QStringLiteral("Cannot move \"%1\" to \"%2\": %3.")
                          .arg(shown(source), shown(target), systemReason(errno)));
    }
    // Another file system: the copy is complete and on the disk before the source goes.
    CopyOptions copy = options;
    copy.keepTimesAndMode = true;
    copyFileSafely(source, target, copy);
    if (::unlink(from.constData()) != 0) {
        throw IoError(QStringLiteral("Copied to \"%1\" but cannot remove \"%2\": %3.")
                          .arg(shown(target), shown(source), systemReason(errno)));
    }
}

void flushFolder(const QString& folder) {
    syncFolder(QFile::encodeName(folder));
}

QByteArray encodeImage(const QImage& image, const QByteArray& format, int quality,
                       const QString& pathForMessages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) {
        writer.setQuality(quality);
    }
    if (!writer.write(image)) {
        throw IoError(
            QStringLiteral("Cannot write \"%1\": %2.")
                .arg(shown(pathForMessages.isEmpty() ? QString::fromLatin1(format) : pathForMessages),
                     writer.errorString()));
    }
    return bytes;
}

void saveImageSafely(const QImage& image, const QString& path, const QByteArray& format, int quality) {
    const QByteArray kind = format.isEmpty() ? QFileInfo(path).suffix().toLower().toLatin1() : format;
    writeFileSafely(path, encodeImage(image, kind, quality, path));
}

} // namespace lumetra
