#include "filetypes/FileTypes.h"

namespace lumetra {

namespace {

const QStringList kPictureExtensions = {QStringLiteral("JPG"), QStringLiteral("JPE"), QStringLiteral("JPEG"),
                                        QStringLiteral("JP2"), QStringLiteral("J2K"), QStringLiteral("TIFF"),
                                        QStringLiteral("TIF"), QStringLiteral("BMP"), QStringLiteral("ICO"),
                                        QStringLiteral("TGA"), QStringLiteral("PSD"), QStringLiteral("PNG"),
                                        QStringLiteral("GIF"), QStringLiteral("WMF"), QStringLiteral("HDP"),
                                        QStringLiteral("JXR"), QStringLiteral("WDP"), QStringLiteral("ICNS")};

const QStringList kMediaExtensions = {QStringLiteral("WAV"), QStringLiteral("WMA"), QStringLiteral("MP3"),
                                      QStringLiteral("AVI"), QStringLiteral("WMV"), QStringLiteral("MP4"),
                                      QStringLiteral("MOV"), QStringLiteral("M4V"), QStringLiteral("MPG"),
                                      QStringLiteral("FLV")};

} // namespace

QString GetUpperExt(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < slash) {
        return {};
    }
    QString ext = path.mid(dot + 1);
    for (QChar& ch : ext) {
        if (ch >= u'a' && ch <= u'z') {
            ch = QChar(ch.unicode() - u'a' + u'A');
        }
    }
    return ext;
}

const QList<ThumbnailFilter>& thumbnailFilters() {
    static const QList<ThumbnailFilter> filters = {
        {QStringLiteral("JPEG and JPEG2000 (JPG, JP2 and J2K)"),
         {QStringLiteral("JPG"), QStringLiteral("JPE"), QStringLiteral("JPEG"), QStringLiteral("JP2"),
          QStringLiteral("J2K")}},
        {QStringLiteral("TIFF Formats"), {QStringLiteral("TIFF"), QStringLiteral("TIF")}},
        {QStringLiteral("BMP Formats"), {QStringLiteral("BMP")}},
        {QStringLiteral("Icons and Cursors"), {QStringLiteral("ICO"), QStringLiteral("ICNS")}},
        {QStringLiteral("Portable Network Graphics Format"), {QStringLiteral("PNG")}},
        {QStringLiteral("PhotoShop Format (PSD) and TGA"), {QStringLiteral("TGA"), QStringLiteral("PSD")}},
        {QStringLiteral("Microsoft Media Format (WMF)"), {QStringLiteral("WMF")}},
        {QStringLiteral("Graphic Interchange Format (GIF)"), {QStringLiteral("GIF")}},
        {QStringLiteral("All Picture Files"), kPictureExtensions},
    };
    return filters;
}

void FileTypes::InitFileTypes() {
    EXT_PICT_ARR.fill(QString());
    EXT_MULT_ARR.fill(QString());
    for (int i = 0; i < kPictureExtensions.size(); ++i) {
        EXT_PICT_ARR[i] = kPictureExtensions[i];
    }
    for (int i = 0; i < kMediaExtensions.size(); ++i) {
        EXT_MULT_ARR[i] = kMediaExtensions[i];
    }
    LASTPICTRE = static_cast<int>(kPictureExtensions.size()) - 1;
    LASTMEDIA = static_cast<int>(kMediaExtensions.size()) - 1;
}

void FileTypes::LoadPictureTypes() {
    FILETYPE_ARR.fill(QString());
    for (int i = 0; i <= LASTPICTRE && i < FILETYPE_ARR_SIZE; ++i) {
        FILETYPE_ARR[i] = EXT_PICT_ARR[i];
    }
}

void FileTypes::applyThumbnailFilter(int index) {
    if (index == ALL_PICTURES_FILTER) {
        LoadPictureTypes();
        return;
    }
    FILETYPE_ARR.fill(QString());
    const QList<ThumbnailFilter>& filters = thumbnailFilters();
    if (index < 0 || index >= filters.size()) {
        return;
    }
    const QStringList& types = filters[index].types;
    for (int i = 0; i < types.size() && i < FILETYPE_ARR_SIZE; ++i) {
        FILETYPE_ARR[i] = types[i];
    }
}

bool FileTypes::IsPictureType(const QString& ext) const {
    if (ext.isEmpty()) {
        return false;
    }
    for (const QString& type : FILETYPE_ARR) {
        if (!type.isEmpty() && type == ext) {
            return true;
        }
    }
    return false;
}

bool FileTypes::isMediaType(const QString& ext) const {
    if (ext.isEmpty()) {
        return false;
    }
    for (int i = 0; i <= LASTMEDIA; ++i) {
        if (EXT_MULT_ARR[i] == ext) {
            return true;
        }
    }
    return false;
}

} // namespace lumetra
