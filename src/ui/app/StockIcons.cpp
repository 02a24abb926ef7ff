#include "app/StockIcons.h"

#include <QApplication>
#include <QStyle>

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

} // namespace lumetra
