#include "browser/ThumbnailsTab.h"

#include "browser/FolderListing.h"
#include "browser/ThumbnailGrid.h"

#include "app/Helpers.h"
#include "app/Named.h"
#include "app/Session.h"
#include "organizer/AlbumStore.h"
#include "slideshow/SlideShowStore.h"
#include "store/FilterExpression.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lumetra {

namespace {

const QSize kIconSize(160, 120);
// The UI thread spends at most this long at a time adding entries or putting pictures in place.
constexpr qint64 kSliceMs = 8;
constexpr qsizetype kEntriesPerBatch = 200;
// Pictures that arrive within one tick are put in place together.
constexpr int kArrivalTickMs = 20;

// An empty frame where the picture will be, so that entries waiting for one look alike.
QIcon placeholderIcon() {
    QPixmap pixmap(kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(170, 170, 170), 1, Qt::DashLine));
    painter.setBrush(QColor(235, 235, 235));
    painter.drawRoundedRect(QRectF(20.5, 10.5, 119, 99), 4, 4);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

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

    // A grid that wraps, as many columns as the window's width asks for (setColumns). Every entry
    // takes one grid cell, so the view lays out by count alone and a picture arriving changes no
    // geometry.
    ListBox7 = named<QListWidget>("ListBox7");
    ListBox7->setViewMode(QListView::IconMode);
    ListBox7->setResizeMode(QListView::Adjust);
    ListBox7->setMovement(QListView::Static);
    ListBox7->setUniformItemSizes(true);
    ListBox7->setWordWrap(true);
    grid_ = new ThumbnailGrid(ListBox7, kIconSize, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar4);
    layout->addWidget(ListBox7, 1);

    placeholder_ = placeholderIcon();
    lister_.setMaxThreadCount(1);
    fillTimer_.setSingleShot(true);
    fillTimer_.setInterval(0);
    connect(&fillTimer_, &QTimer::timeout, this, &ThumbnailsTab::addPendingEntries);
    // Pictures are put in place per tick rather than per arrival: one repaint for many.
    arrivalTimer_.setSingleShot(true);
    arrivalTimer_.setInterval(kArrivalTickMs);
    connect(&arrivalTimer_, &QTimer::timeout, this, &ThumbnailsTab::applyArrivedThumbnails);
    prioritizeTimer_.setSingleShot(true);
    prioritizeTimer_.setInterval(kArrivalTickMs);
    connect(&prioritizeTimer_, &QTimer::timeout, this, &ThumbnailsTab::prioritizeVisible);

    loader_ = new ThumbnailLoader(cacheRoot, this);
    loader_->setDeliverySize(kIconSize);
    connect(loader_, &ThumbnailLoader::thumbnailReady, this, &ThumbnailsTab::thumbnailArrived);
    connect(loader_, &ThumbnailLoader::thumbnailFailed, this, &ThumbnailsTab::thumbnailFailed);
    connect(ListBox7->verticalScrollBar(), &QScrollBar::valueChanged, &prioritizeTimer_,
            qOverload<>(&QTimer::start));
    connect(ListBox7, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        Q_EMIT openRequested(item->data(PathRole).toString(), item->data(PictureRole).value<QImage>());
    });
    connect(CMBFILTER, &QComboBox::currentIndexChanged, this, &ThumbnailsTab::CMBFILTERChange);
    connect(CMBFAVORITES, &QComboBox::activated, this, &ThumbnailsTab::CMBFAVORITESChange);
    connect(CMBSLSTHM, &QComboBox::activated, this, &ThumbnailsTab::CMBSLSTHMChange);
}

ThumbnailsTab::~ThumbnailsTab() {
    // A listing still running posts its result to this object: let it finish first.
    ++listingGeneration_;
    lister_.waitForDone();
}

void ThumbnailsTab::InitFileTypes() {
    session_.fileTypes.InitFileTypes();
    CMBFILTER->clear();
    for (const ThumbnailFilter& filter : thumbnailFilters()) {
        CMBFILTER->addItem(filter.text);
    }
    CMBFILTER->setCurrentIndex(ALL_PICTURES_FILTER);
}

void ThumbnailsTab::setColumns(int columns) {
    grid_->setColumns(columns);
}

int ThumbnailsTab::columns() const {
    return grid_->columns();
}

