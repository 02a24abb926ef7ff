/*
 * Packs an album or a slide show into a zip for another machine: a table of records first, then
 * the files they name. Both builders copy records from the sender's tables into a fresh table
 * under Temp/Outgoing in rootPath, add a zip entry for each file record, and hand the list to
 * finish(), which writes the zip and puts the results in rootPath. The new table must be committed
 * and closed before that, because it is packed from disk. WorkFiles deletes the working files when
 * a build throws; after a success the zip stays as sendPath until removeSendCopy().
 */
#include "sharing/TransferPackage.h"

#include "app/IoError.h"
#include "batch/ZipWriter.h"
#include "files/SafeFile.h"
#include "sharing/TransferTables.h"
#include "store/FilterExpression.h"
#include "store/TableError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

namespace lumetra {

namespace {

// Formats whose bytes are compressed already: deflate would take long and save next to nothing.
bool isCompressedAlready(const QString& fileName) {
    static const QSet<QString> compressed = {
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("jpe"),  QStringLiteral("jfif"),
        QStringLiteral("png"),  QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("avif"), QStringLiteral("jp2"),  QStringLiteral("j2k"),
        QStringLiteral("jxr"),  QStringLiteral("hdp"),  QStringLiteral("wdp"),  QStringLiteral("mp3"),
        QStringLiteral("wma"),  QStringLiteral("m4a"),  QStringLiteral("aac"),  QStringLiteral("ogg"),
        QStringLiteral("oga"),  QStringLiteral("opus"), QStringLiteral("flac"), QStringLiteral("mp4"),
        QStringLiteral("m4v"),  QStringLiteral("mov"),  QStringLiteral("avi"),  QStringLiteral("wmv"),
        QStringLiteral("mkv"),  QStringLiteral("webm"), QStringLiteral("3gp"),  QStringLiteral("mpg"),
        QStringLiteral("mpeg"), QStringLiteral("zip"),  QStringLiteral("gz"),   QStringLiteral("7z")};
    // Only the last extension counts, in any case: "a.JPG" is stored. A name without a dot is
    // deflated.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot >= 0 && compressed.contains(fileName.mid(dot + 1).trimmed().toLower());
}

// The text after the last "/" or "\": paths may come from a machine with either separator.
QString fileNameOf(const QString& path) {
    // With neither separator both searches give -1, so mid(0) returns the whole text.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

// Replaces the last extension or adds one: "beach.png" and "beach" both become "beach.jpg".
QString withJpgExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name + u'.' : name.left(dot + 1)) + QStringLiteral("jpg");
}

// "name (2).ext" for n = 2.
QString numbered(const QString& name, int n) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    // A name with no dot, or only a leading one, has no extension to keep, so the number goes at
    // the end; "a.tar.gz" becomes "a.tar (2).gz".
    return dot <= 0 ? QString(name + suffix) : QString(name.left(dot) + suffix + name.mid(dot));
}

// Entry names handed out so far in one package; each new one is made unique.
class EntryNames {
public:
    // The table lies in the same zip, so its name is taken from the start: a file called
    // "Transfer.cds" in an album becomes "Transfer (2).cds".
    explicit EntryNames(const QString& table) { used_.insert(table); }
    QString take(const QString& wanted) {
        const QString clean = packageEntryName(wanted);
        QString name = clean;
        // Numbers are put on the clean name, not on the last attempt, so a third "a.jpg" becomes
        // "a (3).jpg" and not "a (2) (3).jpg".
        for (int n = 2; used_.contains(name); ++n) {
            name = numbered(clean, n);
        }
        used_.insert(name);
        return name;
    }

private:
    QSet<QString> used_;
};

// An empty result means the file can be read. It is really opened, so that a refused permission
// shows up here as a skipped file and not later as a failed zip.
QString whyUnreadable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("The file does not exist.");
    }
    if (!info.isFile()) {
        return QStringLiteral("It is not a file.");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    return QString();
}

