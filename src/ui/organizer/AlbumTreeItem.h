#pragma once

#include "organizer/AlbumStore.h"
#include "organizer/EntryPictures.h"

#include <QSize>
#include <QVariant>

namespace lumetra {

// The slots every item of an album or play-list tree carries: the record's ID, its kind (0 album,
// 1 video list, 2 music list), the header's Name or the entry's Path, and the header's Path or the
// entry's LinkName.
inline constexpr int AlbumIdRole = Qt::UserRole;
inline constexpr int AlbumKindRole = Qt::UserRole + 1;
inline constexpr int AlbumTextTagRole = Qt::UserRole + 2;
inline constexpr int AlbumStyleNameRole = Qt::UserRole + 3;

// A row of an album or play-list tree. Its slots and its height are read from fields rather than stored
// as item data, which keeps a tree of tens of thousands of rows quick to make; they are fixed when the
// row is made.
class AlbumTreeItem : public PictureTreeItem {
public:
    AlbumTreeItem(const AlbumRecord& record, bool topLevel, int rowHeight)
        : id_(record.id)
        , kind_(record.kind())
        , textTag_(topLevel ? record.name : record.path)
        , styleName_(topLevel ? record.path : record.linkName)
        , rowHeight_(rowHeight) {}

    QVariant data(int column, int role) const override {
        if (column == 0) {
            switch (role) {
            case AlbumIdRole:
                return id_;
            case AlbumKindRole:
                return kind_;
            case AlbumTextTagRole:
                return textTag_;
            case AlbumStyleNameRole:
                return styleName_;
            case Qt::SizeHintRole:
                return QSize(0, rowHeight_);
            default:
                break;
            }
        }
        return PictureTreeItem::data(column, role);
    }

private:
    int id_;
    int kind_;
    QString textTag_;
    QString styleName_;
    int rowHeight_;
};

} // namespace lumetra
