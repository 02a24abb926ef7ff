#pragma once

// A small tmpfs that tests fill up, to see what a writer does when the disk runs out.
//
// Mounting needs root (tests skip otherwise). The file system is unmounted when the object goes.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lumetra::test {

class FullDisk {
public:
    // A tmpfs of sizeKiB mounted on a new temporary folder; isMounted() tells whether it worked.
    explicit FullDisk(int sizeKiB = 4096) {
        if (::geteuid() != 0 || !folder_.isValid()) {
            return;
        }
        mounted_ = QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=%1k").arg(sizeKiB), QStringLiteral("tmpfs"),
                                      folder_.path()}) == 0;
    }
    ~FullDisk() {
        if (mounted_) {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder_.path()});
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool isMounted() const { return mounted_; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    qint64 freeBytes() const {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(folder_.path()).constData(), &info) != 0) {
            return -1;
        }
        return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
    }

    // Fills the disk with a filler file so that about bytesLeft stay free (rounded to whole pages).
    // Call again with another figure to change it; the filler is replaced.
    bool leaveFree(qint64 bytesLeft) {
        const QString filler = folder_.filePath(QStringLiteral(".filler"));
        QFile::remove(filler);
        const qint64 available = freeBytes();
        if (available < 0) {
            return false;
        }
        const qint64 size = std::max<qint64>(0, available - bytesLeft);
        const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            return false;
        }
        // Written, not truncated: a sparse file would take no room on tmpfs.
        const QByteArray block(1 << 16, 'x');
        qint64 left = size;
        while (left > 0) {
            const ssize_t written =
                ::write(fd, block.constData(), static_cast<size_t>(std::min<qint64>(left, block.size())));
            if (written <= 0) {
                break;
            }
            left -= written;
        }
        ::close(fd);
        return true;
    }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
};

} // namespace lumetra::test