// Base 36 gives only digits and small letters, at most 13 of them, so the tag fits into any file
// name.
QString randomTag() {
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Makes a rename in the folder last through a power cut. A failure is ignored, since the new file
// is already in place.
void syncFolderOf(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Frees a replaced package's blocks on the thread pool: dropping the last name of a file of hundreds
// of megabytes takes the kernel about a tenth of a second, which the user need not wait for.
void releaseLater(const QByteArray& path) {
    // The path is captured by value because the caller's copy may be gone when the job runs.
    QThreadPool::globalInstance()->start([path] { ::unlink(path.constData()); });
}

// Puts the finished zip under its documented name as well: a second name for the same bytes where the
// file system allows it (no copy of a large package), a safe copy elsewhere. The package it replaces
// keeps a name of its own in the working folder until the thread pool removes it.
void publish(const QString& source, const QString& target) {
    // The temporary name is in the target's own folder because link() cannot replace an existing
    // file, while rename() can do so in one step within a file system. Readers of target see the
    // old package or the new one, never a gap.
    const QString temporary = QFileInfo(target).absolutePath() + QStringLiteral("/.") +
                              QFileInfo(target).fileName() + u'.' + randomTag();
    const QByteArray retired =
        QFile::encodeName(QFileInfo(source).absolutePath() + QStringLiteral("/.retired-") + randomTag());
    // This second name keeps the old blocks alive through the rename, which would otherwise have
    // to free them here. It fails harmlessly when there is no old package.
    const bool keptOld = ::link(QFile::encodeName(target).constData(), retired.constData()) == 0;
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(temporary).constData()) == 0) {
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0) {
            syncFolderOf(target);
            if (keptOld) {
                releaseLater(retired);
            }
            return;
        }
        ::unlink(QFile::encodeName(temporary).constData());
    }
    // Linking or renaming failed, so target still names the old package; dropping the extra name
    // loses nothing.
    if (keptOld) {
        releaseLater(retired);
    }
    copyFileSafely(source, target);
}

// A working folder of the build's own, removed with everything in it when the build ends.
class WorkFiles {
public:
    explicit WorkFiles(const QString& rootPath) {
        const QString folder = rootPath + QStringLiteral("/Temp/Outgoing");
        if (!QDir().mkpath(folder)) {
            throw IoError(
                QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(folder)));
        }
        // Send copies a crash or a forgetful caller left behind.
        const QDateTime weekAgo = QDateTime::currentDateTime().addDays(-7);
        // Hidden files are included because the ".retired-" names start with a dot and may also be
        // left behind. The week's grace spares send copies still in use.
        for (const QFileInfo& left : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (left.lastModified() < weekAgo) {
                QFile::remove(left.filePath());
            }
        }
        const QString tag = randomTag();
        table_ = folder + QStringLiteral("/Transfer-") + tag + QStringLiteral(".cds");
        zip_ = folder + QStringLiteral("/Transfer-") + tag + QStringLiteral(".Zip");
    }
    // Runs on an exception too, so a failed or cancelled build leaves neither file here.
    ~WorkFiles() {
        QFile::remove(table_);
        if (!keepZip_) {
            QFile::remove(zip_);
        }
    }
    // A copy's destructor would delete files the first object still uses.
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    const QString& table() const { return table_; }
    const QString& zip() const { return zip_; }
    void keepZip() { keepZip_ = true; }

private:
    QString table_;
    QString zip_;
    bool keepZip_ = false;
};

// Opens a table of the sender's for reading only; a missing file is an empty list.
bool openForReading(Table& table, const QString& path) {
    if (!QFileInfo::exists(path)) {
        return false;
    }
    table.setFileName(path);
    table.openReadOnly();
    return true;
}

// ZipPackage: the table first, then the files; every entry a plain name, no folders.
void ZipPackage(const QString& zipPath, const QList<ZipEntry>& entries, const PackageControl& control) {
    writeZipSafely(zipPath, entries, control.cancelled, control.progress);
}

// Writes the zip and leaves the table and the zip in the data folder; fills the paths of built.
void finish(BuiltPackage& built, WorkFiles& work, const QString& rootPath, const QString& tableName,
            const QString& zipName, QList<ZipEntry> files, const PackageControl& control) {
    // The list is a copy of the caller's, so adding the table changes nothing there. The last
    // member asks for deflate.
    files.prepend(ZipEntry{tableName, work.table(), {}, true});
    // The zip is completed under its working name first, so a cancel or a write error throws
    // before anything in rootPath is touched.
    ZipPackage(work.zip(), files, control);
    built.tablePath = rootPath + u'/' + tableName;
    built.zipPath = rootPath + u'/' + zipName;
    copyFileSafely(work.table(), built.tablePath);
    publish(work.zip(), built.zipPath);
    built.sendPath = work.zip();
    // The table is not counted: three pictures make a list of four entries and files = 3.
    built.files = static_cast<int>(files.size()) - 1;
    built.bytes = QFileInfo(work.zip()).size();
    // Comes last, so that an exception in any step above still lets WorkFiles delete the zip.
    work.keepZip();
}

