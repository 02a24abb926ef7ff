#include "batch/BatchTransfer.h"

#include "app/IoError.h"
#include "editor/PictureFile.h"
#include "files/SafeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lumetra {

namespace {

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString waitingName(const QString& target) {
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".%1.moving")
               .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

bool renameNoReplace(const QString& from, const QString& to) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                       QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0;
}

// Encoded bytes that are dropped once the run is cancelled. The writer is never told of the cancel:
// Qt's PNG and JPEG writers leave through longjmp on a failed write and leak their buffers, so the
// encoder runs to the end of this picture (a fraction of a second) with nothing kept.
class CancellableBuffer : public QBuffer {
public:
    CancellableBuffer(QByteArray* bytes, const BatchRunner& runner)
        : QBuffer(bytes)
        , runner_(runner) {}

protected:
    qint64 writeData(const char* data, qint64 size) override {
        return runner_.cancelled() ? size : QBuffer::writeData(data, size);
    }

private:
    const BatchRunner& runner_;
};

void removeSource(const QString& source, const QString& target) {
    if (::unlink(QFile::encodeName(source).constData()) != 0) {
        throw IoError(QStringLiteral("Written to \"%1\" but cannot remove \"%2\": %3.")
                          .arg(target, source, reasonOf(errno)));
    }
}

} // namespace

QByteArray formatForTarget(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot + 1).toLower().toLatin1() : QByteArray();
}

BatchTransfer::BatchTransfer(BatchPlan plan, PictureAdjuster adjuster)
    : plan_(std::move(plan))
    , adjuster_(std::move(adjuster))
    , waiting_(plan_.items.size())
    , movedBytes_(plan_.items.size(), 0) {}

int BatchTransfer::threads() const {
    return adjuster_ ? std::max(1, QThread::idealThreadCount()) : 1;
}

ItemResult BatchTransfer::runItem(int index, const BatchRunner& runner) {
    const BatchItem& item = plan_.items[index];
    if (item.skip) {
        return {ItemResult::State::Skipped, item.skipReason};
    }
    const QString destination = item.staged ? waitingName(item.target) : item.target;
    CopyOptions options;
    options.existing = item.replace && !item.staged ? SafeFile::Existing::Replace : SafeFile::Existing::Keep;
    options.cancelled = [&runner] { return runner.cancelled(); };
    if (adjuster_) {
        writePicture(item, destination, runner);
        if (item.staged) {
            waiting_[index] = destination;
        } else if (plan_.consumesSources()) {
            removeSource(item.source, item.target);
        }
        return {ItemResult::State::Done, {}};
    }
    try {
        if (plan_.consumesSources()) {
            moveFileSafely(item.source, destination, options);
            movedBytes_[index] = 1;
        } else {
            copyFileSafely(item.source, destination, options);
        }
    } catch (const CopyCancelled&) {
        throw RunCancelled{};
    }
    if (item.staged) {
        waiting_[index] = destination;
    }
    return {ItemResult::State::Done, {}};
}

void BatchTransfer::writePicture(const BatchItem& item, const QString& destination,
                                 const BatchRunner& runner) {
    const std::function<bool()> cancelled = [&runner] { return runner.cancelled(); };
    QImage picture;
    try {
        picture = readPictureFile(item.source, cancelled);
    } catch (const IoError&) {
        // A read cut short by the cancel fails too; the file was not reached, it is not broken.
        runner.throwIfCancelled();
        throw;
    }
    runner.throwIfCancelled();
    picture = adjuster_(picture, [&runner] { runner.throwIfCancelled(); });
    runner.throwIfCancelled();
    QByteArray bytes;
    {
        CancellableBuffer buffer(&bytes, runner);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, formatForTarget(item.target));
        const bool written = writer.write(picture);
        runner.throwIfCancelled();
        if (!written) {
            throw IoError(QStringLiteral("Cannot write \"%1\": %2.").arg(item.target, writer.errorString()));
        }
    }
    SafeFile file(destination,
                  item.replace && !item.staged ? SafeFile::Existing::Replace : SafeFile::Existing::Keep);
    constexpr qsizetype piece = 1 << 20;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (runner.cancelled()) {
            file.discard();
            throw RunCancelled{};
        }
        file.write(QByteArrayView(bytes.constData() + at, std::min(piece, bytes.size() - at)));
    }
    file.commit();
}

void BatchTransfer::finish(QList<ItemResult>& results) {
    QHash<QString, int> bySource;
    for (int i = 0; i < plan_.items.size(); ++i) {
        if (!plan_.items[i].skip) {
            bySource.insert(plan_.items[i].source, i);
        }
    }
    QSet<QString> overwritten; // sources whose path now holds a new file of this run
    QList<int> sourcesToRemove;
    for (int i = 0; i < plan_.items.size(); ++i) {
        if (waiting_[i].isEmpty()) {
            continue;
        }
        const BatchItem& item = plan_.items[i];
        const QString waiting = waiting_[i];
        waiting_[i].clear();
        bool placed = renameNoReplace(waiting, item.target);
        int error = placed ? 0 : errno;
        if (!placed && error == EEXIST) {
            // The file there is the source of another file of the run. Once that one is complete
            // elsewhere, its old bytes are no longer needed and may be replaced in one step.
            const int occupant = bySource.value(item.target, -1);
            if (occupant >= 0 && results[occupant].state == ItemResult::State::Done &&
                movedBytes_[occupant] == 0) {
                placed = std::rename(QFile::encodeName(waiting).constData(),
                                     QFile::encodeName(item.target).constData()) == 0;
                error = placed ? 0 : errno;
                if (placed) {
                    overwritten.insert(item.target);
                }
            }
        }
        if (placed) {
            if (plan_.consumesSources() && movedBytes_[i] == 0) {
                sourcesToRemove.append(i);
            }
            continue;
        }
        // The target stayed taken: the file goes back where it came from, or its new copy goes.
        if (movedBytes_[i] != 0) {
            if (!renameNoReplace(waiting, item.source)) {
                const QString aside = keepBothPath(item.source, {});
                if (!renameNoReplace(waiting, aside)) {
                    results[i] = {ItemResult::State::Failed,
                                  QStringLiteral("left as \"%1\": %2").arg(waiting, reasonOf(errno))};
                    continue;
                }
                results[i] = {
                    ItemResult::State::Failed,
                    QStringLiteral("\"%1\" is still taken; the file is now \"%2\"").arg(item.target, aside)};
                continue;
            }
        } else {
            ::unlink(QFile::encodeName(waiting).constData());
        }
        results[i] = {
            ItemResult::State::Failed,
            error == EEXIST
                ? QStringLiteral("\"%1\" is still taken by a file that was not moved").arg(item.target)
                : QStringLiteral("Cannot move to \"%1\": %2.").arg(item.target, reasonOf(error))};
    }
    for (int i : sourcesToRemove) {
        const BatchItem& item = plan_.items[i];
        if (overwritten.contains(item.source)) {
            continue;
        }
        try {
            removeSource(item.source, item.target);
        } catch (const IoError& error) {
            results[i] = {ItemResult::State::Failed, error.message()};
        }
    }
}

} // namespace lumetra
