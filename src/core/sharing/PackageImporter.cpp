/*
 * Brings a received zip into the picture folder and the album or slide-show tables, in two steps.
 * stage() unpacks the zip into its own folder, checks entries and limits as it reads, loads the
 * table's records into memory and picks a final name for each file a record names. An import then
 * moves the files to those names and writes records that point at them, removing the moved files
 * if the writing fails. StagedPackage carries the state between the steps: records_ and
 * recordFiles_ run in parallel by index, and placement_ maps a staged name to its final one.
 */
#include "sharing/PackageImporter.h"

#include "files/SafeFile.h"
#include "organizer/AlbumStore.h"
#include "sharing/TransferTables.h"
#include "slideshow/SlideShowStore.h"
#include "store/TableError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace lumetra {

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

// The reason is set after a colon, so callers pass a phrase that starts in lower case or with a
// quoted name. Because this never returns, callers need no return or else after it; fileOf() in
// stage() relies on that when a required file is absent.
[[noreturn]] void refuse(const QString& why) {
    throw PackageRefused(QStringLiteral("The package was not added: %1").arg(why));
}

// archive_read_free() also closes a zip that is still open, so each throw in stage() releases the
// reader. The archive_entry pointers it hands out belong to the reader and are not freed
// separately.
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// A plain file name: no folder, nothing that climbs out of one, nothing hidden, nothing unprintable.
bool isPlainName(const QString& name) {
    // The leading-dot test covers "." and ".." as well as hidden files. The length is counted in
    // UTF-8 bytes, the way Linux file systems limit a name, not in characters: 128 times "ä" is
    // 256 bytes and fails.
    if (name.isEmpty() || name.startsWith(u'.') || name.toUtf8().size() > 255) {
        return false;
    }
    for (const QChar c : name) {
        // The backslash is an ordinary character in a Linux file name, but fileNameOf() splits at
        // it, so a name holding one could never be matched with a record.
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

// The text after the last "/" or "\".
QString fileNameOf(const QString& path) {
    // Both separators count because the path comes from the sender's table: "C:\Photos\a.jpg" and
    // "/home/x/a.jpg" both give "a.jpg". Without a separator lastIndexOf() gives -1, so mid(0)
    // returns the whole text.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

// Puts the number before the last suffix so that the file keeps its type: "a.jpg" with 2 becomes
// "a (2).jpg", and "a.b.jpg" becomes "a.b (2).jpg". A name with no dot, or with its only dot in
// front, gets the number at the end.
QString numbered(const QString& name, int n) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    return dot <= 0 ? QString(name + suffix) : QString(name.left(dot) + suffix + name.mid(dot));
}

// Goes by the suffix alone, in lower case, and leaves the list of types to SlideShowStore. The
// slide-show import uses the answer to choose between the music and the picture table.
bool isMusicFile(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && SlideShowStore::isAudioType(name.mid(dot + 1).toLower().trimmed());
}

// Loops because write() may take only part of the data: each turn moves the pointer on by what was
// taken until nothing is left. A signal that interrupts the call before any byte is written just
// repeats it.
void writeAll(int fd, const char* data, size_t length, const QString& path) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 for a non-empty write sets no errno, so it is reported as a full disk;
        // trying again could loop forever.
        if (written <= 0) {
            throw IoError(QStringLiteral("Cannot write \"%1\": %2.")
                              .arg(shown(path), systemReason(written < 0 ? errno : ENOSPC)));
        }
        data += written;
        length -= size_t(written);
    }
}

// Whether two regular files hold the same bytes.
bool sameBytes(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    // Comparing sizes first settles most differing files without reading them. A file that cannot
    // be opened counts as different, so stage() looks for another name and does not reuse a file
    // it could not check.
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) ||
        !second.open(QIODevice::ReadOnly)) {
        return false;
    }
    constexpr qint64 kPiece = 1 << 20;
    for (;;) {
        const QByteArray x = first.read(kPiece);
        const QByteArray y = second.read(kPiece);
        if (x != y) {
            return false;
        }
        // An empty piece means the end of the file or a failed read, and two failed reads look
        // equal. Only when neither file reports an error are they the same; two empty files end
        // here on the first turn with true.
        if (x.isEmpty()) {
            return first.error() == QFileDevice::NoError && second.error() == QFileDevice::NoError;
        }
    }
}