// Turns table errors into IoError, so callers of a build need to catch one type; an IoError passes
// through unchanged.
template <typename Build>
BuiltPackage asIoErrors(Build&& build) {
    try {
        return build();
    } catch (const TableError& error) {
        throw IoError(error.message());
    }
}

} // namespace

// The leading blank is part of the code and must match the table's records exactly.
QString albumHeaderCode(AlbumKind kind) {
    switch (kind) {
    case AlbumKind::Video:
        return QStringLiteral(" V");
    case AlbumKind::Music:
        return QStringLiteral(" M");
    case AlbumKind::Photo:
        break;
    }
    return QStringLiteral(" A");
}

QString albumEntryCode(AlbumKind kind) {
    // The blank is trimmed before the "D" goes in front: " V" gives "DV".
    return u'D' + albumHeaderCode(kind).trimmed();
}

QString sendAlbumQuestion(const QString& album) {
    return QStringLiteral("Do you want to Send this Photo Album - ") + album +
           QStringLiteral(" to selected PC or Device ?");
}

QString sendSlideShowQuestion(const QString& show) {
    return QStringLiteral("Do you want to Send this Slide Show - ") + show +
           QStringLiteral(" to selected PC or Device ?");
}

bool isMobilePeer(const QString& peerEntry) {
    // The comparison is case-sensitive, and an entry shorter than six characters never matches.
    return peerEntry.right(6) == QLatin1String("Mobile");
}

QString packageEntryName(const QString& fileName) {
    QString name;
    name.reserve(fileName.size());
    for (const QChar c : fileName) {
        const bool bad = c == u'/' || c == u'\\' || c.category() == QChar::Other_Control ||
                         c.category() == QChar::Other_Format;
        // Each bad character is replaced before leading dots are stripped, so "../x.jpg" turns
        // into ".._x.jpg" and then "_x.jpg", with no way out of the receiving folder left in it.
        name.append(bad ? u'_' : c);
    }
    qsizetype start = 0;
    while (start < name.size() && (name[start] == u'.' || name[start].isSpace())) {
        ++start;
    }
    name = name.mid(start).trimmed().left(200);
    return name.isEmpty() ? QStringLiteral("file") : name;
}

BuiltPackage BuildAlbumPackage(const AlbumPackageRequest& request, const PackageControl& control) {
    return asIoErrors([&] {
        BuiltPackage built;
        // Declared before the tables, so it is destroyed after them and removes the table file
        // once they are gone.
        WorkFiles work(request.rootPath);
        Table albums(albumTableSchema());
        Table transfer(albumTransferSchema());
        transfer.setFileName(work.table());
        transfer.createEmpty();
        QList<ZipEntry> files;
        if (openForReading(albums, request.albumTablePath)) {
            Table::Batch batch(transfer);
            // Copies by position, which works because both tables have the same fields; field 0 is
            // not copied. Path is set after the loop, or the loop would put the old path back.
            const auto copyCurrent = [&](const QString& path) {
                transfer.append();
                for (int field = 1; field < albums.schema().fields.size(); ++field) {
                    transfer.setValue(field, albums.value(field));
                }
                transfer.setValue(QStringLiteral("Path"), path);
                transfer.post();
                ++built.records;
            };
            albums.setOrdering(QStringLiteral("RecordType;LinkName"));
            albums.setFilter(QStringLiteral("[RecordType] = ") +
                             quotedFilterValue(albumHeaderCode(request.kind)) +
                             QStringLiteral(" AND [Name] = ") + quotedFilterValue(request.album));
            // At most one header is copied, and a missing one is no error.
            if (!albums.eof()) {
                copyCurrent(albums.value(QStringLiteral("Path")).toString());
            }
            // Entries point to their album by LinkName, whereas the header carries it in Name.
            albums.setFilter(QStringLiteral("[RecordType] = ") +
                             quotedFilterValue(albumEntryCode(request.kind)) +
                             QStringLiteral(" AND [LinkName] = ") + quotedFilterValue(request.album));
            EntryNames names(ALBUM_TRANSFER_TABLE);
            for (albums.first(); !albums.eof(); albums.next()) {
                const QString path = albums.value(QStringLiteral("Path")).toString();
                const QString why = whyUnreadable(path);
                // Record and file are left out together, so no entry record names a file the zip
                // lacks.
                if (!why.isEmpty()) {
                    built.skipped.append({path, why});
                    continue;
                }
                const QString fileName = fileNameOf(path);
                QString recordPath = path;
                QString entry;
                if (request.mobilePeer) {
                    // For album "Trip" and Name "beach.png" the entry is "PATripbeach.jpg", while
                    // the record keeps the full path.
                    entry = names.take(QStringLiteral("PA") + request.album +
                                       withJpgExtension(albums.value(QStringLiteral("Name")).toString()));
                } else {
                    entry = names.take(fileName);
                    if (entry != fileName) {
                        // The receiver finds each file by the name its record's path ends in.
                        const QString renamed = path.left(path.size() - fileName.size()) + entry;
                        // A second "a.jpg" from "/b" is recorded as "/b/a (2).jpg". Above 200
                        // characters only the entry name is kept, which still matches.
                        recordPath = renamed.size() <= 200 ? renamed : entry;
                    }
                }
                copyCurrent(recordPath);
                // Compression is chosen by the source's name, since a mobile entry ends in "jpg"
                // whatever the file holds.
                files.append(ZipEntry{entry, path, {}, !isCompressedAlready(fileName)});
            }
            batch.commit();
        }
        transfer.close();
        finish(built, work, request.rootPath, ALBUM_TRANSFER_TABLE, ALBUM_TRANSFER_ZIP, files, control);
        return built;
    });
}

