#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace lumetra {

// The four pages of the cloud services' tab control: their buttons and lists. The pages hold no
// behaviour; the cloud panel drives them.

// A list with named columns and widths, as the service lists are shown.
QTreeWidget* cloudList(const char* name, const QList<QPair<QString, int>>& columns);

class GooglePage : public QWidget {
public:
    GooglePage();
    QPushButton* GConnectBtn = nullptr;
    QTreeWidget* ListVewAlbs = nullptr;
    QTreeWidget* ListVewPhots = nullptr;
    QPushButton* GUploadBtn = nullptr;
    QPushButton* GDownloadBtn = nullptr;
    QPushButton* CldHelpBtn = nullptr;
};

class FlickrPage : public QWidget {
public:
    FlickrPage();
    QPushButton* flickrConnectBtn = nullptr;
    QTreeWidget* ListVewSets = nullptr;
    QTreeWidget* ListVewPhots2 = nullptr;
    QPushButton* flUploadBtn = nullptr;
    QPushButton* flDownloadBtn = nullptr;
    QPushButton* CldFlHelpBtn = nullptr;
};

class FacebookPage : public QWidget {
public:
    FacebookPage();
    QPushButton* FBConnectBtn = nullptr;
    QTreeWidget* CloudListView3 = nullptr; // albums
    QTreeWidget* CloudListView4 = nullptr; // pictures of the album chosen
    QTreeWidget* CloudListView1 = nullptr; // the feed, shown in place of the albums
    QPushButton* FBUploadBtn = nullptr;
    QPushButton* FBDownloadBtn = nullptr;
    QPushButton* FBFeedBtn = nullptr;
};

class DropboxPage : public QWidget {
public:
    DropboxPage();
    QPushButton* DBCrtFolderBtn = nullptr;
    QPushButton* DBDownloadBtn = nullptr;
    QPushButton* DBUploadBtn = nullptr;
    QPushButton* DBConnectBtn = nullptr;
    QTreeWidget* TreeView4 = nullptr;
    QGroupBox* Details = nullptr;
    QLabel* FileName = nullptr;
    QLabel* Created = nullptr;
    QLabel* Size = nullptr;
    QCheckBox* SharePublic = nullptr; // kept for its place; Dropbox previews never make shared links
    QPushButton* ConvertFile = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* ProgressLabel = nullptr;
};

} // namespace lumetra
