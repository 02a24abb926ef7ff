#include "sharing/CloudPages.h"

#include "app/Named.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumetra {

namespace {

// The upper list keeps its height; the lower one takes what is left, 3 below it.
constexpr int kUpperListHeight = 170;
constexpr int kListGap = 3;

// Buttons may shrink below their caption's width, so the panel never widens the window.
constexpr int kNarrowest = 40;

QPushButton* button(const char* name, const QString& caption) {
    auto* made = named<QPushButton>(name, caption);
    made->setMinimumWidth(kNarrowest);
    return made;
}

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : buttons) {
        row->addWidget(widget);
    }
    row->addStretch(1);
    return row;
}

// Buttons above, then the upper and the lower list.
void twoListPage(QWidget* page, QHBoxLayout* buttons, QTreeWidget* upper, QTreeWidget* lower,
                 QTreeWidget* upperAlternative = nullptr) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(kListGap);
    layout->addLayout(buttons);
    layout->addSpacing(4 - kListGap);
    for (QTreeWidget* list : {upper, upperAlternative}) {
        if (list) {
            list->setMaximumHeight(kUpperListHeight);
            list->setMinimumHeight(48);
            layout->addWidget(list, 1); // shares a short page; stops growing at its height
        }
    }
    lower->setMinimumHeight(48);
    layout->addWidget(lower, 2);
}

} // namespace

QTreeWidget* cloudList(const char* name, const QList<QPair<QString, int>>& columns) {
    auto* list = named<QTreeWidget>(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const auto& [caption, width] : columns) {
        captions.append(caption);
    }
    list->setHeaderLabels(captions);
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].second > 0) {
            list->setColumnWidth(i, columns[i].second);
        }
    }
    list->header()->setStretchLastSection(true);
    return list;
}

GooglePage::GooglePage() {
    setObjectName(QStringLiteral("TabGoogle"));
    GConnectBtn = button("GConnectBtn", QStringLiteral("Connect"));
    ListVewAlbs =
        cloudList("ListVewAlbs", {{QStringLiteral("Title"), 200}, {QStringLiteral("Description"), 250}});
    ListVewPhots =
        cloudList("ListVewPhots", {{QStringLiteral("FileName"), 200}, {QStringLiteral("Description"), 250}});
    GUploadBtn = button("GUploadBtn", QStringLiteral("Upload"));
    GDownloadBtn = button("GDownloadBtn", QStringLiteral("Download"));
    CldHelpBtn = button("CldHelpBtn", QStringLiteral("Help"));
    GUploadBtn->setEnabled(false);
    GDownloadBtn->setEnabled(false);
    twoListPage(this, buttonRow({GConnectBtn, GUploadBtn, GDownloadBtn, CldHelpBtn}), ListVewAlbs,
                ListVewPhots);
}

FlickrPage::FlickrPage() {
    setObjectName(QStringLiteral("TabFaceBook"));
    flickrConnectBtn = button("flickrConnectBtn", QStringLiteral("Connect"));
    ListVewSets =
        cloudList("ListVewSets", {{QStringLiteral("Title"), 200}, {QStringLiteral("Description"), 250}});
    ListVewPhots2 =
        cloudList("ListVewPhots2", {{QStringLiteral("FileName"), 200}, {QStringLiteral("Description"), 250}});
    flUploadBtn = button("flUploadBtn", QStringLiteral("Upload"));
    flDownloadBtn = button("flDownloadBtn", QStringLiteral("Download"));
    CldFlHelpBtn = button("CldFlHelpBtn", QStringLiteral("Help"));
    flUploadBtn->setEnabled(false);
    flDownloadBtn->setEnabled(false);
    twoListPage(this, buttonRow({flickrConnectBtn, flUploadBtn, flDownloadBtn, CldFlHelpBtn}), ListVewSets,
                ListVewPhots2);
}

