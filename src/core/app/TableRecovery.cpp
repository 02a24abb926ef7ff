#include "app/TableRecovery.h"

#include "app/Prompter.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lumetra {

namespace {

bool present(const QString& path) {
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString damagedFileName(const QString& file) {
    const QString base = file + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = base;
    for (int n = 2; present(name); ++n) {
        name = base + u'-' + QString::number(n);
    }
    return name;
}

QString damagedTableQuestion(const TableError& error, const QString& asideName) {
    return error.message() +
           QStringLiteral("\n\nKeep the damaged file aside as \"%1\" and go on with an empty table, or quit "
                          "and leave the file as it is?")
               .arg(QDir::toNativeSeparators(asideName));
}

void recoverFromUnreadableTable(Table& table, Prompter* prompter, const TableError& error) {
    const QString file = table.fileName();
    if (!prompter || !error.fileUnreadable() || file.isEmpty() || !present(file)) {
        throw error;
    }
    table.abandon();
    const QString aside = damagedFileName(file);
    if (!prompter->keepDamagedFileAside(damagedTableQuestion(error, aside))) {
        if (QThread::currentThread()->loopLevel() > 0) {
            // Asked from an event handler: the handler ends with the error and the program with it.
            QCoreApplication::exit(0);
            throw error;
        }
        throw QuitRequested();
    }
    // A journal of the damaged file goes with it: played back into the new, empty file it would
    // damage that one too. Under its new name it still belongs to the file it came from.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString from = file + QLatin1String(suffix);
        if (!present(from)) {
            continue;
        }
        const QString to = aside + QLatin1String(suffix);
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            const int reason = errno;
            throw TableError(QStringLiteral("Cannot keep the table file \"%1\" aside as \"%2\": %3.")
                                 .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to),
                                      QString::fromLocal8Bit(strerror(reason))));
        }
    }
    syncFolder(QFileInfo(file).absolutePath());
}

} // namespace lumetra
