#pragma once

#include <QObject>
#include <QSize>

class QListView;

namespace lumetra {

// Keeps a wrapping icon list at a given number of columns: the cells share the width the list lays
// out in (a vertical scroll bar's room kept aside, so its coming and going moves nothing), pictures
// shrink when a cell is narrower than they are, and every cell is tall enough for the picture and two
// lines of caption in the list's font.
class ThumbnailGrid : public QObject {
    Q_OBJECT
public:
    ThumbnailGrid(QListView* list, QSize largestPicture, QObject* parent = nullptr);

    void setColumns(int columns);
    int columns() const { return columns_; }
    // The size of one cell as last fitted.
    QSize cellSize() const { return cell_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QListView* list_;
    QSize largestPicture_;
    int columns_ = 6;
    QSize cell_;
};

} // namespace lumetra
