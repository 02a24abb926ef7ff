#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QToolBar;

namespace lumetra {

class AlbumStore;
class Session;
class SlideShowStore;
class ThumbnailLoader;

// The ThumbNails tab: the pictures of a folder, an album or a slide show as small pictures with
// their names. Entries appear at once with a placeholder; their pictures arrive from the thumbnail
// loader, which decodes small copies off the UI thread and keeps them in the shared thumbnail cache.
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
    // ScanThumbFolder: the pictures of SETFOLDER.
    void ScanThumbFolder();
    // AddEntryThumb: an entry for a picture of an album or show.
    void AddEntryThumb(const QString& path);
    // AddThumbNailBitmap: an entry for a picture that exists only in memory, under the name it would
    // be saved as.
    void AddThumbNailBitmap(const QImage& picture, const QString& name);
    // Whether the loader still has pictures to deliver.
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
    void CMBFILTERChange();
    void CMBFAVORITESChange();
    void CMBSLSTHMChange();
    void clearEntries();
    QListWidgetItem* addEntry(const QString& path, const QString& caption, int height);
    void prioritizeVisible();

    Session& session_;
    AlbumStore& albums_;
    SlideShowStore& shows_;
    ThumbnailLoader* loader_ = nullptr;
    QHash<QString, QListWidgetItem*> waiting_; // entries whose picture has not arrived
    QToolBar* ToolBar4 = nullptr;
};

} // namespace lumetra
