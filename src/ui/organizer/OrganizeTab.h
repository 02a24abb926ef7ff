#pragma once

#include "organizer/AlbumStore.h"
#include "organizer/AlbumTreeItem.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumetra {

class EntryPictures;
class FileDialogs;
class Prompter;
class Session;

// What the Organize tab needs from the rest of the window.
struct OrganizeServices {
    AlbumStore* albums = nullptr;
    Prompter* prompter = nullptr;
    FileDialogs* dialogs = nullptr;
    EntryPictures* pictures = nullptr;  // the pictures of the tree's and the strip's rows
    std::function<void()> rebuildTrees; // BuildAlbumTrees and FillAlbumLists
    std::function<void(const QString& path, const QString& comparison)> editPicture; // into the editor
    std::function<void(const QString& path)> playMedia;                              // on the Media tab
    std::function<void(bool shown)> showUploadButtons;
    std::function<void()> countersChanged; // the counters went up: Options window and options file
    std::function<void()> kindChanged;     // the Open dialog's filters follow the kind
    std::function<void()> enableOpen;      // the toolbar's Open
};

// The Organize tab: the album tree, the picture strip of the current album and the detail panel
// where albums and play lists are created, saved and deleted and files added to them.
class OrganizeTab : public QWidget {
    Q_OBJECT
public:
    OrganizeTab(Session& session, OrganizeServices services, QWidget* parent = nullptr);

    // BuildAlbumTrees: fills the organizer tree from the store's walk.
    void BuildAlbumTrees(const AlbumTrees& trees);
    // ListAlbumPictures: the picture strip of the current album.
    void ListAlbumPictures();
    // The groups for CMBGROUP.
    void setGroups(const QStringList& groups);
    // The detail fields are usable only once there is something to edit.
    void setFieldsEnabled(bool enabled);
    // LayoutOrganizerPanel: the detail panel's fields placed from its current size (also run when the
    // panel is resized, Panel9Resize).
    void LayoutOrganizerPanel();

    void TreeView1Click();
    void TreeView1DblClick();
    void OrgNewBtnClick();
    void OrgSavBtnClick();
    void OrgDelBtnClick();
    // Adding files from the Open dialog to the selected album or list; stops at the first file of
    // the wrong kind.
    void addFiles(const QStringList& files);
    void ListBox5DblClick();
    static int FindIndex(QComboBox* list, const QString& text);

    QTreeWidget* TreeView1 = nullptr;
    QListWidget* ListBox5 = nullptr;
    QWidget* Panel9 = nullptr;
    QGroupBox* GRPBOXALB = nullptr;
    QRadioButton* RDALBUM = nullptr;
    QRadioButton* RDVIDEO = nullptr;
    QRadioButton* RDMUSIC = nullptr;
    QLineEdit* Edit8 = nullptr;  // name
    QLineEdit* Edit9 = nullptr;  // description
    QLineEdit* Edit10 = nullptr; // icon or file location
    QLineEdit* Edit13 = nullptr; // search word
    QTextEdit* Memo2 = nullptr;  // comments
    QComboBox* CMBPRIORITY = nullptr;
    QComboBox* CMBGROUP = nullptr;
    QPushButton* OrgNewBtn = nullptr;
    QPushButton* OrgSavBtn = nullptr;
    QPushButton* OrgAddBtn = nullptr;
    QPushButton* OrgDelBtn = nullptr;
    QLabel* Label34 = nullptr;
    QMenu* PopupMenu1 = nullptr;

Q_SIGNALS:
    // Add Media: the toolbar's Open.
    void addMediaRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    QTreeWidgetItem* selectedItem() const;

    Session& session_;
    OrganizeServices services_;
};

} // namespace lumetra
