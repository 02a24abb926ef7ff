#include "app/StockIcons.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace lumetra {

namespace {

// A film frame with a play mark, for styles that have no video icon of their own.
QIcon drawnVideoIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(QColor(90, 140, 220));
    painter.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({QPointF(6, 5), QPointF(11, 8), QPointF(6, 11)}));
    return QIcon(pixmap);
}

} // namespace

QIcon stockIcon(StockIcon which) {
    QStyle* style = QApplication::style();
    switch (which) {
    case StockIcon::Picture:
        return QIcon::fromTheme(QStringLiteral("image-x-generic"), style->standardIcon(QStyle::SP_FileIcon));
    case StockIcon::Video:
        return QIcon::fromTheme(QStringLiteral("video-x-generic"), drawnVideoIcon());
    case StockIcon::Music:
        return QIcon::fromTheme(QStringLiteral("audio-x-generic"),
                                style->standardIcon(QStyle::SP_MediaVolume));
    }
    return {};
}

QPixmap lampPixmap(bool on) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 30, 30), 1));
    painter.setBrush(on ? QColor(60, 220, 90) : QColor(90, 90, 90));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return pixmap;
}

void setColourSwatch(QToolButton* button, const QColor& colour) {
    QPixmap swatch(32, 16);
    swatch.fill(colour);
    button->setIcon(swatch);
    button->setIconSize(swatch.size());
}

} // namespace lumetra
