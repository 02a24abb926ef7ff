#include "organizer/EntryPictures.h"

#include "app/StockIcons.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace lumetra {

PictureTreeItem::~PictureTreeItem() {
    if (waitsOn_) {
        waitsOn_->treeItemGone(this);
    }
}

PictureListItem::~PictureListItem() {
    if (waitsOn_) {
        waitsOn_->listItemGone(this);
    }
}

namespace {

// Pictures are put into their rows in batches, so that a view repaints a few times a second rather than
// once per picture, and a batch stops after a few milliseconds to let input and painting through.
constexpr int kBatchDelayMs = 30;
constexpr qint64 kBatchBudgetNs = 6'000'000;
// Paths are handed to the loader in slices, for the same reason.
constexpr qsizetype kRequestSlice = 1000;

} // namespace

EntryPictures::EntryPictures(const QString& cacheRoot, QObject* parent)
    : QObject(parent)
    , loader_(new ThumbnailLoader(cacheRoot, this)) {
    connect(loader_, &ThumbnailLoader::thumbnailReady, this,
            [this](const QString& path, const QImage& image) {
                arrivals_.push_back({path, image, true});
                scheduleArrivals(kBatchDelayMs);
            });
    connect(loader_, &ThumbnailLoader::thumbnailFailed, this, [this](const QString& path) {
        arrivals_.push_back({path, QImage(), false});
        scheduleArrivals(kBatchDelayMs);
    });
    batchTimer_.setSingleShot(true);
    connect(&batchTimer_, &QTimer::timeout, this, &EntryPictures::applyArrivals);
    QPixmap placeholder(kStripSide, kStripSide);
    placeholder.fill(Qt::transparent);
    {
        QPainter painter(&placeholder);
        const QPixmap symbol = stockIcon(StockIcon::Picture).pixmap(32, 32);
        painter.drawPixmap((kStripSide - symbol.width()) / 2, (kStripSide - symbol.height()) / 2, symbol);
    }
    placeholder_ = QIcon(placeholder);
}

EntryPictures::~EntryPictures() {
    // Rows that outlive this object must not report back to it.
    for (const QList<PictureTreeItem*>& rows : std::as_const(treeRows_)) {
        for (PictureTreeItem* item : rows) {
            item->waitsOn_ = nullptr;
        }
    }
    for (const QList<PictureListItem*>& rows : std::as_const(stripRows_)) {
        for (PictureListItem* item : rows) {
            item->waitsOn_ = nullptr;
        }
    }
    delete loader_; // waits for the files being read; nothing arrives afterwards
}

QPixmap EntryPictures::letterboxed(const QImage& picture, int side) {
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (!picture.isNull()) {
        const QImage fitted = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&square);
        painter.drawImage((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted);
    }
    return QPixmap::fromImage(square);
}

void EntryPictures::showInTree(QTreeWidget& tree, PictureTreeItem* item, const QString& path) {
    if (const auto known = treeIcons_.constFind(path); known != treeIcons_.constEnd()) {
        item->setIcon(0, *known);
        return;
    }
    if (unreadable_.contains(path)) {
        return; // the placeholder stays
    }
    item->waitsOn_ = this;
    item->picture_ = path;
    treeRows_[path].append(item);
    wait(tree, path);
}

void EntryPictures::showInStrip(QListWidget& list, PictureListItem* item, const QString& path) {
    if (unreadable_.contains(path)) {
        item->setIcon(QIcon());
        return;
    }
    item->setIcon(placeholder_);
    item->waitsOn_ = this;
    item->picture_ = path;
    stripRows_[path].append(item);
    wait(list, path);
}

void EntryPictures::wait(QAbstractItemView& view, const QString& path) {
    ++waitingRows_;
    watch(view);
    if (!requested_.contains(path)) {
        pending_[&view].append(path);
    }
}

void EntryPictures::watch(QAbstractItemView& view) {
    if (watched_.contains(&view)) {
        return;
    }
    watched_.insert(&view);
    view.installEventFilter(this);
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!prioritizeQueued_) {
            prioritizeQueued_ = true;
            QTimer::singleShot(0, this, &EntryPictures::prioritizeVisible);
        }
    });
    connect(&view, &QObject::destroyed, this, [this, key = &view] {
        watched_.remove(key);
        pending_.remove(key);
        slicing_.remove(key);
    });
}

void EntryPictures::flush(QAbstractItemView& view) {
    watch(view);
    if (view.isVisible()) {
        // After the view has laid out its rows, so that the rows on screen are known.
        QTimer::singleShot(0, this, [this, guard = QPointer<QAbstractItemView>(&view)] {
            if (guard) {
                requestPending(guard);
            }
        });
    }
}

