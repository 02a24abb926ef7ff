#include "organizer/AlbumTreeBuilder.h"

#include "app/StockIcons.h"
#include "filetypes/FileTypes.h"
#include "organizer/AlbumTreeItem.h"
#include "organizer/EntryPictures.h"

#include <QTreeWidget>

#include <array>

namespace lumetra {

void fillAlbumTree(QTreeWidget& tree, const QList<AlbumNode>& nodes, const AlbumTreeLook& look,
                   EntryPictures& pictures, FileTypes& types) {
    // Every picture type counts here, whatever the thumbnail view's filter has chosen.
    types.LoadPictureTypes();
    const std::array<QIcon, 3> symbols = {stockIcon(StockIcon::Picture), stockIcon(StockIcon::Video),
                                          stockIcon(StockIcon::Music)};
    const auto makeItem = [&](const AlbumRecord& record, bool topLevel, const QString& picturePath) {
        auto* item = new AlbumTreeItem(record, topLevel, look.rowHeight);
        item->setText(0, look.label(record, topLevel));
        item->setIcon(0, symbols.at(static_cast<size_t>(record.kind())));
        if (!picturePath.isEmpty() && types.isPictureFile(picturePath)) {
            pictures.showInTree(tree, item, picturePath);
        }
        return item;
    };

    tree.setUniformRowHeights(true);
    tree.setUpdatesEnabled(false);
    tree.clear();
    QList<QTreeWidgetItem*> tops;
    tops.reserve(nodes.size());
    for (const AlbumNode& node : nodes) {
        QTreeWidgetItem* top = makeItem(node.record, true, node.iconPath);
        QList<QTreeWidgetItem*> children;
        children.reserve(node.children.size());
        for (const AlbumNode& child : node.children) {
            children.append(makeItem(child.record, false, child.record.path));
        }
        top->addChildren(children);
        tops.append(top);
    }
    tree.addTopLevelItems(tops);
    tree.expandAll();
    tree.setUpdatesEnabled(true);
    pictures.flush(tree);
}

} // namespace lumetra
