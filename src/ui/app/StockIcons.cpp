#include "app/StockIcons.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace lumetra {

QIcon stockIcon(StockIcon which) {
    QStyle* style = QApplication::style();
    switch (which) {
    case StockIcon::Picture:
        return QIcon::fromTheme(QStringLiteral("image-x-generic"), style->standardIcon(QStyle::SP_FileIcon));
    case StockIcon::Video:
        return QIcon::fromTheme(QStringLiteral("video-x-generic"), style->standardIcon(QStyle::SP_MediaPlay));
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
