#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QToolBar;

namespace lumetra {

class AlbumStore;
class Session;
class SlideShowStore;
class ThumbnailGrid;
class ThumbnailLoader;
struct FolderListing;

// The ThumbNails tab: the pictures of a folder, an album or a slide show as small pictures with
// their names. A folder is listed off the UI thread; entries are added in slices between events, each
// with a placeholder; their pictures arrive from the thumbnail loader, which decodes small copies off
// the UI thread and keeps them in the shared thumbnail cache, and are put in place a tick's worth at a
// time, so that a folder of ten thousand files never holds the window up.
class ThumbnailsTab : public QWidget {
    Q_OBJECT
public:
    // The entry's full path (folder and list entries) or name (received entries).
    static constexpr int PathRole = Qt::UserRole;
    // A received entry's own picture.
    static constexpr int PictureRole = Qt::UserRole + 1;

    ThumbnailsTab(Session& session, AlbumStore& albums, SlideShowStore& shows, const QString& cacheRoot,
                  QWidget* parent = nullptr);
    ~ThumbnailsTab() override;

    // InitFileTypes: fills the filter chooser with its nine entries and selects every picture type.
    void InitFileTypes();
    bool hasThumbnails() const;
    // How many thumbnails stand side by side; the cells share the list's width.
    void setColumns(int columns);
    int columns() const;
    // ScanThumbFolder: the pictures of SETFOLDER. Returns at once; the entries follow.
    void ScanThumbFolder();
    // AddEntryThumb: an entry for a picture of an album or show.
    void AddEntryThumb(const QString& path);
    // AddThumbNailBitmap: an entry for a picture that exists only in memory, under the name it would
    // be saved as.
    void AddThumbNailBitmap(const QImage& picture, const QString& name);
    // Whether the folder is still being listed, entries are still being added or the loader still has
    // pictures to deliver.
    bool loading() const;

    QComboBox* CMBFILTER = nullptr;
    QComboBox* CMBFAVORITES = nullptr;
    QComboBox* CMBSLSTHM = nullptr;
    QListWidget* ListBox7 = nullptr;

Q_SIGNALS:
    // The entry was double clicked: open it in the editor. path is the file (or, for a received
    // entry, its name and picture).
    void openRequested(const QString& path, const QImage& receivedPicture);
    // The list gained entries (the Save button may be used).
    void thumbnailsShown();
    // The status bar shows what the list shows.
    void sourceShown(const QString& source);

private:
    // Entries waiting to be added, in order.
    struct PendingEntries {
        QStringList paths;
        QStringList captions;
        qsizetype next = 0;
        bool counted = false; // each adds 1 to TOTLTHMBDSP (folder entries)
        bool done() const { return next >= paths.size(); }
    };

    void CMBFILTERChange();
    void CMBFAVORITESChange();
    void CMBSLSTHMChange();
    void showList(const QStringList& paths);
    void listed(unsigned generation, const QString& folder, const FolderListing& listing);
    void cancelListing();
    void clearEntries();
    QListWidgetItem* makeEntry(const QString& path, const QString& caption) const;
    void addPendingEntries();
    void thumbnailArrived(const QString& path, const QImage& thumbnail);
    void thumbnailFailed(const QString& path);
    void applyArrivedThumbnails();
    void removeFailedEntries();
    void prioritizeVisible();
    void updateBusyCursor();

    Session& session_;
    AlbumStore& albums_;
    SlideShowStore& shows_;
    ThumbnailLoader* loader_ = nullptr;
    ThumbnailGrid* grid_ = nullptr;
    QToolBar* ToolBar4 = nullptr;
    QIcon placeholder_;

    QThreadPool lister_; // lists folders, one at a time
    unsigned listingGeneration_ = 0;
    bool listing_ = false;
    PendingEntries pending_;
    bool folderShown_ = false; // the list shows a folder (its entries count in TOTLTHMBDSP)
    QTimer fillTimer_;

    QMultiHash<QString, QListWidgetItem*> waiting_; // entries whose picture has not arrived
    std::vector<std::pair<QString, QImage>> arrived_;
    QStringList failed_;
    QTimer arrivalTimer_;
    QTimer prioritizeTimer_;
};

} // namespace lumetra