bool ThumbnailsTab::hasThumbnails() const {
    return ListBox7->count() > 0;
}

bool ThumbnailsTab::loading() const {
    return listing_ || !pending_.done() || !waiting_.isEmpty() || !arrived_.empty() || !failed_.isEmpty();
}

void ThumbnailsTab::updateBusyCursor() {
    if (listing_ || !pending_.done()) {
        ListBox7->viewport()->setCursor(Qt::BusyCursor);
    } else {
        ListBox7->viewport()->unsetCursor();
    }
}

void ThumbnailsTab::cancelListing() {
    ++listingGeneration_;
    listing_ = false;
}

void ThumbnailsTab::clearEntries() {
    loader_->cancelAll();
    waiting_.clear();
    arrived_.clear();
    failed_.clear();
    pending_ = {};
    fillTimer_.stop();
    ListBox7->clear();
    updateBusyCursor();
}

QListWidgetItem* ThumbnailsTab::makeEntry(const QString& path, const QString& caption) const {
    auto* item = new QListWidgetItem(placeholder_, caption);
    item->setData(PathRole, path);
    item->setToolTip(path);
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
    const unsigned generation = ++listingGeneration_;
    listing_ = true;
    updateBusyCursor();
    // The types are copied: the listing runs on another thread.
    lister_.start([this, generation, path = s.SETFOLDER, types = s.fileTypes] {
        FolderListing listing = listPictureFiles(path, types);
        QMetaObject::invokeMethod(
            this,
            [this, generation, path, listing = std::move(listing)] { listed(generation, path, listing); },
            Qt::QueuedConnection);
    });
}

void ThumbnailsTab::listed(unsigned generation, const QString& folder, const FolderListing& listing) {
    if (generation != listingGeneration_) {
        return; // a later scan or list choice replaced this one
    }
    listing_ = false;
    if (!listing.anyFile) {
        updateBusyCursor(); // an empty folder leaves the list as it was
        return;
    }
    clearEntries();
    pending_.paths = listing.paths;
    pending_.captions = listing.names;
    pending_.counted = true;
    folderShown_ = true;
    session_.CURRENT_THUMBS = folder;
    Q_EMIT sourceShown(folder);
    addPendingEntries();
}

void ThumbnailsTab::addPendingEntries() {
    // A slice of entries per pass of the event loop; the loader gets their paths in the same order.
    QElapsedTimer clock;
    clock.start();
    const bool wasEmpty = ListBox7->count() == 0;
    QStringList requested;
    while (!pending_.done() && clock.elapsed() < kSliceMs) {
        const qsizetype end = std::min(pending_.paths.size(), pending_.next + kEntriesPerBatch);
        for (qsizetype i = pending_.next; i < end; ++i) {
            const QString& path = pending_.paths[i];
            QListWidgetItem* item = makeEntry(path, pending_.captions[i]);
            ListBox7->addItem(item);
            waiting_.insert(path, item);
            requested.append(path);
        }
        if (pending_.counted) {
            session_.TOTLTHMBDSP += int(end - pending_.next);
        }
        pending_.next = end;
    }
    loader_->request(requested);
    if (pending_.done()) {
        pending_ = {};
    } else {
        fillTimer_.start();
    }
    if (wasEmpty && ListBox7->count() > 0) {
        Q_EMIT thumbnailsShown();
        QTimer::singleShot(0, this, &ThumbnailsTab::prioritizeVisible);
    }
    updateBusyCursor();
}

void ThumbnailsTab::AddEntryThumb(const QString& path) {
    const int slash = InStrRev(path, FILE_DELIM2);
    QListWidgetItem* item = makeEntry(path, slash > 0 ? path.mid(slash) : path);
    ListBox7->addItem(item);
    waiting_.insert(path, item);
    loader_->request({path});
}

