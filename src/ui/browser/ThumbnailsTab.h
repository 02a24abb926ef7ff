#pragma once

#include <QWidget>

class QComboBox;
class QListWidget;
class QToolBar;

namespace lumetra {

class Session;

// The ThumbNails tab: the filter, album and slide-show choosers and the thumbnail list.
class ThumbnailsTab : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailsTab(Session& session, QWidget* parent = nullptr);

    // InitFileTypes: fills the filter chooser with its nine entries and selects every picture type.
    void InitFileTypes();
    bool hasThumbnails() const;
    // ScanThumbFolder: the thumbnails of the pictures in SETFOLDER. Not built yet: the list stays empty.
    void ScanThumbFolder() {}

    QComboBox* CMBFILTER = nullptr;
    QComboBox* CMBFAVORITES = nullptr;
    QComboBox* CMBSLSTHM = nullptr;
    QListWidget* ListBox7 = nullptr;

private:
    Session& session_;
    QToolBar* ToolBar4 = nullptr;
};

} // namespace lumetra
