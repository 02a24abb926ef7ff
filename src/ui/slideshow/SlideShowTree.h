#pragma once

#include "organizer/EntryPictures.h"
#include "slideshow/SlideShowStore.h"

#include <QSize>
#include <QVariant>

class QTreeWidget;

namespace lumetra {

class FileTypes;

// The slots every item of the show tree carries: the record's ID, the index of its show's top-level
// item, the file's path (empty on a show), the show's name and what the item stands for.
inline constexpr int ShowIdRole = Qt::UserRole;
inline constexpr int ShowIndexRole = Qt::UserRole + 1;
inline constexpr int ShowPathRole = Qt::UserRole + 2;
inline constexpr int ShowNameRole = Qt::UserRole + 3;
inline constexpr int ShowKindRole = Qt::UserRole + 4;

// A show, a record of its pictures table (photos and videos) or a record of its music table.
enum class ShowItemKind { Show, Picture, Music };

// A row of the show tree. Its slots are fields fixed when it is made, so a show of thousands of
// pictures is quick to list.
class ShowTreeItem : public PictureTreeItem {
public:
    ShowTreeItem(ShowItemKind kind, int id, int showIndex, QString path, QString show)
        : kind_(kind)
        , id_(id)
        , showIndex_(showIndex)
        , path_(std::move(path))
        , show_(std::move(show)) {}

    ShowItemKind kind() const { return kind_; }
    int id() const { return id_; }
    int showIndex() const { return showIndex_; }
    const QString& path() const { return path_; }
    const QString& show() const { return show_; }

    QVariant data(int column, int role) const override;

private:
    ShowItemKind kind_;
    int id_;
    int showIndex_;
    QString path_;
    QString show_;
};

// The labels of the three kinds of row.
QString showLabel(const ShowNode& show);
QString pictureLabel(const ShowFile& picture);
QString musicLabel(const ShowFile& music);

// A picture row; it shows its picture as its icon once pictures delivers it (when it is a picture
// type of types), the stock symbol until then and for good when the file cannot be shown.
ShowTreeItem* makePictureItem(QTreeWidget& tree, const ShowFile& picture, int showIndex,
                              EntryPictures& pictures, const FileTypes& types);

// Refills tree with every show of shows, its pictures and then its music below it, all expanded.
void fillShowTree(QTreeWidget& tree, const QList<ShowNode>& shows, EntryPictures& pictures,
                  const FileTypes& types);

} // namespace lumetra
