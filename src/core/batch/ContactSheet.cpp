#include "batch/ContactSheet.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumetra::ContactSheet {

namespace {

constexpr int Margin = 10; // left of each picture, and kept free at the right and bottom edges
constexpr int Top = 10;    // above the first row
constexpr int RowGap = 20; // below each row
constexpr int MaxWidth = Size.width() - 2 * Margin;
constexpr int MaxHeight = Size.height() - Top - Margin;

} // namespace

QSize drawnSize(QSize picture) {
    const double w = picture.width();
    const double h = picture.height();
    double scale = 1.0;
    if (w >= 301) {
        scale = 0.25;
    } else if (w < 150) {
        scale = 4.0;
    }
    QSize size(static_cast<int>(std::lround(w * scale)), static_cast<int>(std::lround(h * scale)));
    if (size.width() > MaxWidth || size.height() > MaxHeight) {
        size = size.scaled(MaxWidth, MaxHeight, Qt::KeepAspectRatio);
    }
    return size.expandedTo(QSize(1, 1));
}

QList<QRect> layOut(const QList<QSize>& pictures) {
    QList<QRect> places;
    int x = 0;
    int y = Top;
    int rowHeight = 0;
    int inRow = 0;
    for (const QSize& picture : pictures) {
        const QSize size = drawnSize(picture);
        if (inRow > 0 && x + Margin + size.width() > Size.width() - Margin) {
            y += rowHeight + RowGap;
            x = 0;
            rowHeight = 0;
            inRow = 0;
        }
        if (picture.isEmpty() || y + size.height() > Size.height() - Margin) {
            places.append(QRect());
            continue;
        }
        places.append(QRect(QPoint(x + Margin, y), size));
        x += Margin + size.width();
        rowHeight = std::max(rowHeight, size.height());
        ++inRow;
    }
    return places;
}

QImage draw(const QList<QImage>& pictures, const QList<QRect>& places) {
    QImage sheet(Size, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor::fromRgba(Background));
    QPainter painter(&sheet);
    for (int i = 0; i < pictures.size() && i < places.size(); ++i) {
        if (!pictures[i].isNull() && !places[i].isEmpty()) {
            painter.drawImage(places[i], pictures[i]);
        }
    }
    return sheet;
}

} // namespace lumetra::ContactSheet
