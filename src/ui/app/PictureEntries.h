#pragma once

#include "files/SavePicturesInto.h"

#include <QImage>
#include <QListWidget>
#include <QString>
#include <QVariant>

// The entries of a list of pictures that exist only in memory (camera snapshots, photos received over
// the LAN): each item holds its picture and the name it would be saved under; the window draws it.
namespace lumetra::picture_entries {

inline constexpr int PictureRole = Qt::UserRole;
inline constexpr int NameRole = Qt::UserRole + 1;

// Appends an entry of the given size, shown by widget (the list takes it).
inline QListWidgetItem* append(QListWidget* list, const QImage& picture, const QString& name, QSize size,
                               QWidget* widget) {
    auto* item = new QListWidgetItem(list);
    item->setData(PictureRole, picture);
    item->setData(NameRole, name);
    item->setSizeHint(size);
    list->setItemWidget(item, widget);
    return item;
}

inline QImage pictureAt(const QListWidget* list, int row) {
    const QListWidgetItem* item = list->item(row);
    return item ? item->data(PictureRole).value<QImage>() : QImage();
}

inline QString nameAt(const QListWidget* list, int row) {
    const QListWidgetItem* item = list->item(row);
    return item ? item->data(NameRole).toString() : QString();
}

// Every entry, in list order.
inline QList<NamedPicture> all(const QListWidget* list) {
    QList<NamedPicture> entries;
    for (int row = 0; row < list->count(); ++row) {
        entries.append({nameAt(list, row), pictureAt(list, row)});
    }
    return entries;
}

} // namespace lumetra::picture_entries
