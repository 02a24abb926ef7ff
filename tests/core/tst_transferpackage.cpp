#include "app/AppPaths.h"
#include "app/IoError.h"
#include "app/Session.h"
#include "organizer/AlbumStore.h"
#include "sharing/PackageImporter.h"
#include "sharing/ReceivedPackage.h"
#include "sharing/TransferPackage.h"
#include "sharing/TransferTables.h"
#include "slideshow/SlideShowStore.h"

#include "FullDisk.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <thread>

using namespace lumetra;

namespace {

// One copy of the program: a data folder with its album and slide-show tables.
struct Machine {
    QString root;
    std::unique_ptr<Session> session;
    std::unique_ptr<AlbumStore> albums;
    std::unique_ptr<SlideShowStore> shows;

    explicit Machine(const QString& rootPath)
        : root(rootPath) {
        QDir().mkpath(root);
        AppPaths paths;
        paths.rootPath = root;
        paths.createDataFolders();
        session = std::make_unique<Session>(paths);
        albums = std::make_unique<AlbumStore>(*session);
        albums->OpenAlbumFile(root + QStringLiteral("/Favorites/Favorites.cds"));
        shows = std::make_unique<SlideShowStore>(*session);
        shows->OpenShowTables(root + QStringLiteral("/SlideShow"));
    }

    QString pictures() const { return root + QStringLiteral("/Pictures"); }

    void albumHeader(const QString& code, const QString& name) {
        session->CURR_TYPE = code;
        session->CURR_PHOTOALBUM = name;
        albums->SaveAlbumRecord(name, name + QStringLiteral(" days"), QString(),
                                QStringLiteral("04 - Will Keep"), QStringLiteral("Family"), name,
                                QStringLiteral("notes"));
    }
    void albumEntry(const QString& code, const QString& album, const QString& path) {
        session->CURR_PHOTOALBUM = album;
        session->CURRENT_PATH = path;
        albums->AddToAlbum(code, QString(), QStringLiteral("04 - Will Keep"), QStringLiteral("Family"));
    }
    void showFile(const QString& show, const QString& path) {
        session->CURRENT_SLIDESHOW = show;
        shows->AddToShow(path, QStringLiteral(" 5 Seconds"), QStringLiteral("Fade"));
    }

    AlbumPackageRequest albumRequest(const QString& album, bool mobile = false) const {
        return {root, albums->table().fileName(), album, AlbumKind::Photo, mobile};
    }
    ShowPackageRequest showRequest(const QString& show, bool mobile = false) const {
        return {root, shows->pictures().fileName(), shows->audio().fileName(), show, mobile};
    }

    // "RecordType|Name|Path|LinkName" of every album record, in ID order.
    QStringList albumRows() {
        Table& t = albums->table();
        const QString ordering = t.ordering();
        t.setFilter(QString());
        t.setOrdering(QStringLiteral("ID"));
        QStringList rows;
        for (t.first(); !t.eof(); t.next()) {
            rows.append(t.value(1).toString() + u'|' + t.value(2).toString() + u'|' + t.value(4).toString() +
                        u'|' + t.value(5).toString());
        }
        t.setOrdering(ordering);
        return rows;
    }
    static QStringList showRows(Table& t) {
        t.setFilter(QString());
        QStringList rows;
        for (t.first(); !t.eof(); t.next()) {
            rows.append(t.value(QStringLiteral("Name")).toString() + u'|' +
                        t.value(QStringLiteral("Path")).toString());
        }
        return rows;
    }
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray picture(const QColor& colour, const char* format) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The entries of a zip as libarchive reads them, in order: name and bytes.
QList<std::pair<QString, QByteArray>> zipEntries(const QString& path) {
    QList<std::pair<QString, QByteArray>> entries;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 1 << 16) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            QByteArray bytes;
            char buffer[65536];
            la_ssize_t got = 0;
            while ((got = archive_read_data(a, buffer, sizeof buffer)) > 0) {
                bytes.append(buffer, got);
            }
            entries.append({QString::fromUtf8(archive_entry_pathname_utf8(entry)), bytes});
        }
    }
    archive_read_free(a);
    return entries;
}

