#include "organizer/AlbumStore.h"

#include "app/AppPaths.h"
#include "app/Helpers.h"
#include "app/Session.h"
#include "app/TableRecovery.h"
#include "store/FilterExpression.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

namespace lumetra {

namespace {

QString nowLocaleText() {
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(now.time(), QLocale::LongFormat);
}

// Display texts longer than their field are cut rather than refused: a long file name must not stop
// a picture from joining an album. Paths are never cut.
QString fitted(const QString& text, int size) {
    QString cut = text.left(size);
    // Never half of a character outside the BMP (an emoji in a downloaded photo's name).
    if (cut.size() < text.size() && !cut.isEmpty() && cut.back().isHighSurrogate()) {
        cut.chop(1);
    }
    return cut;
}

} // namespace

int AlbumRecord::kind() const {
    const QString code = recordType.trimmed();
    if (code.endsWith(u'V')) {
        return 1;
    }
    if (code.endsWith(u'M')) {
        return 2;
    }
    return 0;
}

AlbumStore::AlbumStore(Session& session)
    : session_(session) {}

AlbumRecord AlbumStore::currentForTree() const {
    AlbumRecord r;
    r.id = table_.value(0).toInt();
    r.recordType = table_.value(1).toString();
    r.name = table_.value(2).toString();
    r.description = table_.value(3).toString();
    r.path = table_.value(4).toString();
    r.linkName = table_.value(5).toString();
    r.lastUpdated = table_.value(10);
    return r;
}

AlbumRecord AlbumStore::current() const {
    AlbumRecord r = currentForTree();
    r.priority = table_.value(6).toString();
    r.type = table_.value(7).toString();
    r.searchWord = table_.value(8).toString();
    r.comments = table_.value(9).toString();
    return r;
}

AlbumStore::Opened AlbumStore::OpenAlbumFile(const QString& path) {
    return openOrRecover(table_, session_.tablePrompter, [&] { return readAlbumFile(path); });
}

AlbumStore::Opened AlbumStore::readAlbumFile(const QString& path) {
    table_.close();
    table_.setFileName(path);
    if (QFileInfo::exists(path)) {
        table_.open();
    } else {
        table_.createEmpty();
    }
    table_.setOrdering(QStringLiteral("Name"));
    table_.first();
    Opened opened;
    opened.empty = table_.isEmpty();
    if (opened.empty || !session_.LASTPICTURE.isEmpty()) {
        return opened;
    }
    if (table_.value(1).toString() == QLatin1String("DA")) {
        opened.firstPicture = table_.value(4).toString();
    }
    table_.last();
    if (table_.value(1).toString() == QLatin1String("DA") && QFileInfo::exists(table_.value(4).toString())) {
        opened.lastPicture = table_.value(4).toString();
    }
    table_.first();
    return opened;
}

AlbumTrees AlbumStore::BuildAlbumTrees() {
    AlbumTrees trees;
    table_.setFilter(QString());
    table_.setOrdering(QStringLiteral("RecordType;LinkName;Path"));
    // The first top-level item of each name, by name: an album of thousands of entries looks its
    // header up once per entry.
    QHash<QString, qsizetype> organizerIndex;
    QHash<QString, qsizetype> playListIndex;
    const auto parentOf = [](const QHash<QString, qsizetype>& index, const QString& linkName) {
        return index.value(linkName, 0); // an entry whose header is gone goes under the first one
    };
    QString lastHeader;
    bool seenHeader = false;
    for (table_.first(); !table_.eof(); table_.next()) {
        const AlbumRecord record = currentForTree();
        if (!record.isEntry()) {
            // Two headers of the same name in a row (a music and a video list meeting at the
            // boundary of their kinds) give one item.
            if (seenHeader && record.name == lastHeader) {
                continue;
            }
            seenHeader = true;
            lastHeader = record.name;
            AlbumNode node{record, QString(), {}};
            if (!record.path.trimmed().isEmpty() && QFileInfo::exists(record.path)) {
                node.iconPath = record.path;
            }
            organizerIndex.insert(record.name, organizerIndex.value(record.name, trees.organizer.size()));
            trees.organizer.append(node);
            if (record.recordType.trimmed() != QLatin1String("A")) {
                playListIndex.insert(record.name, playListIndex.value(record.name, trees.playLists.size()));
                trees.playLists.append(node);
            }
            continue;
        }
        if (trees.organizer.isEmpty()) {
            continue; // nothing to hang it under
        }
        const AlbumNode entry{record, record.path, {}};
        trees.organizer[parentOf(organizerIndex, record.linkName)].children.append(entry);
        if (record.recordType != QLatin1String("DA") && !trees.playLists.isEmpty()) {
            trees.playLists[parentOf(playListIndex, record.linkName)].children.append(entry);
        }
    }
    if (!trees.organizer.isEmpty()) {
        session_.CURR_PHOTOALBUM = trees.organizer.first().record.name;
    }
    table_.first();
    return trees;
}

QList<AlbumRecord> AlbumStore::ListAlbumPictures() {
    QList<AlbumRecord> pictures;
    session_.fileTypes.LoadPictureTypes();
    table_.setOrdering(QStringLiteral("RecordType;LinkName;Path"));
    table_.setFilter(QStringLiteral("[RecordType] = 'DA' AND [LinkName] = ") +
                     quotedFilterValue(session_.CURR_PHOTOALBUM));
    for (table_.first(); !table_.eof(); table_.next()) {
        const AlbumRecord record = current();
        if (session_.fileTypes.IsPictureType(GetUpperExt(record.path.trimmed()))) {
            pictures.append(record);
        }
    }
    table_.setFilter(QString());
    return pictures;
}

QStringList AlbumStore::albumNames() {
    QStringList names;
    table_.setOrdering(QStringLiteral("RecordType"));
    table_.setFilter(QStringLiteral("[RecordType] = ' A'"));
    for (table_.first(); !table_.eof(); table_.next()) {
        names.append(table_.value(2).toString());
    }
    table_.setFilter(QString());
    return names;
}

bool AlbumStore::AddToAlbum(const QString& code, const QString& description, const QString& priority,
                            const QString& group) {
    const QString path = session_.CURRENT_PATH;
    const int slash = InStrRev(path, FILE_DELIM2);
    const QString fileName = slash > 0 ? path.mid(slash) : path;
    table_.setFilter(QString());
    table_.setOrdering(QStringLiteral("RecordType;Path"));
    if (table_.locate(QStringLiteral("RecordType;Path;LinkName"), {code, path, session_.CURR_PHOTOALBUM})) {
        return false;
    }
    table_.append();
    table_.setValue(QStringLiteral("RecordType"), code);
    table_.setValue(QStringLiteral("Name"), fitted(fileName, 50));
    table_.setValue(
        QStringLiteral("Description"),
        fitted(description.isEmpty() ? fileName + QStringLiteral(" Description") : description, 150));
    table_.setValue(QStringLiteral("Path"), path);
    table_.setValue(QStringLiteral("LinkName"), session_.CURR_PHOTOALBUM);
    table_.setValue(QStringLiteral("Priority"), priority);
    table_.setValue(QStringLiteral("Type"), group);
    table_.setValue(QStringLiteral("SearchWord"), fitted(fileName, 25));
    table_.setValue(QStringLiteral("Comments"), QString(fileName + QStringLiteral(" Enter Comments Here")));
    table_.setValue(QStringLiteral("LastUpdated"), fitted(nowLocaleText(), 25));
    table_.post();
    return true;
}

void AlbumStore::SaveAlbumRecord(const QString& name, const QString& description, const QString& path,
                                 const QString& priority, const QString& group, const QString& searchWord,
                                 const QString& comments) {
    table_.setFilter(QString());
    table_.setOrdering(QStringLiteral("RecordType;Name"));
    if (table_.locate(QStringLiteral("RecordType;Name"), {session_.CURR_TYPE, name})) {
        table_.edit();
    } else {
        table_.append();
        table_.setValue(QStringLiteral("RecordType"), session_.CURR_TYPE);
        table_.setValue(QStringLiteral("LinkName"), session_.CURR_PHOTOALBUM);
    }
    table_.setValue(QStringLiteral("Name"), name);
    table_.setValue(QStringLiteral("Description"), description);
    table_.setValue(QStringLiteral("Path"), path);
    table_.setValue(QStringLiteral("Priority"), priority);
    table_.setValue(QStringLiteral("Type"), group);
    table_.setValue(QStringLiteral("SearchWord"), searchWord);
    table_.setValue(QStringLiteral("Comments"), comments);
    table_.setValue(QStringLiteral("LastUpdated"), FlopDate(QDateTime::currentDateTime()));
    try {
        table_.post();
    } catch (...) {
        table_.cancel();
        throw;
    }
    session_.CURR_PHOTOALBUM = name;
}

void AlbumStore::DeleteAlbum(const QString& code, const QString& name) {
    table_.setOrdering(QStringLiteral("RecordType;LinkName"));
    table_.setFilter(QStringLiteral("[RecordType] = ") + quotedFilterValue(u'D' + code.trimmed()) +
                     QStringLiteral(" AND [LinkName] = ") + quotedFilterValue(name));
    table_.first();
    while (!table_.isEmpty()) {
        table_.remove();
    }
    table_.setFilter(QString());
    table_.setOrdering(QStringLiteral("Name"));
    if (!table_.isEmpty() && table_.locate(QStringLiteral("RecordType;Name"), {code, name})) {
        table_.remove();
    }
    table_.first();
}

void AlbumStore::DeleteEntry(int id) {
    table_.setFilter(QString());
    table_.setOrdering(QStringLiteral("ID"));
    if (table_.locate(QStringLiteral("ID"), {id})) {
        table_.remove();
    }
}

void AlbumStore::DeleteAllRecords() {
    table_.removeAll();
}

void AlbumStore::SortAlbumTable(const QString& fieldName) {
    table_.setOrdering(fieldName);
}

bool AlbumStore::groupInUse(const QString& group) {
    table_.setFilter(QString());
    table_.setOrdering(QStringLiteral("Type"));
    return table_.locate(QStringLiteral("Type"), {group});
}

QString AlbumStore::organizerLabel(const AlbumRecord& record, bool topLevel) {
    QString label = QStringLiteral("   ") + record.name + QStringLiteral(" - ") + record.description;
    if (topLevel) {
        if (!record.lastUpdated.isNull()) {
            label += QStringLiteral(" - ") + FlopDateToText(record.lastUpdated.toString());
        }
        return label;
    }
    return label + QStringLiteral(" - ") + record.path;
}

QString AlbumStore::playListLabel(const AlbumRecord& record, bool topLevel) {
    const QString label = QStringLiteral("   ") + record.name + QStringLiteral(" - ") + record.description;
    return topLevel ? label + QStringLiteral(" - ") + FlopDateToText(record.lastUpdated.toString())
                    : label + QStringLiteral(" - ") + record.path;
}

QString AlbumStore::FlopDateToText(const QString& stamp) {
    return stamp.mid(4, 2) + u'/' + stamp.mid(6, 2) + u'/' + stamp.mid(0, 4) + QStringLiteral("  ") +
           stamp.mid(8, 2) + u':' + stamp.mid(10, 2) + u':' + stamp.mid(12, 2);
}

} // namespace lumetra
