#pragma once

#include "organizer/AlbumStore.h"

#include <QList>
#include <QString>

class QTreeWidget;

namespace lumetra {

class EntryPictures;
class FileTypes;

// How one album tree labels and sizes its rows.
struct AlbumTreeLook {
    QString (*label)(const AlbumRecord& record, bool topLevel);
    int rowHeight;
};

// Refills tree with the albums or play lists of nodes, every one expanded. Built for albums of tens of
// thousands of entries: every row is made before any is added, so the view lays out once, and rows share
// one height. A row shows the stock symbol of its kind; a picture (an album's icon picture, a photo
// album's entry) replaces it when pictures delivers it.
void fillAlbumTree(QTreeWidget& tree, const QList<AlbumNode>& nodes, const AlbumTreeLook& look,
                   EntryPictures& pictures, FileTypes& types);

} // namespace lumetra
