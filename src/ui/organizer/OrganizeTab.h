#pragma once

#include "organizer/AlbumStore.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTreeWidget;

namespace lumetra {

class Session;

// The Organize tab: the album tree, the picture strip of the current album and the detail panel.
class OrganizeTab : public QWidget {
    Q_OBJECT
public:
    explicit OrganizeTab(Session& session, QWidget* parent = nullptr);

    // The tree items' slots: the record's ID, its kind (0 album, 1 video list, 2 music list), the
    // header's Name or the entry's Path, and the header's Path or the entry's LinkName.
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int TextTagRole = Qt::UserRole + 2;
    static constexpr int StyleNameRole = Qt::UserRole + 3;

    // BuildAlbumTrees: fills the organizer tree from the store's walk.
    void BuildAlbumTrees(const AlbumTrees& trees);
    // ListAlbumPictures: the picture strip of the current album.
    void ListAlbumPictures(const QList<AlbumRecord>& pictures);
    // The groups for CMBGROUP.
    void setGroups(const QStringList& groups);

    QTreeWidget* TreeView1 = nullptr;
    QListWidget* ListBox5 = nullptr;
    QWidget* Panel9 = nullptr;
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
    QMenu* PopupMenu1 = nullptr;

private:
    Session& session_;
};

} // namespace lumetra