bool EntryPictures::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* view = static_cast<QAbstractItemView*>(watched);
        if (pending_.contains(view)) {
            QTimer::singleShot(0, this, [this, guard = QPointer<QAbstractItemView>(view)] {
                if (guard) {
                    requestPending(guard);
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void EntryPictures::requestPending(QAbstractItemView* view) {
    if (!view->isVisible()) {
        return; // asked for when it is shown
    }
    const auto found = pending_.find(view);
    if (found == pending_.end()) {
        return;
    }
    const bool firstSlice = !slicing_.contains(view);
    if (firstSlice) {
        prioritizeVisible(); // the rows on screen before the rest
    }
    QStringList& pending = found.value();
    QStringList paths;
    const qsizetype slice = std::min(kRequestSlice, pending.size());
    for (qsizetype i = 0; i < slice; ++i) {
        const QString& path = pending.at(i);
        // Only what a row still waits for, once.
        if (!requested_.contains(path) && (treeRows_.contains(path) || stripRows_.contains(path))) {
            requested_.insert(path);
            paths.append(path);
        }
    }
    if (!paths.isEmpty()) {
        loader_->request(paths);
    }
    if (slice == pending.size()) {
        pending_.erase(found);
        slicing_.remove(view);
        return;
    }
    pending = pending.sliced(slice);
    slicing_.insert(view);
    QTimer::singleShot(0, this, [this, guard = QPointer<QAbstractItemView>(view)] {
        if (guard) {
            requestPending(guard);
        }
    });
}

void EntryPictures::prioritizeVisible() {
    prioritizeQueued_ = false;
    QStringList visible;
    for (QAbstractItemView* view : std::as_const(watched_)) {
        if (view->isVisible()) {
            visible += visibleWaiting(view);
        }
    }
    if (visible.isEmpty()) {
        return;
    }
    for (const QString& path : std::as_const(visible)) {
        requested_.insert(path); // the loader takes any it was not asked for yet
    }
    loader_->prioritize(visible);
}

QStringList EntryPictures::visibleWaiting(QAbstractItemView* view) const {
    QStringList paths;
    const QRect area = view->viewport()->rect();
    if (auto* tree = qobject_cast<QTreeWidget*>(view)) {
        for (QTreeWidgetItem* item = tree->itemAt(area.topLeft() + QPoint(1, 1));
             item && tree->visualItemRect(item).top() <= area.bottom(); item = tree->itemBelow(item)) {
            if (const auto* row = dynamic_cast<const PictureTreeItem*>(item); row && row->waitsOn_) {
                paths.append(row->picture_);
            }
        }
    } else if (auto* list = qobject_cast<QListWidget*>(view)) {
        const QModelIndex first = list->indexAt(area.topLeft() + QPoint(1, 1));
        for (int row = first.isValid() ? first.row() : list->count(); row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (list->visualItemRect(item).top() > area.bottom()) {
                break;
            }
            if (const auto* entry = dynamic_cast<const PictureListItem*>(item); entry && entry->waitsOn_) {
                paths.append(entry->picture_);
            }
        }
    }
    return paths;
}

void EntryPictures::scheduleArrivals(int delayMs) {
    if (!batchTimer_.isActive()) {
        batchTimer_.start(delayMs);
    }
}

void EntryPictures::applyArrivals() {
    QElapsedTimer clock;
    clock.start();
    while (!arrivals_.empty() && clock.nsecsElapsed() < kBatchBudgetNs) {
        const Arrival next = std::move(arrivals_.front());
        arrivals_.pop_front();
        if (next.readable) {
            arrived(next.path, next.thumbnail);
        } else {
            failed(next.path);
        }
    }
    if (!arrivals_.empty()) {
        scheduleArrivals(0);
    }
}

void EntryPictures::arrived(const QString& path, const QImage& thumbnail) {
    requested_.remove(path);
    const QIcon small(letterboxed(thumbnail, kTreeSide));
    treeIcons_.insert(path, small);
    for (PictureTreeItem* item : treeRows_.take(path)) {
        item->waitsOn_ = nullptr;
        item->setIcon(0, small);
        rowDone();
    }
    const QList<PictureListItem*> strip = stripRows_.take(path);
    if (!strip.isEmpty()) {
        const QIcon large(letterboxed(thumbnail, kStripSide));
        for (PictureListItem* item : strip) {
            item->waitsOn_ = nullptr;
            item->setIcon(large);
            rowDone();
        }
    }
}

void EntryPictures::failed(const QString& path) {
    requested_.remove(path);
    unreadable_.insert(path);
    for (PictureTreeItem* item : treeRows_.take(path)) {
        item->waitsOn_ = nullptr; // keeps the symbol of its kind
        rowDone();
    }
    for (PictureListItem* item : stripRows_.take(path)) {
        item->waitsOn_ = nullptr;
        item->setIcon(QIcon());
        rowDone();
    }
}

void EntryPictures::treeItemGone(PictureTreeItem* item) {
    const auto rows = treeRows_.find(item->picture_);
    if (rows != treeRows_.end() && rows->removeOne(item)) {
        if (rows->isEmpty()) {
            treeRows_.erase(rows);
        }
        rowDone();
    }
}

void EntryPictures::listItemGone(PictureListItem* item) {
    const auto rows = stripRows_.find(item->picture_);
    if (rows != stripRows_.end() && rows->removeOne(item)) {
        if (rows->isEmpty()) {
            stripRows_.erase(rows);
        }
        rowDone();
    }
}

void EntryPictures::rowDone() {
    if (--waitingRows_ == 0) {
        Q_EMIT settled();
    }
}

} // namespace lumetra
