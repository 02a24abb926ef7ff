#include "sharing/ReceivedPackage.h"

#include "app/IoError.h"
#include "files/SafeFile.h"
#include "sharing/TransferTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace lumetra {

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The arrived bytes are on the disk before the name the user keeps points at them.
void flushData(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int rc = fd < 0 ? -1 : ::fdatasync(fd);
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (rc != 0) {
        throw IoError(QStringLiteral("Cannot keep the package \"%1\": %2.")
                          .arg(shown(path), QString::fromLocal8Bit(strerror(error))));
    }
}

bool samePath(const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

QString addReceivedPackageQuestion(const QString& name) {
    return QStringLiteral("Do You want to Add this Photo Album or Slide Show ") + name +
           QStringLiteral(" just Sent ?");
}

QString keepReceivedPackage(const QString& arrivedPath, const QString& rootPath,
                            const QString& saveToFolder) {
    QString folder = saveToFolder;
    while (folder.size() > 1 && folder.endsWith(u'/')) {
        folder.chop(1);
    }
    if (folder.trimmed().isEmpty()) {
        throw IoError(QStringLiteral("No folder is set to receive packages in."));
    }
    const QString kept = folder + u'/' + ALBUM_TRANSFER_ZIP;
    if (!QFileInfo(arrivedPath).isFile() || QFileInfo(arrivedPath).isSymLink()) {
        throw IoError(QStringLiteral("The package \"%1\" is not a file.").arg(shown(arrivedPath)));
    }
    // Copies of this machine's own last send: a send in progress reads a copy of its own.
    for (const QString& stale :
         {ALBUM_TRANSFER_ZIP, SHOW_TRANSFER_ZIP, ALBUM_TRANSFER_TABLE, SHOW_TRANSFER_TABLE}) {
        const QString path = rootPath + u'/' + stale;
        if (!samePath(path, arrivedPath)) {
            // One that cannot be removed is left: it is never read on this side.
            QFile::remove(path);
        }
    }
    if (samePath(arrivedPath, kept)) {
        flushData(kept);
        return kept;
    }
    if (!QDir().mkpath(folder)) {
        throw IoError(QStringLiteral("Cannot create the folder \"%1\".").arg(shown(folder)));
    }
    flushData(arrivedPath);
    moveFileSafely(arrivedPath, kept);
    return kept;
}

} // namespace lumetra
