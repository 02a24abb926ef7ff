#pragma once

#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace lumetra {

class Session;

// One record of the album table.
struct AlbumRecord {
    int id = 0;
    QString recordType;
    QString name;
    QString description;
    QString path;
    QString linkName;
    QString priority;
    QString type;
    QString searchWord;
    QString comments;
    QVariant lastUpdated; // null when never set

    bool isEntry() const { return recordType.startsWith(u'D'); }
    // 0 photo album, 1 video list, 2 music list, by the code's last letter.
    int kind() const;
};

// An item of the organizer or play-list tree: a header with its entries. Its record holds only the
// fields a row shows or carries (see BuildAlbumTrees).
struct AlbumNode {
    AlbumRecord record;
    QString iconPath; // headers: their Path when it names an existing file; empty otherwise
    QList<AlbumNode> children;
};

struct AlbumTrees {
    QList<AlbumNode> organizer; // every kind (TreeView1)
    QList<AlbumNode> playLists; // video and music lists only (TreeView3)
};

// The album table: photo albums, video and music play lists (headers " A", " V", " M") and the files
// in them (entries "DA", "DV", "DM", linked by LinkName to the header's Name).
class AlbumStore {
public:
    explicit AlbumStore(Session& session);

    // What the editor is shown at start when no last picture is remembered.
    struct Opened {
        bool empty = true;
        QString firstPicture; // the first record in name order, when it is a photo-album entry
        QString lastPicture;  // the last one, when it is a photo-album entry whose file exists
    };
    // OpenAlbumFile: opens the table from path, creating it empty when the file does not exist.
    Opened OpenAlbumFile(const QString& path);

    // BuildAlbumTrees: headers before entries, each entry under the header it names (under the first
    // one when its header is gone). Sets CURR_PHOTOALBUM to the first top-level item. The records carry
    // ID, RecordType, Name, Description, Path, LinkName and LastUpdated.
    AlbumTrees BuildAlbumTrees();
    // ListAlbumPictures: the pictures of the album CURR_PHOTOALBUM, in path order.
    QList<AlbumRecord> ListAlbumPictures();
    // FillAlbumLists: the names of every photo album.
    QStringList albumNames();
    // AddToAlbum: adds CURRENT_PATH as an entry of kind code to CURR_PHOTOALBUM; false when it is
    // there already.
    bool AddToAlbum(const QString& code, const QString& description, const QString& priority,
                    const QString& group);
    // SaveAlbumRecord: creates or updates the record of kind CURR_TYPE called name, and makes it the
    // current album.
    void SaveAlbumRecord(const QString& name, const QString& description, const QString& path,
                         const QString& priority, const QString& group, const QString& searchWord,
                         const QString& comments);
    // DeleteAlbum: the header of kind code called name and all its entries.
    void DeleteAlbum(const QString& code, const QString& name);
    void DeleteEntry(int id);
    void DeleteAllRecords();
    void SortAlbumTable(const QString& fieldName);
    // Whether any record belongs to the group.
    bool groupInUse(const QString& group);

    // The tree labels.
    static QString organizerLabel(const AlbumRecord& record, bool topLevel);
    static QString playListLabel(const AlbumRecord& record, bool topLevel);
    // "MM/DD/YYYY  hh:mm:ss" from a fourteen-digit stamp; shorter input gives shorter pieces.
    static QString FlopDateToText(const QString& stamp);

    Table& table() { return table_; }

private:
    AlbumRecord current() const;
    Opened readAlbumFile(const QString& path);
    // The fields a tree row shows or carries (ID, RecordType, Name, Description, Path, LinkName,
    // LastUpdated); a tree walk reads thousands of records.
    AlbumRecord currentForTree() const;

    Session& session_;
    Table table_{albumTableSchema()};
};

} // namespace lumetra
