/*
 * Decides whether a show can display a file, without trusting its name or waiting on a pipe.
 * isShowablePicture() rules out media extensions, then gets an open regular file from
 * openRegularFile() and reads only the picture's header from it.
 */
#include "slideshow/ShowPicture.h"

#include "files/PictureLimits.h"
#include "filetypes/FileTypes.h"

#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra {

// Returns null on refusal and fills reason only if the caller passed one.
std::unique_ptr<QFile> openRegularFile(const QString& path, QString* reason) {
    auto refuse = [reason](const QString& why) {
        if (reason) {
            *reason = why;
        }
        return std::unique_ptr<QFile>();
    };
    if (path.isEmpty()) {
        return refuse(QStringLiteral("no file"));
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Checked before opening, because merely opening a device can have effects.
    if (::stat(name.constData(), &info) != 0) {
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        return refuse(QStringLiteral("not a regular file"));
    }
    // The name may have been swapped for a FIFO since the check: open without waiting, check again.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Checks the opened descriptor itself, which a later change of the name cannot affect.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    // From here the QFile closes the descriptor; if open() fails, it must be closed by hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(file->errorString());
    }
    return file;
}

bool isShowablePicture(const QString& path) {
    static const FileTypes types;
    if (types.isMediaType(GetUpperExt(path))) {
        return false;
    }
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file) {
        return false;
    }
    // The reader only borrows the file, which must outlive it.
    QImageReader reader(file.get());
    reader.setAllocationLimit(kMaxPictureMiB);
    if (!reader.canRead()) {
        return false;
    }
    // Formats that cannot tell their size before decoding are left to the decoder's allocation limit.
    const QSize declared = reader.size();
    return !declared.isValid() || pictureSizeAllowed(declared);
}

} // namespace lumetra
