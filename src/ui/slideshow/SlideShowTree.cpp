/*
 * Builds the rows of the slide show tree: one top-level row for a show, with its pictures and then
 * its music below it. fillShowTree empties the tree, makes the items unattached, hands them over
 * in one go and flushes the picture icons last. Each item keeps its IDs and paths as plain fields
 * and answers the Show roles from them, while its text and icon go through the base class.
 */
#include "slideshow/SlideShowTree.h"

#include "app/StockIcons.h"
#include "filetypes/FileTypes.h"

#include <QTreeWidget>

namespace lumetra {

namespace {

constexpr int kRowHeight = 30;
const QString kSep = QStringLiteral(" - ");

// The file's name; the show's name for a path without a folder.
QString displayName(const ShowFile& file) {
    // lastIndexOf gives -1 when there is no slash. "C:/a/b.jpg" gives "b.jpg"; a bare "b.jpg"
    // gives the name stored in the record.
    const qsizetype slash = file.path.lastIndexOf(u'/');
    return slash < 0 ? file.name : file.path.mid(slash + 1);
}

} // namespace

// The item's own slots are answered in column 0 alone; another column or role falls through to the
// base class, which holds the text and icon.
QVariant ShowTreeItem::data(int column, int role) const {
    if (column == 0) {
        switch (role) {
        case ShowIdRole:
            return id_;
        case ShowIndexRole:
            return showIndex_;
        case ShowPathRole:
            return path_;
        case ShowNameRole:
            return show_;
        case ShowKindRole:
            return static_cast<int>(kind_);
        case Qt::SizeHintRole:
            // The width of 0 leaves the height as the part that matters, and it is the same for a
            // show, a picture and a track.
            return QSize(0, kRowHeight);
        default:
            break;
        }
    }
    return PictureTreeItem::data(column, role);
}

QString showLabel(const ShowNode& show) {
    return QStringLiteral("   ") + show.name + kSep + show.description + kSep + show.dateCreated;
}

QString pictureLabel(const ShowFile& picture) {
    return QStringLiteral("   ") + displayName(picture) + kSep + picture.path + kSep + picture.tranTime +
           QStringLiteral(" Seconds - ") + picture.tranEffect + kSep + picture.lastUpdated.toString();
}

QString musicLabel(const ShowFile& music) {
    return QStringLiteral("   ") + displayName(music) + kSep + music.path + kSep + music.type + kSep +
           music.lastUpdated.toString();
}

ShowTreeItem* makePictureItem(QTreeWidget& tree, const ShowFile& picture, int showIndex,
                              EntryPictures& pictures, const FileTypes& types) {
    auto* item = new ShowTreeItem(ShowItemKind::Picture, picture.id, showIndex, picture.path, picture.name);
    item->setText(0, pictureLabel(picture));
    item->setIcon(
        0, stockIcon(types.isMediaType(GetUpperExt(picture.path)) ? StockIcon::Video : StockIcon::Picture));
    // Other types, videos among them, keep the stock symbol. The tree is passed along because the
    // item does not belong to it yet.
    if (types.isPictureFile(picture.path)) {
        pictures.showInTree(tree, item, picture.path);
    }
    return item;
}

void fillShowTree(QTreeWidget& tree, const QList<ShowNode>& shows, EntryPictures& pictures,
                  const FileTypes& types) {
    const QIcon showSymbol = stockIcon(StockIcon::Picture);
    const QIcon musicSymbol = stockIcon(StockIcon::Music);
    // Lets the view measure one row instead of thousands; this holds because data() gives every
    // item the same height.
    tree.setUniformRowHeights(true);
    tree.setUpdatesEnabled(false);
    tree.clear();
    QList<QTreeWidgetItem*> tops;
    tops.reserve(shows.size());
    for (int index = 0; index < shows.size(); ++index) {
        const ShowNode& show = shows[index];
        auto* top = new ShowTreeItem(ShowItemKind::Show, show.id, index, QString(), show.name);
        top->setText(0, showLabel(show));
        top->setIcon(0, showSymbol);
        QList<QTreeWidgetItem*> children;
        children.reserve(show.pictures.size() + show.music.size());
        for (const ShowFile& picture : show.pictures) {
            children.append(makePictureItem(tree, picture, index, pictures, types));
        }
        for (const ShowFile& music : show.music) {
            auto* item = new ShowTreeItem(ShowItemKind::Music, music.id, index, music.path, music.name);
            item->setText(0, musicLabel(music));
            item->setIcon(0, musicSymbol);
            children.append(item);
        }
        // The children join their show before it enters the tree, so the tree takes in whole
        // branches rather than single rows.
        top->addChildren(children);
        tops.append(top);
    }
    tree.addTopLevelItems(tops);
    tree.expandAll();
    tree.setUpdatesEnabled(true);
    // Comes last, when the rows are in the tree and it repaints again.
    pictures.flush(tree);
}

} // namespace lumetra