void ThumbnailsTab::AddThumbNailBitmap(const QImage& picture, const QString& name) {
    QListWidgetItem* item = makeEntry(name, name);
    if (picture.height() > 0) {
        item->setIcon(
            QPixmap::fromImage(picture.scaled(kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        item->setData(PictureRole, picture);
    }
    ListBox7->addItem(item);
    ++session_.TOTLTHMBDSP;
    Q_EMIT thumbnailsShown();
}

void ThumbnailsTab::thumbnailArrived(const QString& path, const QImage& thumbnail) {
    arrived_.emplace_back(path, thumbnail);
    if (!arrivalTimer_.isActive()) {
        arrivalTimer_.start();
    }
}

void ThumbnailsTab::thumbnailFailed(const QString& path) {
    failed_.append(path);
    if (!arrivalTimer_.isActive()) {
        arrivalTimer_.start();
    }
}

void ThumbnailsTab::applyArrivedThumbnails() {
    QElapsedTimer clock;
    clock.start();
    size_t done = 0;
    // The grid cells have a fixed size: setting a picture repaints its cell and moves nothing.
    while (done < arrived_.size() && clock.elapsed() < kSliceMs) {
        auto& [path, thumbnail] = arrived_[done++];
        const QList<QListWidgetItem*> items = waiting_.values(path);
        waiting_.remove(path);
        if (items.isEmpty()) {
            continue;
        }
        const QIcon icon(QPixmap::fromImage(std::move(thumbnail)));
        for (QListWidgetItem* item : items) {
            item->setIcon(icon);
        }
    }
    arrived_.erase(arrived_.begin(), arrived_.begin() + qsizetype(done));
    if (!failed_.isEmpty() && clock.elapsed() < kSliceMs) {
        removeFailedEntries();
    }
    if (!arrived_.empty() || !failed_.isEmpty()) {
        arrivalTimer_.start(0);
    } else {
        arrivalTimer_.setInterval(kArrivalTickMs);
    }
}

void ThumbnailsTab::removeFailedEntries() {
    // A picture that cannot be decoded is left out, without a message. The rows go in runs, from the
    // end, so that a folder of many broken files costs one pass over the list per tick.
    QSet<QListWidgetItem*> doomed;
    for (const QString& path : std::as_const(failed_)) {
        const QList<QListWidgetItem*> items = waiting_.values(path);
        waiting_.remove(path);
        for (QListWidgetItem* item : items) {
            doomed.insert(item);
        }
    }
    failed_.clear();
    if (doomed.isEmpty()) {
        return;
    }
    if (folderShown_) {
        session_.TOTLTHMBDSP -= int(doomed.size()); // album and show entries are not counted
    }
    QAbstractItemModel* model = ListBox7->model();
    int row = ListBox7->count() - 1;
    while (row >= 0 && !doomed.isEmpty()) {
        if (!doomed.contains(ListBox7->item(row))) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && doomed.contains(ListBox7->item(first - 1))) {
            --first;
        }
        for (int i = first; i <= row; ++i) {
            doomed.remove(ListBox7->item(i));
        }
        model->removeRows(first, row - first + 1);
        row = first - 1;
    }
}

void ThumbnailsTab::prioritizeVisible() {
    // The entries on screen are decoded first. Rows run left to right, top to bottom, so the first
    // visible one is found by halving and the rest follow it.
    const int count = ListBox7->count();
    if (count == 0 || waiting_.isEmpty()) {
        return;
    }
    const QRect view = ListBox7->viewport()->rect();
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (ListBox7->visualItemRect(ListBox7->item(middle)).bottom() < view.top()) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    QStringList visible;
    for (int row = low; row < count; ++row) {
        QListWidgetItem* item = ListBox7->item(row);
        if (ListBox7->visualItemRect(item).top() > view.bottom()) {
            break;
        }
        const QString path = item->data(PathRole).toString();
        if (waiting_.contains(path)) {
            visible.append(path);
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

// The entries of an album or show, added in slices like a folder's.
void ThumbnailsTab::showList(const QStringList& paths) {
    cancelListing();
    clearEntries();
    pending_.paths = paths;
    for (const QString& path : paths) {
        const int slash = InStrRev(path, FILE_DELIM2);
        pending_.captions.append(slash > 0 ? path.mid(slash) : path);
    }
    pending_.counted = false;
    folderShown_ = false;
    addPendingEntries();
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
    QStringList paths;
    for (table.first(); !table.eof(); table.next()) {
        paths.append(table.value(QStringLiteral("Path")).toString());
    }
    showList(paths);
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
    QStringList paths;
    for (table.first(); !table.eof(); table.next()) {
        paths.append(table.value(QStringLiteral("Path")).toString());
    }
    table.setFilter(QString());
    table.setOrdering(ordering);
    showList(paths);
    Q_EMIT sourceShown(session_.CURRENT_THUMBS);
}

} // namespace lumetra
