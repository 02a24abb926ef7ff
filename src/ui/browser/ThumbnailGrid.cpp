#include "browser/ThumbnailGrid.h"

#include <QEvent>
#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace lumetra {

namespace {

// Room around an entry inside its cell, so that neighbours' selection frames do not touch.
constexpr int kCellGap = 4;
// The item frame and the gap between picture and caption, above and below.
constexpr int kEntryPadding = 10;

// Every entry is as large as its cell less the gap: one size for all, known without measuring text.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(const ThumbnailGrid& grid, QObject* parent)
        : QStyledItemDelegate(parent)
        , grid_(grid) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const QSize cell = grid_.cellSize();
        return {std::max(1, cell.width() - kCellGap), std::max(1, cell.height() - kCellGap)};
    }

private:
    const ThumbnailGrid& grid_;
};

} // namespace

ThumbnailGrid::ThumbnailGrid(QListView* list, QSize largestPicture, QObject* parent)
    : QObject(parent)
    , list_(list)
    , largestPicture_(largestPicture) {
    list_->setItemDelegate(new CellDelegate(*this, list_));
    list_->installEventFilter(this);
    fit();
}

void ThumbnailGrid::setColumns(int columns) {
    columns = std::max(1, columns);
    if (columns != columns_) {
        columns_ = columns;
        fit();
    }
}

bool ThumbnailGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                             event->type() == QEvent::StyleChange)) {
        fit();
    }
    return QObject::eventFilter(watched, event);
}

void ThumbnailGrid::fit() {
    // The list wraps at its contents' width less a scroll bar it may need (the view keeps that room
    // aside itself when the bar shows as needed), and wraps a cell that would end on its last pixel
    // column: hence the one taken off.
    int width = list_->contentsRect().width() - 1;
    if (list_->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        width -= list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_->verticalScrollBar());
    }
    const int cellWidth = std::max(1, width / columns_);
    // The picture keeps its shape and never grows past the size the thumbnails are made at.
    const int pictureWidth = std::clamp(cellWidth - kCellGap - kEntryPadding, 1, largestPicture_.width());
    const int pictureHeight = std::max(1, pictureWidth * largestPicture_.height() / largestPicture_.width());
    const int captionHeight = 2 * list_->fontMetrics().lineSpacing();
    const QSize cell(cellWidth, pictureHeight + captionHeight + kEntryPadding + kCellGap);
    if (cell == cell_ && list_->iconSize() == QSize(pictureWidth, pictureHeight)) {
        return;
    }
    cell_ = cell;
    list_->setIconSize({pictureWidth, pictureHeight});
    list_->setGridSize(cell_);
}

} // namespace lumetra