// The zip's central directory: name -> compression method (0 stored, 8 deflated); offset of each
// record's external attributes in offsets when given.
QMap<QString, int> zipMethods(const QByteArray& zip, QMap<QString, qsizetype>* attributeOffsets = nullptr) {
    const auto u16 = [&](qsizetype at) { return int(uchar(zip[at])) | int(uchar(zip[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return qsizetype(u16(at)) | qsizetype(u16(at + 2)) << 16; };
    QMap<QString, int> methods;
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0) {
        return methods;
    }
    qsizetype at = u32(end + 16);
    for (int i = 0; i < u16(end + 10); ++i) {
        const int nameLength = u16(at + 28);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        methods.insert(name, u16(at + 10));
        if (attributeOffsets) {
            attributeOffsets->insert(name, at + 38);
        }
        at += 46 + nameLength + u16(at + 30) + u16(at + 32);
    }
    return methods;
}

// An entry of a hand-made zip.
struct RawEntry {
    RawEntry() = default;
    RawEntry(QByteArray entryName, QByteArray entryBytes = {}, int entryType = AE_IFREG,
             QByteArray target = {})
        : name(std::move(entryName))
        , bytes(std::move(entryBytes))
        , type(entryType)
        , linkTarget(std::move(target)) {}

    QByteArray name;
    QByteArray bytes;
    int type = AE_IFREG;
    QByteArray linkTarget;
};

void writeRawZip(const QString& path, const QList<RawEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    QVERIFY(archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK);
    for (const RawEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.constData());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, 0644);
        if (item.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, item.linkTarget.constData());
        }
        archive_entry_set_size(entry, item.type == AE_IFREG ? item.bytes.size() : 0);
        QCOMPARE(archive_write_header(a, entry), ARCHIVE_OK);
        if (item.type == AE_IFREG) {
            archive_write_data(a, item.bytes.constData(), size_t(item.bytes.size()));
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Names, sizes and times of everything under folder.
QStringList snapshot(const QString& folder) {
    QStringList items;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        items.append(it.filePath() + u' ' + QString::number(it.fileInfo().size()) + u' ' +
                     QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch()));
    }
    items.sort();
    return items;
}

QStringList stagingFolders(const QString& root) {
    return QDir(root + QStringLiteral("/Temp")).entryList({QStringLiteral("Incoming-*")}, QDir::Dirs);
}

} // namespace

Q_DECLARE_METATYPE(RawEntry)

class TransferPackageTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Machine> ann_;  // sends
    std::unique_ptr<Machine> carl_; // receives
    QString src_;
    QByteArray beach_;
    QByteArray dune_;

    // A valid album table file holding the album Trip with one entry for file.
    QByteArray albumTableBytes(const QString& file, const QString& entryAlbum = QStringLiteral("Trip"),
                               const QString& entryType = QStringLiteral("DA")) {
        const QString path = dir_.filePath(QStringLiteral("made.cds"));
        QFile::remove(path);
        Table table(albumTransferSchema());
        table.setFileName(path);
        table.createEmpty();
        const auto add = [&](const QString& type, const QString& name, const QString& filePath,
                             const QString& link) {
            table.append();
            table.setValue(QStringLiteral("RecordType"), type);
            table.setValue(QStringLiteral("Name"), name);
            table.setValue(QStringLiteral("Path"), filePath);
            table.setValue(QStringLiteral("LinkName"), link);
            table.post();
        };
        add(QStringLiteral(" A"), QStringLiteral("Trip"), QString(), QStringLiteral("Trip"));
        add(entryType, file, QStringLiteral("C:\\Users\\ann\\") + file, entryAlbum);
        table.close();
        return readAll(path);
    }

    // A valid slide-show transfer table: one record per (show, file name).
    QByteArray showTableBytes(const QList<std::pair<QString, QString>>& records) {
        const QString path = dir_.filePath(QStringLiteral("made2.cds"));
        QFile::remove(path);
        Table table(showTransferSchema());
        table.setFileName(path);
        table.createEmpty();
        for (const auto& [show, file] : records) {
            table.append();
            table.setValue(QStringLiteral("Name"), show);
            table.setValue(QStringLiteral("Path"), file);
            table.post();
        }
        table.close();
        return readAll(path);
    }

    // Every file and folder under the receiver's data folder but its tables.
    QStringList filesBesideTables() {
        QStringList items;
        QDirIterator it(carl_->root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(carl_->root + QStringLiteral("/Favorites/")) &&
                !path.startsWith(carl_->root + QStringLiteral("/SlideShow/"))) {
                items.append(path);
            }
        }
        items.sort();
        return items;
    }

    void verifyNothingMerged(const QStringList& picturesBefore, const QStringList& rowsBefore) {
        QCOMPARE(snapshot(carl_->pictures()), picturesBefore);
        QCOMPARE(carl_->albumRows(), rowsBefore);
        QCOMPARE(stagingFolders(carl_->root), QStringList());
    }

