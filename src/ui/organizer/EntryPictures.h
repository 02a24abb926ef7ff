#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QListWidgetItem>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTreeWidgetItem>

#include <deque>

class QAbstractItemView;
class QListWidget;
class QTreeWidget;

namespace lumetra {

class EntryPictures;
class ThumbnailLoader;

// A row of an album or play-list tree. While it waits for its picture the picture source knows it;
// deleting the item, by whatever means, ends the wait.
class PictureTreeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    ~PictureTreeItem() override;

private:
    friend class EntryPictures;
    EntryPictures* waitsOn_ = nullptr;
    QString picture_;
};

// A row of the album picture strip; the same contract as PictureTreeItem.
class PictureListItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    ~PictureListItem() override;

private:
    friend class EntryPictures;
    EntryPictures* waitsOn_ = nullptr;
    QString picture_;
};

// The small pictures of album entries in the organizer tree, the play-list tree and the picture strip.
//
// One thumbnail loader makes them off the UI thread (from the shared thumbnail cache when it can), so a
// picture shown in several places is read once. A view's pictures are asked for once the view is on
// screen, the rows on screen first; an item keeps its placeholder until its picture arrives, and for good
// when the file is missing or is not a picture. The trees' icons are kept for the run, so a tree rebuilt
// after a change shows them at once.
class EntryPictures : public QObject {
    Q_OBJECT
public:
    static constexpr int kTreeSide = 16;
    static constexpr int kStripSide = 80;

    // cacheRoot: the shared thumbnail cache folder ("<cache>/thumbnails"); empty for none.
    explicit EntryPictures(const QString& cacheRoot, QObject* parent = nullptr);
    ~EntryPictures() override;

    // The picture scaled to fit a side x side square, its shape kept, centred on a transparent ground.
    static QPixmap letterboxed(const QImage& picture, int side);

    // item (of tree, attached or not yet) shows the picture at path as its icon.
    void showInTree(QTreeWidget& tree, PictureTreeItem* item, const QString& path);
    // item (of list) shows the picture at path, or no picture when it cannot be read.
    void showInStrip(QListWidget& list, PictureListItem* item, const QString& path);
    // Asks for what the view's rows wait for: now when the view is on screen, else when it is shown.
    void flush(QAbstractItemView& view);

    // Rows still waiting for their picture.
    int waiting() const { return waitingRows_; }

Q_SIGNALS:
    // The last row that waited has its picture (or has given up).
    void settled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PictureTreeItem;
    friend class PictureListItem;

    void watch(QAbstractItemView& view);
    void wait(QAbstractItemView& view, const QString& path);
    void requestPending(QAbstractItemView* view);
    void prioritizeVisible();
    QStringList visibleWaiting(QAbstractItemView* view) const;
    void scheduleArrivals(int delayMs);
    void applyArrivals();
    void arrived(const QString& path, const QImage& thumbnail);
    void failed(const QString& path);
    void treeItemGone(PictureTreeItem* item);
    void listItemGone(PictureListItem* item);
    void rowDone();

    ThumbnailLoader* loader_ = nullptr;
    QIcon placeholder_;                              // a strip row's picture while it is on the way
    QHash<QString, QIcon> treeIcons_;                // delivered pictures at tree size
    QSet<QString> unreadable_;                       // paths the loader could not make a picture of
    QSet<QString> requested_;                        // asked of the loader, not delivered yet
    QHash<QAbstractItemView*, QStringList> pending_; // waited for, not asked yet, by view
    QSet<QAbstractItemView*> watched_;
    QSet<QAbstractItemView*> slicing_; // views whose pending paths are being handed over
    struct Arrival {
        QString path;
        QImage thumbnail;
        bool readable = false;
    };
    std::deque<Arrival> arrivals_; // delivered, not put into rows yet
    QTimer batchTimer_;
    QHash<QString, QList<PictureTreeItem*>> treeRows_;
    QHash<QString, QList<PictureListItem*>> stripRows_;
    int waitingRows_ = 0;
    bool prioritizeQueued_ = false;
};

} // namespace lumetra
