#include "sharing/CloudDownloadNames.h"

#include "app/IoError.h"
#include "files/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace lumetra {

namespace {

bool startsWith(QByteArrayView bytes, QByteArrayView prefix, qsizetype at = 0) {
    return bytes.size() >= at + prefix.size() && bytes.sliced(at, prefix.size()) == prefix;
}

// Characters that would hide in a name or turn its text around on the screen ("gpj.exe").
bool unwanted(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
        return true;
    }
    return c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xfeff || (c >= 0xd800 && c <= 0xdfff);
}

bool trimmedAway(char32_t c) {
    return c == u'.' || QChar::isSpace(c);
}

// Code points, so that a cut never splits a surrogate pair.
using Text = std::u32string;

Text toText(const QString& s) {
    Text text;
    const QList<uint> units = s.toUcs4();
    for (uint c : units) {
        if (!unwanted(c)) {
            text.push_back(c);
        }
    }
    return text;
}

QString fromText(const Text& text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

qsizetype utf8Bytes(const Text& text) {
    qsizetype bytes = 0;
    for (char32_t c : text) {
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

// The last path part, trimmed, without hidden characters and without leading or trailing dots and
// blanks (a leading dot hides the file; "." and ".." are folders).
Text cleaned(const QString& raw) {
    QString s = raw;
    const qsizetype cut = std::max(s.lastIndexOf(u'/'), s.lastIndexOf(u'\\'));
    if (cut >= 0) {
        s = s.mid(cut + 1);
    }
    Text text = toText(s);
    size_t from = 0;
    while (from < text.size() && trimmedAway(text[from])) {
        ++from;
    }
    size_t to = text.size();
    while (to > from && trimmedAway(text[to - 1])) {
        --to;
    }
    return text.substr(from, to - from);
}

// stem + tail, the stem cut (by whole characters) until both bounds hold. When the tail alone does not
// fit, the whole text is cut instead.
Text fitted(Text stem, const Text& tail, int maxBytes, int maxChars) {
    auto fits = [&](const Text& t) {
        return utf8Bytes(t) <= maxBytes && static_cast<qsizetype>(t.size()) <= maxChars;
    };
    if (!fits(tail + Text(1, U'x'))) {
        Text whole = stem + tail;
        while (!whole.empty() && !fits(whole)) {
            whole.pop_back();
        }
        return whole;
    }
    while (!stem.empty() && !fits(stem + tail)) {
        stem.pop_back();
    }
    // A cut may leave blanks or dots before the tail; a name never ends in them on its own part.
    while (!stem.empty() && QChar::isSpace(stem.back())) {
        stem.pop_back();
    }
    return stem + tail;
}

const QStringList& namesOf(PictureFormat format) {
    static const QStringList jpeg{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                  QStringLiteral("jfif")};
    static const QStringList png{QStringLiteral("png")};
    static const QStringList gif{QStringLiteral("gif")};
    static const QStringList bmp{QStringLiteral("bmp"), QStringLiteral("dib")};
    // Camera raw files are TIFF inside and keep their own extension.
    static const QStringList tiff{QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("dng"),
                                  QStringLiteral("nef"), QStringLiteral("cr2"),  QStringLiteral("arw")};
    static const QStringList webp{QStringLiteral("webp")};
    static const QStringList heic{QStringLiteral("heic"), QStringLiteral("heif")};
    static const QStringList none;
    switch (format) {
    case PictureFormat::Jpeg:
        return jpeg;
    case PictureFormat::Png:
        return png;
    case PictureFormat::Gif:
        return gif;
    case PictureFormat::Bmp:
        return bmp;
    case PictureFormat::Tiff:
        return tiff;
    case PictureFormat::WebP:
        return webp;
    case PictureFormat::Heic:
        return heic;
    case PictureFormat::Unknown:
        break;
    }
    return none;
}

// Extensions that say "picture": a name ending in one of them over other content has the wrong one.
bool isPictureExtension(const QString& extension) {
    static const QStringList others{QStringLiteral("ico"),  QStringLiteral("wmf"), QStringLiteral("emf"),
                                    QStringLiteral("avif"), QStringLiteral("svg"), QStringLiteral("jxl")};
    for (auto format : {PictureFormat::Jpeg, PictureFormat::Png, PictureFormat::Gif, PictureFormat::Bmp,
                        PictureFormat::Tiff, PictureFormat::WebP, PictureFormat::Heic}) {
        if (namesOf(format).contains(extension)) {
            return true;
        }
    }
    return others.contains(extension);
}

// The stem and the extension (without its dot) of a cleaned name; a name never starts with a dot here.
std::pair<Text, Text> split(const Text& name) {
    const size_t dot = name.rfind(U'.');
    if (dot == Text::npos || dot == 0) {
        return {name, {}};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool sameBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.size() != bytes.size() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    constexpr qint64 kPiece = qint64(1) << 20;
    for (qint64 at = 0; at < bytes.size(); at += kPiece) {
        const QByteArray piece = file.read(kPiece);
        if (piece.isEmpty() || QByteArrayView(piece) != QByteArrayView(bytes).sliced(at, piece.size())) {
            return false;
        }
        if (piece.size() < std::min(kPiece, bytes.size() - at)) {
            return false;
        }
    }
    return true;
}

} // namespace

PictureFormat pictureFormatOf(QByteArrayView bytes) {
    if (startsWith(bytes, "\xFF\xD8\xFF")) {
        return PictureFormat::Jpeg;
    }
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) {
        return PictureFormat::Png;
    }
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) {
        return PictureFormat::Gif;
    }
    // "BM", then the file size, two reserved words (zero in practice) and the pixel offset.
    if (startsWith(bytes, "BM") && bytes.size() >= 14 && bytes[6] == 0 && bytes[7] == 0 && bytes[8] == 0 &&
        bytes[9] == 0) {
        return PictureFormat::Bmp;
    }
    if (startsWith(bytes, QByteArrayView("II*\0", 4)) || startsWith(bytes, QByteArrayView("MM\0*", 4))) {
        return PictureFormat::Tiff;
    }
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) {
        return PictureFormat::WebP;
    }
    // An ISO media file whose major brand is one of HEIF's still-picture brands.
    if (startsWith(bytes, "ftyp", 4)) {
        const QByteArrayView brand = bytes.size() >= 12 ? bytes.sliced(8, 4) : QByteArrayView();
        for (const char* heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
            if (brand == QByteArrayView(heif)) {
                return PictureFormat::Heic;
            }
        }
    }
    return PictureFormat::Unknown;
}