BuiltPackage BuildSlideShowPackage(const ShowPackageRequest& request, const PackageControl& control) {
    return asIoErrors([&] {
        BuiltPackage built;
        WorkFiles work(request.rootPath);
        Table pictures(slideShowPicturesSchema());
        Table music(slideShowAudioSchema());
        Table transfer(showTransferSchema());
        transfer.setFileName(work.table());
        transfer.createEmpty();
        QList<ZipEntry> files;
        // Pictures and music share one set of names, so a song cannot take a picture's entry.
        EntryNames names(SHOW_TRANSFER_TABLE);
        Table::Batch batch(transfer);
        // Copies the current record of source by field position, the path reduced to a file name.
        const auto copyFiles = [&](Table& source, bool isPicture) {
            source.setFilter(QStringLiteral("[Name] = ") + quotedFilterValue(request.show));
            for (source.first(); !source.eof(); source.next()) {
                const QString path = source.value(QStringLiteral("Path")).toString();
                const QString why = whyUnreadable(path);
                if (!why.isEmpty()) {
                    built.skipped.append({path, why});
                    continue;
                }
                const QString fileName = fileNameOf(path).trimmed();
                const QString stored = names.take(fileName);
                QString entry = stored;
                if (isPicture && request.mobilePeer) {
                    // The record keeps the stored name, only the entry changes: "a.png" in show
                    // "Summer" is packed as "PASummera.jpg".
                    entry = names.take(QStringLiteral("PA") + request.show + withJpgExtension(fileName));
                }
                transfer.append();
                // Field 2 receives the stored name in place of the path. The positions also hold
                // for music, whose records go into the picture fields.
                for (int field = 1; field < source.schema().fields.size(); ++field) {
                    transfer.setValue(field, field == 2 ? QVariant(stored) : source.value(field));
                }
                transfer.post();
                ++built.records;
                files.append(ZipEntry{entry, path, {}, !isCompressedAlready(fileName)});
            }
        };
        if (openForReading(pictures, request.picturesTablePath)) {
            copyFiles(pictures, true);
        }
        if (openForReading(music, request.musicTablePath)) {
            copyFiles(music, false);
        }
        batch.commit();
        transfer.close();
        finish(built, work, request.rootPath, SHOW_TRANSFER_TABLE, SHOW_TRANSFER_ZIP, files, control);
        return built;
    });
}

void removeSendCopy(const BuiltPackage& package) {
    // A default BuiltPackage has no send copy. Where publish() linked the zip, zipPath still names
    // the same bytes after this removal.
    if (!package.sendPath.isEmpty()) {
        QFile::remove(package.sendPath);
    }
}

} // namespace lumetra