// Formats the current date and time for the user's locale and cuts the text to size characters, so
// that it fits the text field it is meant for.
QString nowLocaleText(int size) {
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return QString(locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                   locale.toString(now.time(), QLocale::LongFormat))
        .left(size);
}

// A folder held open; flushFileSystem() writes everything of its file system to the disk.
class FolderHandle {
public:
    // The descriptor stays open for the object's whole life because syncfs() reports failures
    // relative to the moment it was opened. If the open fails the constructor throws, so an object
    // that exists holds a valid descriptor.
    explicit FolderHandle(const QString& folder)
        : folder_(folder)
        , fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) {
            throw IoError(
                QStringLiteral("Cannot open the folder \"%1\": %2.").arg(shown(folder), systemReason(errno)));
        }
    }
    ~FolderHandle() { ::close(fd_); }
    // A copy would close the same descriptor a second time, by when the number may belong to
    // another file.
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // syncfs() waits for every file of the file system and, since Linux 5.8, fails when the write-out
    // of any of them failed after this folder was opened.
    void flushFileSystem() const {
        if (::syncfs(fd_) != 0) {
            throw IoError(QStringLiteral("Cannot write the files of \"%1\" to the disk: %2.")
                              .arg(shown(folder_), systemReason(errno)));
        }
    }

private:
    QString folder_;
    int fd_;
};

// Keeps a table's filter and ordering across a merge that needs every record in view.
class ViewKept {
public:
    explicit ViewKept(Table& table)
        : table_(table)
        , filter_(table.filter())
        , ordering_(table.ordering()) {
        // With a filter on, locate() could miss a record that is merely hidden, and the merge
        // would append a duplicate instead of updating it.
        table_.setFilter(QString());
    }
    ~ViewKept() {
        try {
            // The view is put back only when the table is browsing, not in the middle of an edit.
            // The catch around it matters because this can run while another exception unwinds the
            // stack, where a second one leaving the destructor would end the program.
            if (table_.state() == Table::State::Browse) {
                table_.setOrdering(ordering_);
                table_.setFilter(filter_);
            }
        } catch (...) {
            // Both were read back from this table and parse as before.
        }
    }
    ViewKept(const ViewKept&) = delete;
    ViewKept& operator=(const ViewKept&) = delete;

private:
    Table& table_;
    QString filter_;
    QString ordering_;
};

