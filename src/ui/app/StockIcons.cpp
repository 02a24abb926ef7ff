#include "app/StockIcons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include <array>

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

// The symbols are looked up and rendered once per run: a theme lookup reads and decodes an icon file,
// and the trees ask for a symbol per row. They live as long as the application object.
class StockIconCache : public QObject {
public:
    using QObject::QObject;
    std::array<QIcon, 3> icons;
};

QIcon lookUp(StockIcon which) {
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

} // namespace

QIcon stockIcon(StockIcon which) {
    static QPointer<StockIconCache> cache;
    if (!cache) {
        cache = new StockIconCache(QCoreApplication::instance());
    }
    QIcon& icon = cache->icons.at(static_cast<size_t>(which));
    if (icon.isNull()) {
        // Fixed renderings: a theme icon would otherwise be read again at every new size it is drawn at.
        const QIcon found = lookUp(which);
        for (const int side : {16, 32}) {
            icon.addPixmap(found.pixmap(side, side));
        }
    }
    return icon;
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