QString pictureExtension(PictureFormat format) {
    const QStringList& names = namesOf(format);
    return names.isEmpty() ? QString() : names.first();
}

QString downloadFileName(const QString& serviceName, const QString& id, QByteArrayView bytes, int maxBytes,
                         int maxChars) {
    Text name = cleaned(serviceName);
    if (name.empty()) {
        const Text cleanId = cleaned(id);
        name = cleanId.empty() ? Text(U"photo") : Text(U"photo-") + cleanId;
    }
    auto [stem, extension] = split(name);
    const QString currentExtension = fromText(extension).toLower();
    const PictureFormat format = pictureFormatOf(bytes);
    Text newExtension = extension;
    if (format == PictureFormat::Unknown) {
        if (extension.empty()) {
            newExtension = U"jpg";
        }
    } else if (!namesOf(format).contains(currentExtension)) {
        if (!extension.empty() && !isPictureExtension(currentExtension)) {
            // "holiday.2019" over a PNG: the dot belongs to the name.
            stem = name;
        }
        newExtension = toText(pictureExtension(format));
    }
    return fromText(fitted(stem, Text(U".") + newExtension, maxBytes, maxChars));
}

QString numberedFileName(const QString& name, int n, int maxBytes, int maxChars) {
    const auto [stem, extension] = split(toText(name));
    Text tail = toText(QStringLiteral(" (%1)").arg(n));
    if (!extension.empty()) {
        tail += U'.';
        tail += extension;
    }
    return fromText(fitted(stem, tail, maxBytes, maxChars));
}

CloudDownloadPlaces::CloudDownloadPlaces(QString folder, int maxPathChars)
    : folder_(std::move(folder))
    , room_(std::min(kMaxNameBytes, maxPathChars - static_cast<int>(folder_.toUcs4().size()))) {}

CloudDownloadPlaces::Place CloudDownloadPlaces::save(const QString& serviceName, const QString& id,
                                                     const QByteArray& bytes) {
    if (room_ < 12) {
        throw IoError(QStringLiteral("The folder \"%1\" leaves no room for a file name.").arg(folder_));
    }
    const QString name = downloadFileName(serviceName, id, bytes, kMaxNameBytes, room_);
    constexpr int kMostTries = 10000;
    for (int n = 1; n <= kMostTries; ++n) {
        const QString candidate = n == 1 ? name : numberedFileName(name, n, kMaxNameBytes, room_);
        if (claimed_.contains(candidate)) {
            continue;
        }
        const QString path = folder_ + candidate;
        const QFileInfo there(path);
        // A link is never followed: it could point anywhere, and replacing what it names is not ours.
        if (there.isSymLink()) {
            continue;
        }
        if (there.exists()) {
            if (there.isFile() && sameBytes(path, bytes)) {
                claimed_.insert(candidate);
                return {path, candidate, true};
            }
            continue;
        }
        try {
            SafeFile file(path, SafeFile::Existing::Keep);
            file.write(bytes);
            file.commit();
        } catch (const IoError&) {
            // Another writer took the name between the look and the rename.
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
                continue;
            }
            throw;
        }
        claimed_.insert(candidate);
        return {path, candidate, false};
    }
    throw IoError(QStringLiteral("No free file name for \"%1\" in \"%2\".").arg(name, folder_));
}

} // namespace lumetra
