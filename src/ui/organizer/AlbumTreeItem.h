#pragma once

#include "organizer/AlbumStore.h"

#include <QTreeWidgetItem>

namespace lumetra {

// The slots every item of an album or play-list tree carries: the record's ID, its kind (0 album,
// 1 video list, 2 music list), the header's Name or the entry's Path, and the header's Path or the
// entry's LinkName.
inline constexpr int AlbumIdRole = Qt::UserRole;
inline constexpr int AlbumKindRole = Qt::UserRole + 1;
inline constexpr int AlbumTextTagRole = Qt::UserRole + 2;
inline constexpr int AlbumStyleNameRole = Qt::UserRole + 3;

inline void tagAlbumItem(QTreeWidgetItem* item, const AlbumRecord& record, bool topLevel) {
    item->setData(0, AlbumIdRole, record.id);
    item->setData(0, AlbumKindRole, record.kind());
    item->setData(0, AlbumTextTagRole, topLevel ? record.name : record.path);
    item->setData(0, AlbumStyleNameRole, topLevel ? record.path : record.linkName);
}

} // namespace lumetra
