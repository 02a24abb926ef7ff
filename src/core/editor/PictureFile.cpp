#include "editor/PictureFile.h"

#include "app/IoError.h"
#include "files/PictureLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra {

namespace {

[[noreturn]] void cannotRead(const QString& path, const QString& reason) {
    throw IoError(
        QStringLiteral("Cannot read the picture \"%1\": %2.").arg(QDir::toNativeSeparators(path), reason));
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file whose reads fail once the work it is read for has been called off.
class CancellableFile : public QFile {
public:
    explicit CancellableFile(const std::function<bool()>& cancelled)
        : cancelled_(cancelled) {}

protected:
    qint64 readData(char* data, qint64 size) override {
        return cancelled_ && cancelled_() ? -1 : QFile::readData(data, size);
    }

private:
    const std::function<bool()>& cancelled_;
};

} // namespace

QImage readPictureFile(const QString& path) {
    return readPictureFile(path, {});
}

QImage readPictureFile(const QString& path, const std::function<bool()>& cancelled) {
    // Opened without waiting, so that a FIFO cannot hold us; then only a regular file goes on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        cannotRead(path, systemReason(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        cannotRead(path, systemReason(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        cannotRead(path, S_ISDIR(info.st_mode) ? systemReason(EISDIR) : QStringLiteral("not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    CancellableFile file(cancelled);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        cannotRead(path, file.errorString());
    }

    // The content decides: a PNG named .jpg (an undo snapshot, or a file renamed by hand) still opens.
    QByteArray format = QImageReader::imageFormat(&file);
    if (format.isEmpty()) {
        format = QFileInfo(path).suffix().toLower().toLatin1();
    }
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kMaxPictureMiB);
    const QSize declared = reader.size();
    if (declared.isValid() && !pictureSizeAllowed(declared)) {
        cannotRead(path, QStringLiteral("it declares %1 x %2 pixels, more than the %3 megapixels a picture "
                                        "may have")
                             .arg(declared.width())
                             .arg(declared.height())
                             .arg(kMaxPicturePixels / 1'000'000));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        cannotRead(path, reader.errorString());
    }
    return image;
}

} // namespace lumetra