private Q_SLOTS:
    void init() {
        QDir(dir_.path()).removeRecursively();
        ann_ = std::make_unique<Machine>(dir_.filePath(QStringLiteral("ann")));
        carl_ = std::make_unique<Machine>(dir_.filePath(QStringLiteral("carl")));
        src_ = dir_.filePath(QStringLiteral("photos"));
        QDir().mkpath(src_);
        beach_ = picture(Qt::blue, "PNG");
        dune_ = picture(Qt::yellow, "JPG");
        writeBytes(src_ + QStringLiteral("/beach.png"), beach_);
        writeBytes(src_ + QStringLiteral("/dune.jpg"), dune_);
        ann_->albumHeader(QStringLiteral(" A"), QStringLiteral("Trip"));
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Trip"), src_ + QStringLiteral("/beach.png"));
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Trip"), src_ + QStringLiteral("/dune.jpg"));
    }

    void cleanup() {
        carl_.reset();
        ann_.reset();
    }

    void questionsNameTheAlbumOrShow() {
        QCOMPARE(sendAlbumQuestion(QStringLiteral("Trip")),
                 QStringLiteral("Do you want to Send this Photo Album - Trip to selected PC or Device ?"));
        QCOMPARE(sendSlideShowQuestion(QStringLiteral("Rome")),
                 QStringLiteral("Do you want to Send this Slide Show - Rome to selected PC or Device ?"));
        QVERIFY(isMobilePeer(QStringLiteral("PictoriaApp1:Ann 7 Mobile")));
        QVERIFY(!isMobilePeer(QStringLiteral("PictoriaApp1:Ann 7")));
        QCOMPARE(albumHeaderCode(AlbumKind::Video), QStringLiteral(" V"));
        QCOMPARE(albumEntryCode(AlbumKind::Music), QStringLiteral("DM"));
    }

    void albumPackageHoldsTableFirstThenFilesAndSkipsMissingOnes() {
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Trip"), src_ + QStringLiteral("/gone.jpg"));
        const BuiltPackage built = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")));
        QCOMPARE(built.zipPath, ann_->root + QStringLiteral("/Transfer.Zip"));
        QCOMPARE(built.tablePath, ann_->root + QStringLiteral("/Transfer.cds"));
        QCOMPARE(built.records, 3);
        QCOMPARE(built.files, 2);
        QCOMPARE(built.skipped.size(), 1);
        QCOMPARE(built.skipped[0].path, src_ + QStringLiteral("/gone.jpg"));

        const auto entries = zipEntries(built.zipPath);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].first, QStringLiteral("Transfer.cds"));
        QCOMPARE(entries[1], std::make_pair(QStringLiteral("beach.png"), beach_));
        QCOMPARE(entries[2], std::make_pair(QStringLiteral("dune.jpg"), dune_));
        QCOMPARE(entries[0].second, readAll(built.tablePath));
        QCOMPARE(readAll(built.sendPath), readAll(built.zipPath));
        // The table deflated, pictures (compressed already) stored.
        const QMap<QString, int> methods = zipMethods(readAll(built.zipPath));
        QCOMPARE(methods.value(QStringLiteral("Transfer.cds")), 8);
        QCOMPARE(methods.value(QStringLiteral("beach.png")), 0);

        // The sender's table keeps full paths.
        Table table(albumTransferSchema());
        table.setFileName(built.tablePath);
        table.openReadOnly();
        table.setOrdering(QStringLiteral("ID"));
        QStringList rows;
        for (table.first(); !table.eof(); table.next()) {
            rows.append(table.value(QStringLiteral("RecordType")).toString() + u'|' +
                        table.value(QStringLiteral("Path")).toString());
        }
        QCOMPARE(rows, (QStringList{" A|", "DA|" + src_ + "/beach.png", "DA|" + src_ + "/dune.jpg"}));
        removeSendCopy(built);
        QVERIFY(!QFileInfo::exists(built.sendPath));
        QVERIFY(QFileInfo::exists(built.zipPath));
    }

    void aSecondBuildReplacesTheKeptPackageAndLeavesTheFirstSendCopyWhole() {
        const BuiltPackage first = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")));
        const QByteArray firstBytes = readAll(first.sendPath);
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Trip"), src_ + QStringLiteral("/more.jpg"));
        writeBytes(src_ + QStringLiteral("/more.jpg"), "more");
        const BuiltPackage second = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")));
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(second.files, 3);
        QCOMPARE(readAll(second.zipPath), readAll(second.sendPath));
        QCOMPARE(readAll(first.sendPath), firstBytes); // still being sent, perhaps
        removeSendCopy(first);
        removeSendCopy(second);
        // The replaced package is gone with its last name; nothing else is left in the working folder.
        QCOMPARE(QDir(ann_->root + QStringLiteral("/Temp/Outgoing")).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(zipEntries(ann_->root + QStringLiteral("/Transfer.Zip")).size(), 4);
    }

    void buildRunsOnAWorkerWithProgressAndCancel() {
        // A build reads the tables through its own connection: the user's tables stay usable meanwhile.
        QList<std::pair<qint64, qint64>> steps;
        PackageControl control;
        control.progress = [&](qint64 done, qint64 total) { steps.append({done, total}); };
        BuiltPackage built;
        std::thread worker(
            [&] { built = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")), control); });
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Other"), src_ + QStringLiteral("/dune.jpg"));
        worker.join();
        QCOMPARE(built.files, 2);
        QVERIFY(!steps.isEmpty());
        QCOMPARE(steps.last().first, steps.last().second);
        QCOMPARE(steps.last().second, QFileInfo(built.tablePath).size() + beach_.size() + dune_.size());

        const QByteArray before = readAll(built.zipPath);
        std::atomic<bool> cancelled{true};
        control.cancelled = &cancelled;
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Trip"), src_ + QStringLiteral("/more.jpg"));
        QVERIFY_THROWS_EXCEPTION(IoError,
                                 BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")), control));
        QCOMPARE(readAll(built.zipPath), before);
        QCOMPARE(QDir(ann_->root + QStringLiteral("/Temp/Outgoing")).entryList(QDir::Files),
                 QStringList{QFileInfo(built.sendPath).fileName()});
    }

    void albumRoundTripPointsAtPicturesAndSecondImportUpdates() {
        const BuiltPackage built = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")));
        const PackageImporter importer(carl_->root);
        const QStringList before = filesBesideTables();
        const ImportResult first = importer.importPackage(built.zipPath, *carl_->albums, *carl_->shows);
        // Only the pictures are new on the receiver's disk, besides the tables: no table file, no
        // staging folder left.
        QStringList added = filesBesideTables();
        added.removeIf([&](const QString& item) { return before.contains(item); });
        QCOMPARE(added, (QStringList{carl_->pictures() + QStringLiteral("/beach.png"),
                                     carl_->pictures() + QStringLiteral("/dune.jpg")}));
        QCOMPARE(first.kind, PackageKind::Album);
        QCOMPARE(first.name, QStringLiteral("Trip"));
        QCOMPARE(first.recordsAdded, 3);
        const QString pics = carl_->pictures();
        const QStringList expected{" A|Trip||Trip", "DA|beach.png|" + pics + "/beach.png|Trip",
                                   "DA|dune.jpg|" + pics + "/dune.jpg|Trip"};
        QCOMPARE(carl_->albumRows(), expected);
        QCOMPARE(readAll(pics + QStringLiteral("/beach.png")), beach_);
        QCOMPARE(readAll(pics + QStringLiteral("/dune.jpg")), dune_);

        const ImportResult second = importer.importPackage(built.zipPath, *carl_->albums, *carl_->shows);
        QCOMPARE(second.recordsAdded, 0);
        QCOMPARE(second.recordsUpdated, 3);
        QCOMPARE(second.filesReused.size(), 2);
        QCOMPARE(carl_->albumRows(), expected);
        QCOMPARE(QDir(pics).entryList(QDir::Files), (QStringList{"beach.png", "dune.jpg"}));
        QCOMPARE(stagingFolders(carl_->root), QStringList());
    }

    void aDifferentFileOfTheSameNameIsKept() {
        const QString pics = carl_->pictures();
        const QByteArray own = picture(Qt::red, "PNG");
        writeBytes(pics + QStringLiteral("/beach.png"), own);
        const BuiltPackage built = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")));
        const PackageImporter importer(carl_->root);
        for (int round = 0; round < 2; ++round) {
            importer.importPackage(built.zipPath, *carl_->albums, *carl_->shows);
            QCOMPARE(readAll(pics + QStringLiteral("/beach.png")), own);
            QCOMPARE(readAll(pics + QStringLiteral("/beach (2).png")), beach_);
            QCOMPARE(QDir(pics).entryList(QDir::Files),
                     (QStringList{"beach (2).png", "beach.png", "dune.jpg"}));
            QVERIFY(carl_->albumRows().contains("DA|beach.png|" + pics + "/beach (2).png|Trip"));
            QCOMPARE(carl_->albumRows().size(), 3);
        }
    }

    void mobilePeerGetsPaNamesWithBytesUnchanged() {
        const BuiltPackage built = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip"), true));
        const auto entries = zipEntries(built.zipPath);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[1], std::make_pair(QStringLiteral("PATripbeach.jpg"), beach_));
        QCOMPARE(entries[2], std::make_pair(QStringLiteral("PATripdune.jpg"), dune_));

        // A show's pictures get "PA" + show + the file name as "jpg"; its music keeps its name, and the
        // table its file names.
        const QByteArray song("ID3 a song", 10);
        writeBytes(src_ + QStringLiteral("/m.mp3"), song);
        for (const char* name : {"beach.png", "m.mp3"}) {
            ann_->showFile(QStringLiteral("Rome"), src_ + u'/' + QLatin1String(name));
        }
        const BuiltPackage show = BuildSlideShowPackage(ann_->showRequest(QStringLiteral("Rome"), true));
        const auto showEntries = zipEntries(show.zipPath);
        QCOMPARE(showEntries.size(), 3);
        QCOMPARE(showEntries[1], std::make_pair(QStringLiteral("PARomebeach.jpg"), beach_));
        QCOMPARE(showEntries[2], std::make_pair(QStringLiteral("m.mp3"), song));
        Table table(showTransferSchema());
        table.setFileName(show.tablePath);
        table.openReadOnly();
        table.setOrdering(QStringLiteral("ID"));
        QStringList paths;
        for (table.first(); !table.eof(); table.next()) {
            paths.append(table.value(QStringLiteral("Path")).toString());
        }
        QCOMPARE(paths, (QStringList{"beach.png", "m.mp3"}));
    }

    void quotesInAnAlbumNameAreData() {
        ann_->albumHeader(QStringLiteral(" A"), QStringLiteral("Tom's Trip"));
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Tom's Trip"),
                         src_ + QStringLiteral("/dune.jpg"));
        ann_->albumHeader(QStringLiteral(" A"), QStringLiteral("Tom"));
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Tom"), src_ + QStringLiteral("/beach.png"));
        const BuiltPackage built = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Tom's Trip")));
        QCOMPARE(built.records, 2);
        QCOMPARE(zipEntries(built.zipPath).size(), 2);
        const ImportResult result =
            PackageImporter(carl_->root).importPackage(built.zipPath, *carl_->albums, *carl_->shows);
        QCOMPARE(result.name, QStringLiteral("Tom's Trip"));
        QCOMPARE(carl_->albumRows(),
                 (QStringList{" A|Tom's Trip||Tom's Trip",
                              "DA|dune.jpg|" + carl_->pictures() + "/dune.jpg|Tom's Trip"}));
    }

    void sameFileNamesFromTwoFoldersStayApart() {
        QDir().mkpath(src_ + QStringLiteral("/more"));
        const QByteArray other = picture(Qt::green, "PNG");
        writeBytes(src_ + QStringLiteral("/more/beach.png"), other);
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Trip"),
                         src_ + QStringLiteral("/more/beach.png"));
        const BuiltPackage built = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")));
        QCOMPARE(zipEntries(built.zipPath)[3], std::make_pair(QStringLiteral("beach (2).png"), other));
        PackageImporter(carl_->root).importPackage(built.zipPath, *carl_->albums, *carl_->shows);
        QCOMPARE(readAll(carl_->pictures() + QStringLiteral("/beach (2).png")), other);
        QCOMPARE(readAll(carl_->pictures() + QStringLiteral("/beach.png")), beach_);
        QCOMPARE(carl_->albumRows().size(), 4);
    }

    void slideShowRoundTripSplitsPicturesAndMusic() {
        const QByteArray song("ID3\x03 not really music, but a file", 34);
        writeBytes(src_ + QStringLiteral("/a.jpg"), dune_);
        writeBytes(src_ + QStringLiteral("/b.png"), beach_);
        writeBytes(src_ + QStringLiteral("/m.mp3"), song);
        for (const char* name : {"a.jpg", "b.png", "m.mp3"}) {
            ann_->showFile(QStringLiteral("Rome"), src_ + u'/' + QLatin1String(name));
        }
        ann_->showFile(QStringLiteral("Paris"), src_ + QStringLiteral("/dune.jpg"));
        const BuiltPackage built = BuildSlideShowPackage(ann_->showRequest(QStringLiteral("Rome")));
        QCOMPARE(built.zipPath, ann_->root + QStringLiteral("/Transfer2.Zip"));
        QCOMPARE(built.records, 3);
        const auto entries = zipEntries(built.zipPath);
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].first, QStringLiteral("Transfer2.cds"));
        QCOMPARE(entries[3], std::make_pair(QStringLiteral("m.mp3"), song));

        // File names only; the music row by field position.
        Table table(showTransferSchema());
        table.setFileName(built.tablePath);
        table.openReadOnly();
        table.setOrdering(QStringLiteral("ID"));
        QStringList rows;
        for (table.first(); !table.eof(); table.next()) {
            rows.append(table.value(2).toString() + u'|' + table.value(3).toString() + u'|' +
                        table.value(5).toString());
        }
        QCOMPARE(rows, (QStringList{"a.jpg| 5|jpg", "b.png| 5|png", "m.mp3|mp3|"}));
        // The music record's LastUpdated sits in TranEffect, the row's own LastUpdated stays empty.
        table.last();
        Table& music = ann_->shows->audio();
        QVERIFY(music.locate(QStringLiteral("Name;Path"),
                             {QStringLiteral("Rome"), QString(src_ + QStringLiteral("/m.mp3"))}));
        QVERIFY(!music.value(QStringLiteral("LastUpdated")).toString().isEmpty());
        QCOMPARE(table.value(QStringLiteral("TranEffect")), music.value(QStringLiteral("LastUpdated")));
        QCOMPARE(table.value(QStringLiteral("LastUpdated")).toString(), QString());

        // Mail sends the show under the album package's name: the table inside decides.
        const QString mailed = carl_->root + QStringLiteral("/EMailAttm/Transfer.Zip");
        QVERIFY(QFile::copy(built.zipPath, mailed));
        const PackageImporter importer(carl_->root);
        for (int round = 0; round < 2; ++round) {
            const ImportResult result = importer.importPackage(mailed, *carl_->albums, *carl_->shows);
            QCOMPARE(result.kind, PackageKind::SlideShow);
            QCOMPARE(result.name, QStringLiteral("Rome"));
            const QString pics = carl_->pictures();
            QCOMPARE(Machine::showRows(carl_->shows->pictures()),
                     (QStringList{"Rome|" + pics + "/a.jpg", "Rome|" + pics + "/b.png"}));
            QCOMPARE(Machine::showRows(carl_->shows->audio()), (QStringList{"Rome|" + pics + "/m.mp3"}));
            QVERIFY(carl_->shows->hasShow(QStringLiteral("Rome")));
        }
        const std::optional<ShowFile> a =
            carl_->shows->pictureOf(QStringLiteral("Rome"), carl_->pictures() + QStringLiteral("/a.jpg"));
        QVERIFY(a);
        QCOMPARE(a->tranTime, QStringLiteral(" 5"));
        QCOMPARE(a->tranEffect, QStringLiteral("Fade"));
        QCOMPARE(readAll(carl_->pictures() + QStringLiteral("/m.mp3")), song);
    }

    void hostilePackagesAreRefusedWhole_data() {
        QTest::addColumn<QList<RawEntry>>("entries");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("limits"); // 0 the usual ones, 1 small counts and sizes, 2 a small ratio floor,
                                         // 3 a small total

        const QByteArray table = albumTableBytes(QStringLiteral("x.jpg"));
        const RawEntry cds{"Transfer.cds", table};
        const RawEntry x{"x.jpg", dune_};
        QTest::newRow("climbs out") << QList<RawEntry>{cds, x, {"../evil", "boo"}} << "not a plain file name"
                                    << 0;
        QTest::newRow("absolute") << QList<RawEntry>{cds, x, {"/abs", "boo"}} << "not a plain file name" << 0;
        QTest::newRow("in a folder") << QList<RawEntry>{cds, {"sub/x.jpg", dune_}} << "not a plain file name"
                                     << 0;
        QTest::newRow("backslash") << QList<RawEntry>{cds, x, {"..\\evil", "boo"}} << "not a plain file name"
                                   << 0;
        QTest::newRow("symlink") << QList<RawEntry>{cds, x, {"link", {}, AE_IFLNK, "/etc/passwd"}}
                                 << "is a link" << 0;
        QTest::newRow("folder") << QList<RawEntry>{cds, x, {"dir/", {}, AE_IFDIR}} << "is a folder" << 0;
        QTest::newRow("twice") << QList<RawEntry>{cds, x, x} << "is in it twice" << 0;
        QTest::newRow("zip bomb") << QList<RawEntry>{cds, x, {"zeros.bmp", QByteArray(8 << 20, '\0')}}
                                  << "times its size" << 2;
        QTest::newRow("too many") << QList<RawEntry>{cds, x, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}}
                                  << "more than 5 files" << 1;
        QTest::newRow("too large") << QList<RawEntry>{cds, x, {"big.bmp", QByteArray(300000, 'b')}}
                                   << "larger than" << 1;
        QTest::newRow("not a table") << QList<RawEntry>{{"Transfer.cds", "just some text"}, x}
                                     << "not a valid album table" << 0;
        QTest::newRow("journal beside the table")
            << QList<RawEntry>{cds, x, {"Transfer.cds-journal", "journal"}} << "beside its table" << 0;
        QTest::newRow("no table") << QList<RawEntry>{x} << "holds no" << 0;
        QTest::newRow("file missing") << QList<RawEntry>{cds} << "is not in it" << 0;
        QTest::newRow("backslash only")
            << QList<RawEntry>{cds, x, {"a\\b.jpg", "boo"}} << "not a plain file name" << 0;
        QTest::newRow("too much in all")
            << QList<RawEntry>{cds, x, {"a.bmp", QByteArray(150000, 'a')}, {"b.bmp", QByteArray(150000, 'b')}}
            << "unpacks to more than 250000 bytes" << 3;
        QTest::newRow("entry of another kind")
            << QList<RawEntry>{{"Transfer.cds",
                                albumTableBytes(QStringLiteral("x.jpg"), QStringLiteral("Trip"),
                                                QStringLiteral("DV"))},
                               x}
            << "another kind" << 0;
        QTest::newRow("another show")
            << QList<RawEntry>{{"Transfer2.cds", showTableBytes({{"Rome", "x.jpg"}, {"Paris", "x.jpg"}})}, x}
            << "another slide show" << 0;
        QTest::newRow("show file climbs out")
            << QList<RawEntry>{{"Transfer2.cds", showTableBytes({{"Rome", "../x.jpg"}})}, x}
            << "not a plain file name" << 0;
        QTest::newRow("show file missing")
            << QList<RawEntry>{{"Transfer2.cds", showTableBytes({{"Rome", "x.jpg"}, {"Rome", "y.jpg"}})}, x}
            << "is not in it" << 0;
        QTest::newRow("another album")
            << QList<RawEntry>{{"Transfer.cds",
                                albumTableBytes(QStringLiteral("x.jpg"), QStringLiteral("Other"))},
                               x}
            << "another album" << 0;
    }

    void hostilePackagesAreRefusedWhole() {
        QFETCH(QList<RawEntry>, entries);
        QFETCH(QString, reason);
        QFETCH(int, limits);
        const QString zip = dir_.filePath(QStringLiteral("hostile.zip"));
        QFile::remove(zip);
        writeRawZip(zip, entries);
        writeBytes(carl_->pictures() + QStringLiteral("/x.jpg"), "the user's own x");
        carl_->albumHeader(QStringLiteral(" A"), QStringLiteral("Home"));
        const QStringList pictures = snapshot(carl_->pictures());
        const QStringList rows = carl_->albumRows();
        const auto showRows = [&] {
            return Machine::showRows(carl_->shows->pictures()) + Machine::showRows(carl_->shows->audio()) +
                   Machine::showRows(carl_->shows->headers());
        };
        const QStringList shows = showRows();

        PackageLimits caps;
        if (limits == 1) {
            caps.maxEntries = 5;
            caps.maxEntryBytes = 200000;
        } else if (limits == 2) {
            caps.ratioFloorBytes = 1 << 20;
        } else if (limits == 3) {
            caps.maxTotalBytes = 250000;
        }
        try {
            PackageImporter(carl_->root, caps).importPackage(zip, *carl_->albums, *carl_->shows);
            QFAIL("the package was taken");
        } catch (const PackageRefused& refused) {
            QVERIFY2(refused.message().contains(reason), qPrintable(refused.message()));
        }
        verifyNothingMerged(pictures, rows);
        QCOMPARE(showRows(), shows);
        QVERIFY(!QFileInfo::exists(carl_->root + QStringLiteral("/evil")));
        QVERIFY(!QFileInfo::exists(carl_->root + QStringLiteral("/Temp/evil")));
    }

    void aDeviceEntryIsRefused() {
        // No zip writer makes one: the mode is set in the central directory by hand.
        const QString zip = dir_.filePath(QStringLiteral("device.zip"));
        writeRawZip(
            zip, {{"Transfer.cds", albumTableBytes(QStringLiteral("x.jpg"))}, {"x.jpg", dune_}, {"dev", ""}});
        QByteArray bytes = readAll(zip);
        QMap<QString, qsizetype> offsets;
        zipMethods(bytes, &offsets);
        QVERIFY(offsets.contains(QStringLiteral("dev")));
        const quint32 attributes = quint32(S_IFCHR | 0644) << 16;
        for (int i = 0; i < 4; ++i) {
            bytes[offsets.value(QStringLiteral("dev")) + i] = char((attributes >> (8 * i)) & 0xff);
        }
        writeBytes(zip, bytes);
        const QStringList pictures = snapshot(carl_->pictures());
        try {
            PackageImporter(carl_->root).stage(zip);
            QFAIL("the package was taken");
        } catch (const PackageRefused& refused) {
            QVERIFY2(refused.message().contains(QStringLiteral("not a regular file")),
                     qPrintable(refused.message()));
        }
        verifyNothingMerged(pictures, carl_->albumRows());
    }

    void aFailingMergeMovesNothing() {
        const BuiltPackage built = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")));
        const QStringList pictures = snapshot(carl_->pictures());
        const PackageImporter importer(carl_->root);
        StagedPackage staged = importer.stage(built.zipPath);
        QCOMPARE(staged.kind(), PackageKind::Album);
        QCOMPARE(staged.recordCount(), 3);
        carl_->albums->table().close(); // the album table cannot take the records
        QVERIFY_THROWS_EXCEPTION(IoError, importer.ImportAlbumPackage(std::move(staged), *carl_->albums));
        QCOMPARE(snapshot(carl_->pictures()), pictures);
        QCOMPARE(stagingFolders(carl_->root), QStringList());
    }

    void anArrivedPackageIsKeptAsTransferZip_data() {
        QTest::addColumn<QString>("saveTo"); // below the receiver's data folder
        QTest::addColumn<bool>("olderOneThere");
        QTest::newRow("Pictures, as at start") << "Pictures/" << true;
        QTest::newRow("no trailing separator") << "Incoming" << false;
        QTest::newRow("a folder not made yet") << "new/deeper/" << false;
        QTest::newRow("the data folder itself") << "" << true;
    }

    void anArrivedPackageIsKeptAsTransferZip() {
        QFETCH(QString, saveTo);
        QFETCH(bool, olderOneThere);
        // The receiver's own last send, still going out from its send copy.
        carl_->albumHeader(QStringLiteral(" A"), QStringLiteral("Home"));
        carl_->albumEntry(QStringLiteral("DA"), QStringLiteral("Home"), src_ + QStringLiteral("/dune.jpg"));
        const BuiltPackage sending = BuildAlbumPackage(carl_->albumRequest(QStringLiteral("Home")));
        const QByteArray sendingBytes = readAll(sending.sendPath);
        writeBytes(carl_->root + QStringLiteral("/Transfer2.Zip"), "an older show package");
        writeBytes(carl_->root + QStringLiteral("/Transfer2.cds"), "an older show table");

        const QString folder = carl_->root + u'/' + saveTo;
        const QString expected = QDir::cleanPath(folder + QStringLiteral("/Transfer.Zip"));
        if (olderOneThere && !QFileInfo::exists(expected)) {
            QVERIFY(QDir().mkpath(folder));
            writeBytes(expected, "an older arrival");
        }
        const BuiltPackage arriving = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")));
        const QString arrived = carl_->root + QStringLiteral("/Temp/.arriving-1");
        QVERIFY(QFile::copy(arriving.sendPath, arrived));

        const QString kept =
            keepReceivedPackage(arrived, carl_->root, QDir::toNativeSeparators(carl_->root + u'/' + saveTo));
        QCOMPARE(kept, expected);
        QCOMPARE(readAll(kept), readAll(arriving.sendPath));
        QVERIFY(!QFileInfo::exists(arrived));
        for (const char* stale : {"Transfer.Zip", "Transfer2.Zip", "Transfer.cds", "Transfer2.cds"}) {
            const QString path = carl_->root + u'/' + QLatin1String(stale);
            QVERIFY2(path == kept || !QFileInfo::exists(path), stale);
        }
        QCOMPARE(readAll(sending.sendPath), sendingBytes);
        QCOMPARE(stagingFolders(carl_->root), QStringList());

        // What is kept is what the user may add.
        const ImportResult result =
            PackageImporter(carl_->root).importPackage(kept, *carl_->albums, *carl_->shows);
        QCOMPARE(result.name, QStringLiteral("Trip"));
        QVERIFY(QFileInfo::exists(kept));
        removeSendCopy(sending);
        removeSendCopy(arriving);
    }

    void aMissingArrivalChangesNothing() {
        const QString folder = carl_->pictures();
        writeBytes(folder + QStringLiteral("/Transfer.Zip"), "an older arrival");
        writeBytes(carl_->root + QStringLiteral("/Transfer.Zip"), "the last send");
        QVERIFY_THROWS_EXCEPTION(IoError, keepReceivedPackage(carl_->root + QStringLiteral("/Temp/gone"),
                                                              carl_->root, folder + u'/'));
        QCOMPARE(readAll(folder + QStringLiteral("/Transfer.Zip")), QByteArray("an older arrival"));
        QCOMPARE(readAll(carl_->root + QStringLiteral("/Transfer.Zip")), QByteArray("the last send"));
        QCOMPARE(addReceivedPackageQuestion(QStringLiteral("Trip^|^PictoriaApp1:Ann 7")),
                 QStringLiteral("Do You want to Add this Photo Album or Slide Show Trip^|^PictoriaApp1:Ann 7 "
                                "just Sent ?"));
    }

    void aFullDiskLeavesNothingBehind() {
        test::FullDisk disk(2048);
        if (!disk.isMounted()) {
            QSKIP("needs root to mount a small file system");
        }
        const BuiltPackage built = BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip")));
        // The receiver's data folder on a disk with room for its tables but not for the pictures.
        carl_ = std::make_unique<Machine>(disk.filePath(QStringLiteral("carl")));
        const QStringList rows = carl_->albumRows();
        QVERIFY(disk.leaveFree(4096));
        const QStringList pictures = snapshot(carl_->pictures());
        QVERIFY_THROWS_EXCEPTION(
            IoError,
            PackageImporter(carl_->root).importPackage(built.zipPath, *carl_->albums, *carl_->shows));
        verifyNothingMerged(pictures, rows);

        // The sender's own full disk: the package files of the last build stay as they were.
        const QByteArray before = readAll(built.zipPath);
        ann_.reset();
        QVERIFY(disk.leaveFree(1 << 20));
        const QString annRoot = disk.filePath(QStringLiteral("ann"));
        QDir().mkpath(annRoot);
        QVERIFY(QFile::copy(built.zipPath, annRoot + QStringLiteral("/Transfer.Zip")));
        ann_ = std::make_unique<Machine>(annRoot);
        ann_->albumHeader(QStringLiteral(" A"), QStringLiteral("Trip"));
        writeBytes(annRoot + QStringLiteral("/big2.jpg"), QByteArray(600 << 10, 'y'));
        ann_->albumEntry(QStringLiteral("DA"), QStringLiteral("Trip"), annRoot + QStringLiteral("/big2.jpg"));
        QVERIFY(disk.leaveFree(64 << 10));
        QVERIFY_THROWS_EXCEPTION(IoError, BuildAlbumPackage(ann_->albumRequest(QStringLiteral("Trip"))));
        QCOMPARE(readAll(annRoot + QStringLiteral("/Transfer.Zip")), before);
        QCOMPARE(QDir(annRoot + QStringLiteral("/Temp/Outgoing")).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TransferPackageTest)
#include "tst_transferpackage.moc"