FacebookPage::FacebookPage() {
    setObjectName(QStringLiteral("TabFlickr"));
    FBConnectBtn = button("FBConnectBtn", QStringLiteral("Connect"));
    CloudListView3 =
        cloudList("CloudListView3", {{QStringLiteral("Title"), 240}, {QStringLiteral("Date"), 180}});
    CloudListView4 =
        cloudList("CloudListView4", {{QStringLiteral("FileName"), 240}, {QStringLiteral("Date"), 180}});
    CloudListView1 = cloudList("CloudListView1", {{QStringLiteral("Like"), 50},
                                                  {QStringLiteral("User"), 140},
                                                  {QStringLiteral("Notes"), 260},
                                                  {QStringLiteral("Date (dd/mm/yy)"), 0}});
    CloudListView1->hide();
    FBUploadBtn = button("FBUploadBtn", QStringLiteral("Upload"));
    FBDownloadBtn = button("FBDownloadBtn", QStringLiteral("Download"));
    FBFeedBtn = button("FBFeedBtn", QStringLiteral("Feed"));
    for (QPushButton* b : {FBUploadBtn, FBDownloadBtn, FBFeedBtn}) {
        b->setEnabled(false);
    }
    twoListPage(this, buttonRow({FBConnectBtn, FBUploadBtn, FBDownloadBtn, FBFeedBtn}), CloudListView3,
                CloudListView4, CloudListView1);
}

DropboxPage::DropboxPage() {
    setObjectName(QStringLiteral("TabDropBox"));
    DBCrtFolderBtn = button("DBCrtFolderBtn", QStringLiteral("Folder"));
    DBDownloadBtn = button("DBDownloadBtn", QStringLiteral("Download"));
    DBUploadBtn = button("DBUploadBtn", QStringLiteral("Upload"));
    DBConnectBtn = button("DBConnectBtn", QStringLiteral("Connect"));
    for (QPushButton* b : {DBCrtFolderBtn, DBDownloadBtn, DBUploadBtn}) {
        b->setEnabled(false);
    }
    TreeView4 = named<QTreeWidget>("TreeView4");
    TreeView4->setHeaderHidden(true);
    TreeView4->setMinimumWidth(80);

    Details = named<QGroupBox>("GroupDetails", QStringLiteral("Details"));
    FileName = named<QLabel>("FileName");
    Created = named<QLabel>("Created");
    Size = named<QLabel>("Size");
    for (QLabel* value : {FileName, Created, Size}) {
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setMinimumWidth(kNarrowest);
    }
    FileName->setWordWrap(true);
    auto* details = new QFormLayout(Details);
    details->addRow(QStringLiteral("Name:"), FileName);
    details->addRow(QStringLiteral("Created:"), Created);
    details->addRow(QStringLiteral("Size:"), Size);
    SharePublic = named<QCheckBox>("CheckShare", QStringLiteral("Share with Public"));
    ConvertFile = named<QPushButton>("ConvertFileBtn", QStringLiteral("Convert File"));
    SharePublic->setEnabled(false);
    SharePublic->setMinimumWidth(kNarrowest);
    ConvertFile->setMinimumWidth(kNarrowest);
    ConvertFile->setEnabled(false);
    ProgressBar1 = named<QProgressBar>("ProgressBar1");
    ProgressBar1->hide();
    ProgressLabel = named<QLabel>("ProgressLabel");

    auto* side = new QVBoxLayout;
    side->addWidget(Details);
    side->addWidget(SharePublic);
    side->addWidget(ConvertFile, 0, Qt::AlignLeft);
    side->addWidget(ProgressBar1);
    side->addWidget(ProgressLabel);
    side->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(TreeView4, 3);
    body->addLayout(side, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttonRow({DBCrtFolderBtn, DBDownloadBtn, DBUploadBtn, DBConnectBtn}));
    layout->addLayout(body, 1);
}

} // namespace lumetra
