#include "filetypes/DialogFilters.h"

namespace lumetra {

const QString PICTURE_DIALOG_FILTER = QStringLiteral(
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmf | "
    "*.wmf;|All Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf");
const QString MUSIC_DIALOG_FILTER =
    QStringLiteral("MP3 | *.mp3;|WMA | *.wma;|WMV | *.wmv;|MPG | *.mpg;|WAV | "
                   "*.wav;|All Audio Files | *.wma;*.mid;*.rmi;*.wav;*.mp3");
const QString VIDEO_DIALOG_FILTER =
    QStringLiteral("MP4 | *.mp4;|WMV | *.wmv;|MPG | *.mpg;|AVI | *.avi;|FLV | "
                   "*.flv;|All Video Files | *.avi;*.wmv;*.mpg;*.mp4;*.flv");

DialogFilterChoice openDialogFilterFor(MainTab tab, const QString& currType,
                                       const DialogFilterIndexes& indexes) {
    switch (tab) {
    case MainTab::Edit:
    case MainTab::ThumbNails:
    case MainTab::Batch:
        return {PICTURE_DIALOG_FILTER, indexes.HLDFILTER_INDEX};
    case MainTab::SlideShow:
        return {PICTURE_DIALOG_FILTER + QStringLiteral(";|") + MUSIC_DIALOG_FILTER, std::nullopt};
    case MainTab::Organize: {
        const QString kind = currType.trimmed();
        if (kind == QLatin1String("A") || currType == QLatin1String("DA")) {
            return {PICTURE_DIALOG_FILTER, indexes.HLDFILTER_INDEX3};
        }
        if (kind == QLatin1String("V") || currType == QLatin1String("DV")) {
            return {VIDEO_DIALOG_FILTER, indexes.HLDFILTER_INDEX4};
        }
        if (kind == QLatin1String("M") || currType == QLatin1String("DM")) {
            return {MUSIC_DIALOG_FILTER, indexes.HLDFILTER_INDEX4};
        }
        return {};
    }
    case MainTab::MultiMedia:
        return {MUSIC_DIALOG_FILTER + QStringLiteral(";|") + VIDEO_DIALOG_FILTER, indexes.HLDFILTER_INDEX4};
    case MainTab::CloudEMail:
        return {};
    }
    return {};
}

QStringList toQtNameFilters(const QString& filterText) {
    const QStringList parts = filterText.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& raw : parts[i + 1].split(u';')) {
            const QString pattern = raw.trimmed();
            if (pattern.isEmpty()) {
                continue;
            }
            for (const QString& variant : {pattern.toLower(), pattern.toUpper()}) {
                if (!patterns.contains(variant)) {
                    patterns.append(variant);
                }
            }
        }
        filters.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

int qtFilterIndex(int oneBasedIndex, int filterCount) {
    return oneBasedIndex >= 1 && oneBasedIndex <= filterCount ? oneBasedIndex - 1 : 0;
}

} // namespace lumetra
