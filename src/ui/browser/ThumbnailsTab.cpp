#include "browser/ThumbnailsTab.h"

#include "app/Helpers.h"
#include "app/Named.h"
#include "app/Session.h"
#include "app/StockIcons.h"
#include "organizer/AlbumStore.h"
#include "slideshow/SlideShowStore.h"
#include "store/FilterExpression.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace lumetra {

ThumbnailsTab::ThumbnailsTab(Session& session, AlbumStore& albums, SlideShowStore& shows,
                             const QString& cacheRoot, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , albums_(albums)
    , shows_(shows) {
    setObjectName(QStringLiteral("TabThumbs"));
    ToolBar4 = named<QToolBar>("ToolBar4");
    CMBFILTER = named<QComboBox>("CMBFILTER");
    CMBFILTER->setToolTip(QStringLiteral("Select Filter to display Photos"));
    CMBFAVORITES = named<QComboBox>("CMBFAVORITES");
    CMBFAVORITES->setToolTip(QStringLiteral("Select Photo Album to display as Thumbnails"));
    CMBSLSTHM = named<QComboBox>("CMBSLSTHM");
    CMBSLSTHM->setToolTip(QStringLiteral("Select Slide Show to display as Thumbnails"));
    for (QComboBox* box : {CMBFILTER, CMBFAVORITES, CMBSLSTHM}) {
        box->setMinimumWidth(220);
    }
    ToolBar4->addWidget(CMBFILTER);
    ToolBar4->addSeparator();
    ToolBar4->addWidget(new QLabel(QStringLiteral(" Album: ")));
    ToolBar4->addWidget(CMBFAVORITES);
    ToolBar4->addSeparator();
    ToolBar4->addWidget(new QLabel(QStringLiteral(" Slide Show: ")));
    ToolBar4->addWidget(CMBSLSTHM);

    // The columns follow the width: a grid that wraps.
    ListBox7 = named<QListWidget>("ListBox7");
    ListBox7->setViewMode(QListView::IconMode);
    ListBox7->setResizeMode(QListView::Adjust);
    ListBox7->setMovement(QListView::Static);
    ListBox7->setIconSize(QSize(160, 120));
    ListBox7->setGridSize(QSize(190, 160));
    ListBox7->setUniformItemSizes(true);
    ListBox7->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar4);
    layout->addWidget(ListBox7, 1);

    loader_ = new ThumbnailLoader(cacheRoot, this);
    connect(loader_, &ThumbnailLoader::thumbnailReady, this,
            [this](const QString& path, const QImage& thumbnail) {
                if (QListWidgetItem* item = waiting_.take(path)) {
                    item->setIcon(QPixmap::fromImage(thumbnail));
                }
            });
    connect(loader_, &ThumbnailLoader::thumbnailFailed, this, [this](const QString& path) {
        // A picture that cannot be decoded is left out, without a message.
        if (QListWidgetItem* item = waiting_.take(path)) {
            delete item;
            --session_.TOTLTHMBDSP;
        }
    });
    connect(ListBox7->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ThumbnailsTab::prioritizeVisible);
    connect(ListBox7, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        Q_EMIT openRequested(item->data(PathRole).toString(), item->data(PictureRole).value<QImage>());
    });
    connect(CMBFILTER, &QComboBox::currentIndexChanged, this, &ThumbnailsTab::CMBFILTERChange);
    connect(CMBFAVORITES, &QComboBox::activated, this, &ThumbnailsTab::CMBFAVORITESChange);
    connect(CMBSLSTHM, &QComboBox::activated, this, &ThumbnailsTab::CMBSLSTHMChange);
}

ThumbnailsTab::~ThumbnailsTab() = default;

void ThumbnailsTab::InitFileTypes() {
    session_.fileTypes.InitFileTypes();
    CMBFILTER->clear();
    for (const ThumbnailFilter& filter : thumbnailFilters()) {
        CMBFILTER->addItem(filter.text);
    }
    CMBFILTER->setCurrentIndex(ALL_PICTURES_FILTER);
}

bool ThumbnailsTab::hasThumbnails() const {
    return ListBox7->count() > 0;
}

bool ThumbnailsTab::loading() const {
    return !waiting_.isEmpty();
}

void ThumbnailsTab::clearEntries() {
    loader_->cancelAll();
    waiting_.clear();
    ListBox7->clear();
}

QListWidgetItem* ThumbnailsTab::addEntry(const QString& path, const QString& caption, int height) {
    auto* item = new QListWidgetItem(stockIcon(StockIcon::Picture), caption, ListBox7);
    item->setData(PathRole, path);
    item->setToolTip(path);
    item->setSizeHint(QSize(190, height + 48));
    return item;
}

