#include "media/MediaTab.h"

#include "app/Named.h"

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
