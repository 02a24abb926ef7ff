#include "media/MediaTab.h"

#include "app/Named.h"
#include "app/StockIcons.h"
#include "filters/FilterRegistry.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QSplitter>
#include <QStackedLayout>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumetra {

MediaTab::MediaTab(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabMedia"));
    MediaPlayerControl2 = named<QWidget>("MediaPlayerControl2");
    MediaPlayerControl2->setAutoFillBackground(true);
    QPalette black = MediaPlayerControl2->palette();
    black.setColor(QPalette::Window, Qt::black);
    MediaPlayerControl2->setPalette(black);
    Image11 = named<QLabel>("Image11");
    Image11->setAlignment(Qt::AlignCenter);
    Image11->hide();
    TreeView3 = named<QTreeWidget>("TreeView3");
    TreeView3->setHeaderHidden(true);
    ToolBar2 = named<QToolBar>("ToolBar2");
    ListBox12 = named<QListWidget>("ListBox12");
    CMBTIME2 = named<QComboBox>("CMBTIME2");
    CMBALBUMS = named<QComboBox>("CMBALBUMS");
    TrackBar2 = named<QSlider>("TrackBar2", Qt::Horizontal);
    ToolBar2->addWidget(TrackBar2);

    auto* view = new QWidget;
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->addWidget(MediaPlayerControl2, 1);
    viewLayout->addWidget(Image11, 1);
    viewLayout->addWidget(ToolBar2);

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(TreeView3, 1);
    sideLayout->addWidget(new QLabel(QStringLiteral("Album:")));
    sideLayout->addWidget(CMBALBUMS);
    sideLayout->addWidget(CMBTIME2);
    sideLayout->addWidget(ListBox12);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(view);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({800, 300});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    Q_UNUSED(session_);
}

void MediaTab::showAlbumPicture(bool albumPlaying) {
    Image11->setVisible(albumPlaying);
    MediaPlayerControl2->setVisible(!albumPlaying);
}

void MediaTab::updatePosition() {
    // The player moves the slider once it plays.
}

} // namespace lumetra

namespace lumetra {

void MediaTab::fillTransitions() {
    ListBox12->clear();
    ListBox12->addItems(FilterRegistry::instance().filtersIn(QStringLiteral("Transition")));
    ListBox12->setCurrentRow(0);
}

void MediaTab::fillPlayLists(const QList<AlbumNode>& lists) {
    TreeView3->clear();
    for (const AlbumNode& list : lists) {
        const int kind = list.record.kind();
        auto* top = new QTreeWidgetItem(TreeView3);
        top->setText(0, AlbumStore::playListLabel(list.record, true));
        top->setData(0, Qt::UserRole, list.record.id);
        top->setData(0, Qt::UserRole + 1, kind);
        top->setData(0, Qt::UserRole + 2, list.record.name);
        top->setData(0, Qt::UserRole + 3, list.record.path);
        top->setIcon(0, stockIcon(kind == 2 ? StockIcon::Music : StockIcon::Video));
        for (const AlbumNode& file : list.children) {
            auto* item = new QTreeWidgetItem(top);
            item->setText(0, AlbumStore::playListLabel(file.record, false));
            item->setData(0, Qt::UserRole, file.record.id);
            item->setData(0, Qt::UserRole + 1, file.record.kind());
            item->setData(0, Qt::UserRole + 2, file.record.path);
            item->setData(0, Qt::UserRole + 3, file.record.linkName);
            item->setIcon(0, stockIcon(file.record.kind() == 2 ? StockIcon::Music : StockIcon::Video));
        }
    }
    TreeView3->expandAll();
}

} // namespace lumetra