void ThumbnailsTab::ScanThumbFolder() {
    Session& s = session_;
    s.TOTLTHMBDSP = 1;
    const QDir folder(s.SETFOLDER);
    if (s.SETFOLDER.isEmpty() || !folder.exists()) {
        s.SETFOLDER = s.paths().dataPath(QStringLiteral("Pictures"));
        return;
    }
    const QFileInfoList listing = folder.entryInfoList(QDir::Files, QDir::Name);
    if (listing.isEmpty()) {
        return;
    }
    clearEntries();
    QStringList paths;
    for (const QFileInfo& file : listing) {
        const QString path = file.absoluteFilePath();
        const int dot = InStrRev(file.fileName(), u'.');
        const QString ext = dot > 0 ? file.fileName().mid(dot).trimmed().toUpper() : QString();
        if (!s.fileTypes.IsPictureType(ext)) {
            continue;
        }
        waiting_.insert(path, addEntry(path, file.fileName(), 85));
        paths.append(path);
        ++s.TOTLTHMBDSP;
    }
    loader_->request(paths);
    QTimer::singleShot(0, this, &ThumbnailsTab::prioritizeVisible);
    if (ListBox7->count() > 0) {
        Q_EMIT thumbnailsShown();
    }
    s.CURRENT_THUMBS = s.SETFOLDER;
    Q_EMIT sourceShown(s.CURRENT_THUMBS);
}

void ThumbnailsTab::AddEntryThumb(const QString& path) {
    const int slash = InStrRev(path, FILE_DELIM2);
    waiting_.insert(path, addEntry(path, slash > 0 ? path.mid(slash) : path, 75));
    loader_->request({path});
}

void ThumbnailsTab::AddThumbNailBitmap(const QImage& picture, const QString& name) {
    QListWidgetItem* item = addEntry(name, name, 85);
    if (picture.height() > 0) {
        item->setIcon(
            QPixmap::fromImage(picture.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        item->setData(PictureRole, picture);
    }
    ++session_.TOTLTHMBDSP;
    Q_EMIT thumbnailsShown();
}

void ThumbnailsTab::prioritizeVisible() {
    // The entries on screen are decoded first.
    QStringList visible;
    const QRect view = ListBox7->viewport()->rect();
    for (int i = 0; i < ListBox7->count(); ++i) {
        QListWidgetItem* item = ListBox7->item(i);
        if (ListBox7->visualItemRect(item).intersects(view) &&
            waiting_.contains(item->data(PathRole).toString())) {
            visible.append(item->data(PathRole).toString());
        }
    }
    if (!visible.isEmpty()) {
        loader_->prioritize(visible);
    }
}

void ThumbnailsTab::CMBFILTERChange() {
    if (session_.SKIP_FLG || CMBFILTER->currentIndex() < 0) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    session_.fileTypes.applyThumbnailFilter(CMBFILTER->currentIndex());
    ScanThumbFolder();
    QApplication::restoreOverrideCursor();
}

void ThumbnailsTab::CMBFAVORITESChange() {
    if (session_.SKIP_FLG || CMBFAVORITES->count() == 0 || CMBFAVORITES->currentIndex() < 0) {
        return;
    }
    session_.CURRENT_THUMBS = CMBFAVORITES->currentText();
    Table& table = albums_.table();
    table.setOrdering(QStringLiteral("RecordType;LinkName"));
    table.setFilter(QStringLiteral("[RecordType] = 'DA' AND [LinkName] = ") +
                    quotedFilterValue(session_.CURRENT_THUMBS));
    clearEntries();
    QStringList paths;
    for (table.first(); !table.eof(); table.next()) {
        paths.append(table.value(QStringLiteral("Path")).toString());
    }
    for (const QString& path : paths) {
        AddEntryThumb(path);
    }
    Q_EMIT sourceShown(session_.CURRENT_THUMBS);
}

void ThumbnailsTab::CMBSLSTHMChange() {
    if (session_.SKIP_FLG || CMBSLSTHM->count() == 0 || CMBSLSTHM->currentIndex() < 0) {
        return;
    }
    session_.CURRENT_THUMBS = CMBSLSTHM->currentText();
    Table& table = shows_.pictures();
    const QString ordering = table.ordering();
    table.setOrdering(QStringLiteral("Name"));
    table.setFilter(QStringLiteral("[Name] = ") + quotedFilterValue(session_.CURRENT_THUMBS));
    clearEntries();
    QStringList paths;
    for (table.first(); !table.eof(); table.next()) {
        paths.append(table.value(QStringLiteral("Path")).toString());
    }
    table.setFilter(QString());
    table.setOrdering(ordering);
    for (const QString& path : paths) {
        AddEntryThumb(path);
    }
    Q_EMIT sourceShown(session_.CURRENT_THUMBS);
}

} // namespace lumetra