// Appends or edits one record; a value that does not fit drops the edit and throws.
template <typename Fill>
bool putRecord(Table& table, bool found, Fill&& fill) {
    // The caller must have just located the record when found is true, since the edit applies to
    // wherever the table's cursor stands.
    if (found) {
        table.edit();
    } else {
        table.append();
    }
    try {
        fill();
        table.post();
    } catch (...) {
        // Takes the table out of its edit or append state before the exception moves on, so that
        // ViewKept finds it browsing and can restore the filter and ordering.
        table.cancel();
        throw;
    }
    return found;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// StagedPackage

StagedPackage::~StagedPackage() {
    removeFolder();
}

// Taking folder_ with exchange leaves the source with an empty path, so exactly one object removes
// the folder. The default move would not promise an emptied string.
StagedPackage::StagedPackage(StagedPackage&& other) noexcept
    : kind_(other.kind_)
    , name_(std::move(other.name_))
    , folder_(std::exchange(other.folder_, QString()))
    , records_(std::move(other.records_))
    , recordFiles_(std::move(other.recordFiles_))
    , placement_(std::move(other.placement_)) {}

StagedPackage& StagedPackage::operator=(StagedPackage&& other) noexcept {
    // Without this test an assignment to itself would delete its own staging folder. For a real
    // assignment the folder held so far is removed first, since its path is about to be
    // overwritten.
    if (this != &other) {
        removeFolder();
        kind_ = other.kind_;
        name_ = std::move(other.name_);
        folder_ = std::exchange(other.folder_, QString());
        records_ = std::move(other.records_);
        recordFiles_ = std::move(other.recordFiles_);
        placement_ = std::move(other.placement_);
    }
    return *this;
}

void StagedPackage::removeFolder() noexcept {
    // The test is essential: QDir with an empty path means the current directory, so a
    // default-made or moved-from package would otherwise delete the program's working folder.
    // Clearing the path afterwards makes a second call do nothing.
    if (!folder_.isEmpty()) {
        QDir(folder_).removeRecursively();
        folder_.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Staging

PackageImporter::PackageImporter(QString rootPath, PackageLimits limits)
    : rootPath_(std::move(rootPath))
    , limits_(limits) {}

StagedPackage PackageImporter::stage(const QString& zipPath, const std::atomic<bool>* cancelled) const {
    // Throws a plain IoError, not PackageRefused, since nothing is wrong with the package. It is
    // polled per entry, per piece of data and per placed file, so a large entry does not delay the
    // stop until its end.
    const auto checkCancel = [&] {
        if (cancelled && cancelled->load()) {
            throw IoError(QStringLiteral("Cancelled."));
        }
    };
    const QString temp = rootPath_ + QStringLiteral("/Temp");
    if (!QDir().mkpath(temp)) {
        throw IoError(QStringLiteral("Cannot create the folder \"%1\".").arg(shown(temp)));
    }
    // Staging folders of imports that a crash cut short.
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo& left :
         QDir(temp).entryInfoList({QStringLiteral("Incoming-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The age limit spares a folder that another import may be filling right now. A link is
        // skipped so that the clean-up does not follow it to a folder elsewhere.
        if (!left.isSymLink() && left.lastModified() < dayAgo) {
            QDir(left.filePath()).removeRecursively();
        }
    }
    // mkdtemp() replaces the six X in this buffer with a unique ending and creates the folder,
    // open to its owner only. The buffer therefore holds the real path afterwards and must be
    // writable.
    QByteArray pattern = QFile::encodeName(temp + QStringLiteral("/Incoming-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        throw IoError(
            QStringLiteral("Cannot create a folder in \"%1\": %2.").arg(shown(temp), systemReason(errno)));
    }
    StagedPackage staged;
    // From here on staged owns the folder, so each later throw removes it along with whatever was
    // unpacked.
    staged.folder_ = QFile::decodeName(pattern);
    // Opened before the first byte is written: the flush at the end reports any write-out error of the
    // file system since this moment.
    const FolderHandle stagingFolder(staged.folder_);

    const qint64 zipSize = QFileInfo(zipPath).size();
    std::unique_ptr<archive, ReaderDeleter> zip(archive_read_new());
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_filename(zip.get(), QFile::encodeName(zipPath).constData(), 1 << 16) !=
        ARCHIVE_OK) {
        refuse(QStringLiteral("\"%1\" cannot be read as a zip file (%2).")
                   .arg(shown(zipPath), QString::fromLocal8Bit(archive_error_string(zip.get()))));
    }
    QSet<QString> names;
    qint64 total = 0;
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    for (;;) {
        checkCancel();
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(zip.get(), &entry);
        if (rc == ARCHIVE_EOF) {
            break;
        }
        // libarchive's codes grow more negative with severity: a warning still gives a usable
        // entry and passes, while a failed or fatal result ends the import.
        if (rc < ARCHIVE_WARN) {
            refuse(QStringLiteral("\"%1\" is damaged (%2).")
                       .arg(shown(zipPath), QString::fromLocal8Bit(archive_error_string(zip.get()))));
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString();
        // The messages below may be needed before the name has been checked, and a name that
        // cannot be turned into UTF-8 is shown as "?".
        const QString quoted = u'"' + (utf8 ? name : QStringLiteral("?")) + u'"';
        // Tested before the new name is added: with the default limit the 10000th file passes, as
        // the set holds 9999 names, and the 10001st is refused.
        if (names.size() >= limits_.maxEntries) {
            refuse(QStringLiteral("it holds more than %1 files.").arg(limits_.maxEntries));
        }
        if (archive_entry_symlink(entry) || archive_entry_filetype(entry) == AE_IFLNK) {
            refuse(QStringLiteral("%1 is a link.").arg(quoted));
        }
        if (archive_entry_hardlink(entry)) {
            refuse(QStringLiteral("%1 is a link.").arg(quoted));
        }
        // The slash test also catches a folder entry that is marked as a regular file. It comes
        // before the check for a plain name so that the user reads the more exact reason.
        if (archive_entry_filetype(entry) == AE_IFDIR || name.endsWith(u'/')) {
            refuse(QStringLiteral("%1 is a folder; packages hold files only.").arg(quoted));
        }
        if (archive_entry_filetype(entry) != AE_IFREG) {
            refuse(QStringLiteral("%1 is not a regular file.").arg(quoted));
        }
        if (archive_entry_is_encrypted(entry)) {
            refuse(QStringLiteral("%1 is encrypted.").arg(quoted));
        }
        if (!utf8 || !isPlainName(name)) {
            refuse(QStringLiteral("%1 is not a plain file name.").arg(quoted));
        }
        if (names.contains(name)) {
            refuse(QStringLiteral("%1 is in it twice.").arg(quoted));
        }
        names.insert(name);

        const QString target = staged.folder_ + u'/' + name;
        // O_EXCL makes the open fail if the name exists already, even as a link, so an entry can
        // never write through or over something in the folder. On a file system that ignores case
        // it also stops a pair such as "A.jpg" and "a.jpg", which the set above treats as
        // different.
        const int fd = ::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            throw IoError(
                QStringLiteral("Cannot create \"%1\": %2.").arg(shown(target), systemReason(errno)));
        }
        try {
            qint64 size = 0;
            for (;;) {
                checkCancel();
                const la_ssize_t got = archive_read_data(zip.get(), buffer.data(), size_t(buffer.size()));
                if (got == 0) {
                    break;
                }
                if (got < 0) {
                    refuse(QStringLiteral("%1 is damaged (%2).")
                               .arg(quoted, QString::fromLocal8Bit(archive_error_string(zip.get()))));
                }
                // Both counts grow by what really came out, and the limits are tested before the
                // piece is written, so no byte beyond a limit reaches the disk.
                size += got;
                total += got;
                if (size > limits_.maxEntryBytes) {
                    refuse(
                        QStringLiteral("%1 is larger than %2 bytes.").arg(quoted).arg(limits_.maxEntryBytes));
                }
                if (total > limits_.maxTotalBytes) {
                    refuse(QStringLiteral("it unpacks to more than %1 bytes.").arg(limits_.maxTotalBytes));
                }
                // The division is whole-number, so with a ratio of 100 the refusal comes at 101
                // times the zip's size. A 1 MiB zip may unpack to just under 101 MiB; a 100 KiB
                // zip reaches its ratio below 10 MiB but is stopped only past the 64 MiB floor.
                // The max() avoids a division by zero.
                if (total > limits_.ratioFloorBytes &&
                    total / std::max<qint64>(zipSize, 1) > limits_.maxRatio) {
                    refuse(
                        QStringLiteral("it unpacks to more than %1 times its size.").arg(limits_.maxRatio));
                }
                writeAll(fd, buffer.constData(), size_t(got), target);
            }
        } catch (...) {
            ::close(fd);
            throw;
        }
        // Some file systems report a failed write only on close, so its result counts here. In the
        // handler above it is ignored, because an exception is already on its way.
        if (::close(fd) != 0) {
            throw IoError(QStringLiteral("Cannot write \"%1\": %2.").arg(shown(target), systemReason(errno)));
        }
    }

    // The table decides the kind, whatever the zip is called: mail sends a slide show as "Transfer.Zip".
    const bool album = names.contains(ALBUM_TRANSFER_TABLE);
    const bool show = names.contains(SHOW_TRANSFER_TABLE);
    // Equal means both tables or neither, and in both cases the kind is undecided. The comparison
    // of names is exact, including upper and lower case.
    if (album == show) {
        refuse(album ? QStringLiteral("it holds both an album and a slide show table.")
                     : QStringLiteral("it holds no \"%1\" or \"%2\".")
                           .arg(ALBUM_TRANSFER_TABLE, SHOW_TRANSFER_TABLE));
    }
    staged.kind_ = album ? PackageKind::Album : PackageKind::SlideShow;
    const QString tableName = album ? ALBUM_TRANSFER_TABLE : SHOW_TRANSFER_TABLE;

    // A journal or log beside the table would be read with it: a table arrives alone.
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        if (names.contains(tableName + QLatin1String(side))) {
            refuse(QStringLiteral("it holds \"%1\" beside its table.").arg(tableName + QLatin1String(side)));
        }
    }

    // Read once, here, into memory: the merge needs no file of the package but the pictures.
    {
        Table table(album ? albumTransferSchema() : showTransferSchema());
        table.setFileName(staged.folder_ + u'/' + tableName);
        try {
            table.openReadOnly();
            const int fields = static_cast<int>(table.schema().fields.size());
            // With the default limit this is 2 * 10000 + 1 = 20001 records; the test runs before
            // the append, so the 20002nd is refused. It bounds the memory used, since one file may
            // be named by many records.
            const qsizetype maxRecords = 2 * qsizetype(limits_.maxEntries) + 1;
            for (table.first(); !table.eof(); table.next()) {
                if (staged.records_.size() >= maxRecords) {
                    refuse(QStringLiteral("its table holds more than %1 records.").arg(maxRecords));
                }
                QVariantList values;
                // All fields are kept in schema order, starting at 0, so the field numbers used
                // below and in the imports are positions in the transfer schema.
                for (int field = 0; field < fields; ++field) {
                    values.append(table.value(field));
                }
                staged.records_.append(values);
            }
        } catch (const TableError& error) {
            refuse(QStringLiteral("\"%1\" is not a valid %2 table (%3)")
                       .arg(tableName, album ? QStringLiteral("album") : QStringLiteral("slide show"),
                            error.message()));
        }
    }
    if (staged.records_.isEmpty()) {
        refuse(QStringLiteral("\"%1\" holds no records.").arg(tableName));
    }

    // Every record belongs to the one album or show and names a file of the package.
    const auto text = [](const QVariantList& record, int field) { return record.value(field).toString(); };
    // Reduces the sender's path to its last part and looks that up among the unpacked files. The
    // table itself never counts as a match, so it cannot end up in "Pictures". With required set a
    // miss refuses the package; otherwise it gives an empty string.
    const auto fileOf = [&](const QString& path, bool required) {
        const QString file = fileNameOf(path).trimmed();
        if (names.contains(file) && file != tableName) {
            return file;
        }
        if (required) {
            refuse(QStringLiteral("the file \"%1\" of its table is not in it.").arg(file));
        }
        return QString();
    };
    if (album) {
        // A first pass looks for the header, which may stand anywhere in the table, because the
        // second pass needs its type and name to judge the entries.
        QString headerType;
        for (const QVariantList& record : std::as_const(staged.records_)) {
            const QString type = text(record, 1);
            if (type == QLatin1String(" A") || type == QLatin1String(" V") || type == QLatin1String(" M")) {
                if (!headerType.isEmpty()) {
                    refuse(QStringLiteral("its table holds more than one album."));
                }
                headerType = type;
                staged.name_ = text(record, 2);
            }
        }
        // Entries carry the header's letter after a "D": header " V" expects "DV", and a "DA"
        // record is then refused. Without a header the first entry sets both the expected type
        // and, through its field 5, the album's name.
        QString entryType = headerType.isEmpty() ? QString() : u'D' + headerType.trimmed();
        bool nameKnown = !headerType.isEmpty();
        for (const QVariantList& record : std::as_const(staged.records_)) {
            const QString type = text(record, 1);
            if (!headerType.isEmpty() && type == headerType) {
                // Each path through this loop appends exactly one item or throws, which keeps
                // recordFiles_ in step with records_. A header may name no file and then gets an
                // empty string.
                staged.recordFiles_.append(fileOf(text(record, 4), false));
                continue;
            }
            if (entryType.isEmpty() &&
                (type == QLatin1String("DA") || type == QLatin1String("DV") || type == QLatin1String("DM"))) {
                entryType = type;
            }
            if (type != entryType) {
                refuse(QStringLiteral("its table holds a record of another kind (\"%1\").").arg(type));
            }
            if (!nameKnown) {
                staged.name_ = text(record, 5);
                nameKnown = true;
            }
            if (text(record, 5) != staged.name_) {
                refuse(QStringLiteral("its table holds records of another album (\"%1\").")
                           .arg(text(record, 5)));
            }
            // A package from a sender that named the file after the record's Name.
            QString file = fileOf(text(record, 4), false);
            if (file.isEmpty()) {
                file = fileOf(text(record, 2), true);
            }
            staged.recordFiles_.append(file);
        }
    } else {
        // The name is compared and stored without surrounding blanks, so "Summer " and "Summer"
        // count as one show. The table was found not to be empty above, so first() is valid.
        staged.name_ = text(staged.records_.first(), 1).trimmed();
        if (staged.name_.isEmpty()) {
            refuse(QStringLiteral("its slide show has no name."));
        }
        for (const QVariantList& record : std::as_const(staged.records_)) {
            if (text(record, 1).trimmed() != staged.name_) {
                refuse(QStringLiteral("its table holds records of another slide show (\"%1\").")
                           .arg(text(record, 1).trimmed()));
            }
            const QString path = text(record, 2).trimmed();
            // Stricter than for albums: a slide-show record must hold a bare name, and a path with
            // folders is refused instead of being cut down to its last part.
            if (!isPlainName(path)) {
                refuse(QStringLiteral("\"%1\" in its table is not a plain file name.").arg(path));
            }
            staged.recordFiles_.append(fileOf(path, true));
        }
    }

    // Where each file goes: its own name when that is free, the same bytes when they are there
    // already, otherwise the first free "name (2)".
    const QString pictures = picturesFolder();
    // Names already given to files of this package. Nothing is moved yet, so the disk does not
    // show them. If another "a.jpg" is in "Pictures", the package's "a.jpg" gets "a (2).jpg", and
    // a package file that is itself called "a (2).jpg" must then move on to "a (2) (2).jpg".
    QSet<QString> taken;
    QStringList wanted(staged.recordFiles_.begin(), staged.recordFiles_.end());
    // Drops the blanks of headers without a file and repeated names, so each file is placed once
    // however many records use it. Files no record names are not placed and vanish with the
    // staging folder.
    wanted.removeAll(QString());
    wanted.removeDuplicates();
    for (const QString& file : std::as_const(wanted)) {
        checkCancel();
        StagedPackage::Placement place;
        for (int n = 1;; ++n) {
            if (n > 9999) {
                refuse(QStringLiteral("no free name for \"%1\" in \"%2\".").arg(file, shown(pictures)));
            }
            const QString candidate = n == 1 ? file : numbered(file, n);
            // The number can push a name past the limit: 252 bytes plus " (2)" makes 256. Longer
            // numbers do not help, so such a file runs through to the refusal above unless its own
            // name can be used.
            if (taken.contains(candidate) || candidate.toUtf8().size() > 255) {
                continue;
            }
            const QFileInfo there(pictures + u'/' + candidate);
            // exists() follows links and says no for a link whose target is gone, so the second
            // test keeps such a name from passing as free.
            if (!there.exists() && !there.isSymLink()) {
                place.keptName = candidate;
                break;
            }
            // Reuse is what keeps a repeated import from piling up copies: the second time the
            // same bytes are found, under the plain or the numbered name, and the records then
            // match by the same path.
            if (there.isFile() && !there.isSymLink() &&
                sameBytes(staged.folder_ + u'/' + file, there.filePath())) {
                place.keptName = candidate;
                place.reuse = true;
                break;
            }
        }
        // Reused names are entered too, so two files of the package never share one target.
        taken.insert(place.keptName);
        staged.placement_.insert(file, place);
    }

    // What goes into place is on the disk before it is moved there: one flush of the file system for
    // all of it, since a flush per file makes the disk empty its cache once per file (300 photos: several
    // times the unpacking itself).
    const bool moves = std::any_of(staged.placement_.cbegin(), staged.placement_.cend(),
                                   [](const StagedPackage::Placement& place) { return !place.reuse; });
    // When each file is reused, nothing from the staging folder will be moved, and the costly
    // flush is skipped.
    if (moves) {
        stagingFolder.flushFileSystem();
    }
    return staged;
}

// ---------------------------------------------------------------------------------------------
// Merging

QList<QString> PackageImporter::moveIntoPictures(const StagedPackage& staged, ImportResult& result) const {
    const QString pictures = picturesFolder();
    if (!QDir().mkpath(pictures)) {
        throw IoError(QStringLiteral("Cannot create the folder \"%1\".").arg(shown(pictures)));
    }
    QList<QString> moved;
    try {
        for (auto it = staged.placement_.cbegin(); it != staged.placement_.cend(); ++it) {
            const QString target = pictures + u'/' + it->keptName;
            if (it->reuse) {
                // Kept out of moved on purpose: this file was in "Pictures" before the import, and
                // undoing must not delete it.
                result.filesReused.append(target);
                continue;
            }
            CopyOptions keep;
            keep.existing = SafeFile::Existing::Keep; // a file that appeared since is never replaced
            keep.flushFolder = false;                 // once for all of them, below
            moveFileSafely(staged.folder_ + u'/' + it.key(), target, keep);
            // Listed only after the move succeeded, so the clean-up below removes just the files
            // this import put there, including when the final folder flush fails.
            moved.append(target);
        }
        // The new names are on the disk before any table points at them.
        flushFolder(pictures);
    } catch (...) {
        for (const QString& path : std::as_const(moved)) {
            QFile::remove(path);
        }
        throw;
    }
    result.filesAdded = moved;
    return moved;
}

// Takes the package by value, so the staging folder goes when the call ends, by return or by
// exception. Files come before records: a table must not point at a picture that is not there, and
// files can be taken back while nothing is committed.
ImportResult PackageImporter::ImportAlbumPackage(StagedPackage staged, AlbumStore& albums) const {
    if (staged.kind_ != PackageKind::Album) {
        refuse(QStringLiteral("it holds a slide show, not an album."));
    }
    ImportResult result;
    result.kind = PackageKind::Album;
    result.name = staged.name_;
    // Declared outside the try block because the handlers need the list to remove the files again.
    const QList<QString> moved = moveIntoPictures(staged, result);
    try {
        Table& table = albums.table();
        {
            // The inner block fixes the order of clean-up: the batch ends first, then the view is
            // restored, and only then is the final ordering set below.
            const ViewKept view(table);
            table.setOrdering(QStringLiteral("RecordType;LinkName;Path"));
            Table::Batch batch(table);
            for (qsizetype i = 0; i < staged.records_.size(); ++i) {
                const QVariantList& record = staged.records_[i];
                const QString& file = staged.recordFiles_[i];
                const QString type = record.value(1).toString();
                const QString path = file.isEmpty()
                                         ? QString()
                                         : picturesFolder() + u'/' + staged.placement_.value(file).keptName;
                // Entry types begin with "D" and header types with a blank. Headers are matched by
                // name alone, entries also by their new path, so the same picture can belong to
                // several albums.
                const bool header = !type.startsWith(u'D');
                // Importing the same package again finds each record by these keys, as the reused
                // files give the same paths, and counts it as updated instead of added.
                const bool found =
                    header ? table.locate(QStringLiteral("RecordType;Name"), {type, record.value(2)})
                           : table.locate(QStringLiteral("RecordType;LinkName;Path"),
                                          {type, record.value(5), path});
                putRecord(table, found, [&] {
                    // Field 0 is not copied, so the sender's value for it never reaches this
                    // table. Field 4 gets the path on this machine in place of the sender's, for
                    // instance one ending in "/Pictures/a (2).jpg", or an empty one for a header
                    // without a file.
                    for (int field = 1; field < record.size(); ++field) {
                        table.setValue(field, field == 4 ? QVariant(path) : record[field]);
                    }
                });
                ++(found ? result.recordsUpdated : result.recordsAdded);
            }
            batch.commit();
        }
        // After a success the table is left ordered by name and on its first record, which
        // replaces the ordering ViewKept has just restored; the filter stays as it was.
        table.setOrdering(QStringLiteral("Name"));
        table.first();
    } catch (const TableError& error) {
        for (const QString& path : moved) {
            QFile::remove(path);
        }
        throw IoError(
            QStringLiteral("The album \"%1\" was not added: %2").arg(staged.name_, error.message()));
    } catch (...) {
        for (const QString& path : moved) {
            QFile::remove(path);
        }
        throw;
    }
    return result;
}

// Follows the same path as the album import, but spreads the records over a music and a picture
// table and makes sure that the show has a header. The package is taken by value here too, so its
// folder goes with the call.
ImportResult PackageImporter::ImportSlideShowPackage(StagedPackage staged, SlideShowStore& shows) const {
    if (staged.kind_ != PackageKind::SlideShow) {
        refuse(QStringLiteral("it holds an album, not a slide show."));
    }
    ImportResult result;
    result.kind = PackageKind::SlideShow;
    result.name = staged.name_;
    const QList<QString> moved = moveIntoPictures(staged, result);
    const auto undoMoves = [&] {
        for (const QString& path : moved) {
            QFile::remove(path);
        }
    };
    try {
        Table& pictures = shows.pictures();
        Table& music = shows.audio();
        Table& headers = shows.headers();
        // The views are declared before the batches, and objects are destroyed in reverse, so each
        // batch has ended before a filter or ordering is put back.
        const ViewKept keepPictures(pictures);
        const ViewKept keepMusic(music);
        const ViewKept keepHeaders(headers);
        Table::Batch pictureBatch(pictures);
        Table::Batch musicBatch(music);
        Table::Batch headerBatch(headers);
        const QString show = staged.name_;
        for (qsizetype i = 0; i < staged.records_.size(); ++i) {
            const QVariantList& record = staged.records_[i];
            const QString& file = staged.recordFiles_[i];
            // Each slide-show record has a file, since stage() demands one, so the lookup in
            // placement_ finds an entry and the path is complete.
            const QString path = picturesFolder() + u'/' + staged.placement_.value(file).keptName;
            const bool isMusic = isMusicFile(file);
            Table& table = isMusic ? music : pictures;
            const bool found = table.locate(QStringLiteral("Name;Path"), {show, path});
            putRecord(table, found, [&] {
                table.setValue(QStringLiteral("Name"), show);
                table.setValue(QStringLiteral("Path"), path);
                // Music takes just two more values, by name, from transfer fields 3 and 4. A
                // picture record is copied by position from field 3 on, which needs the picture
                // table to have the same field order as the transfer schema there. Name and path
                // are set separately because the sender's path does not hold here.
                if (isMusic) {
                    table.setValue(QStringLiteral("Type"), record.value(3));
                    table.setValue(QStringLiteral("LastUpdated"), record.value(4));
                } else {
                    for (int field = 3; field < record.size(); ++field) {
                        table.setValue(field, record[field]);
                    }
                }
            });
            ++(found ? result.recordsUpdated : result.recordsAdded);
        }
        // A show is listed by its header: one that arrives without one gets the usual settings.
        if (!headers.locate(QStringLiteral("Name"), {show})) {
            // A default-made ShowHeader supplies the usual values, so they are defined in one
            // place. Passing false makes putRecord() append, as the lookup has just failed.
            const ShowHeader settings;
            putRecord(headers, false, [&] {
                headers.setValue(QStringLiteral("Name"), show);
                headers.setValue(QStringLiteral("Description"), QString());
                headers.setValue(QStringLiteral("IconPath"), QString());
                headers.setValue(QStringLiteral("PcntScreen"), settings.pcntScreen);
                headers.setValue(QStringLiteral("BackColor"), static_cast<qlonglong>(settings.backColor));
                headers.setValue(QStringLiteral("InnFrmClr"),
                                 static_cast<qlonglong>(settings.innerFrameColor));
                headers.setValue(QStringLiteral("OutFrmClr"),
                                 static_cast<qlonglong>(settings.outerFrameColor));
                headers.setValue(QStringLiteral("InnFrmSiz"), settings.innerFrameSize);
                headers.setValue(QStringLiteral("OutFrmSiz"), settings.outerFrameSize);
                headers.setValue(QStringLiteral("GeomDisp"), settings.geomDisp);
                headers.setValue(QStringLiteral("StrtchPhoto"), settings.stretchPhoto);
                headers.setValue(QStringLiteral("DateCreated"), nowLocaleText(26));
            });
        }
        // Three files cannot share one commit; the header goes first, so that a failure after it
        // leaves at most an empty show listed.
        headerBatch.commit();
        musicBatch.commit();
        pictureBatch.commit();
    } catch (const TableError& error) {
        undoMoves();
        throw IoError(
            QStringLiteral("The slide show \"%1\" was not added: %2").arg(staged.name_, error.message()));
    } catch (...) {
        undoMoves();
        throw;
    }
    return result;
}

ImportResult PackageImporter::importPackage(const QString& zipPath, AlbumStore& albums,
                                            SlideShowStore& shows) const {
    // Runs without a cancel flag, so it cannot be stopped part-way. The kind is read before the
    // package is moved into the import, which from then on owns the staging folder.
    StagedPackage staged = stage(zipPath);
    if (staged.kind() == PackageKind::Album) {
        return ImportAlbumPackage(std::move(staged), albums);
    }
    return ImportSlideShowPackage(std::move(staged), shows);
}

} // namespace lumetra
