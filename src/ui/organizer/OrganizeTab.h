#pragma once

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

    // BuildAlbumTrees, ListAlbumPictures and FillAlbumLists: the trees, picture strip and album name
    // lists from the album table. Not built yet.
    void BuildAlbumTrees() {}
    void ListAlbumPictures() {}
    void FillAlbumLists() {}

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
