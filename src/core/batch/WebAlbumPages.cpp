#include "batch/WebAlbumPages.h"

#include "app/AppPaths.h"

#include <QDate>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QSet>
#include <QTime>
#include <QUrl>

namespace lumetra {

int leadingInteger(const QString& text) {
    qint64 value = 0;
    int digits = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            break;
        }
        value = std::min<qint64>(value * 10 + (c.unicode() - u'0'), 1'000'000'000);
        ++digits;
    }
    return digits == 0 ? -1 : int(value);
}

ThumbSizeCheck checkThumbSize(const QString& widthText, const QString& heightText) {
    const int width = leadingInteger(widthText);
    if (width < kMinThumbWidth || width > kMaxThumbWidth) {
        return {ThumbSizeCheck::Field::Width, QStringLiteral("The Width must be a number from %1 to %2.")
                                                  .arg(kMinThumbWidth)
                                                  .arg(kMaxThumbWidth)};
    }
    const int height = leadingInteger(heightText);
    if (height < kMinThumbHeight || height > kMaxThumbHeight) {
        return {ThumbSizeCheck::Field::Height, QStringLiteral("The Height must be a number from %1 to %2.")
                                                   .arg(kMinThumbHeight)
                                                   .arg(kMaxThumbHeight)};
    }
    return {};
}

int SetPicsPerRow(int width) {
    if (width >= 50 && width <= 150) {
        return 5;
    }
    if (width >= 151 && width <= 250) {
        return 4;
    }
    if (width >= 251 && width <= 350) {
        return 3;
    }
    if (width >= 351 && width <= 450) {
        return 2;
    }
    if (width >= 451 && width <= 600) {
        return 1;
    }
    return 0;
}

int SetPicsPerColumn(int height) {
    if (height >= 50 && height <= 150) {
        return 6;
    }
    if (height >= 151 && height <= 250) {
        return 5;
    }
    if (height >= 251 && height <= 350) {
        return 4;
    }
    if (height >= 351 && height <= 450) {
        return 3;
    }
    if (height >= 451 && height <= 600) {
        return 2;
    }
    if (height >= 601 && height <= 750) {
        return 1;
    }
    return 0;
}

QString completeWebLocation(const QString& location, const QString& rootPath) {
    QString completed = location.trimmed();
    if (completed.isEmpty() || completed.endsWith(FILE_DELIM2)) {
        return completed;
    }
    if (!completed.contains(FILE_DELIM2)) {
        completed = (rootPath.endsWith(FILE_DELIM2) ? rootPath : rootPath + FILE_DELIM) + completed;
    }
    // Only a dot in the file name makes an extension: "my.site/album" is a page called album.
    if (!completed.mid(completed.lastIndexOf(FILE_DELIM2) + 1).contains(u'.')) {
        completed += QStringLiteral(".Htm");
    }
    return completed;
}

WebAlbumPlace WebAlbumPlace::fromLocation(const QString& completedLocation) {
    WebAlbumPlace place;
    const qsizetype slash = completedLocation.lastIndexOf(FILE_DELIM2);
    place.folder = slash < 0 ? QString() : completedLocation.left(slash);
    const QString name = completedLocation.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    place.base = dot < 0 ? name : name.left(dot);
    place.ext = dot < 0 ? QString() : name.mid(dot);
    return place;
}

QString WebAlbumPlace::pageFileName(int n, int lastPage) const {
    if (n <= 1) {
        return base + ext;
    }
    QString pad;
    for (int limit = 10; limit <= lastPage && limit <= 1'000'000'000 / 10; limit *= 10) {
        pad += u'0';
    }
    return base + pad + QString::number(n) + ext;
}

WebPagePlan PlanWebPages(int totalPictures, int boxWidth, int boxHeight) {
    WebPagePlan plan;
    plan.perRow = SetPicsPerRow(boxWidth);
    plan.perColumn = SetPicsPerColumn(boxHeight);
    plan.perPage = plan.perRow * plan.perColumn;
    if (plan.perPage > 0) {
        plan.lastPage = std::max(1, (totalPictures + plan.perPage - 1) / plan.perPage);
    }
    return plan;
}

namespace {

// side x numerator / denominator, rounded half to even.
int scaledSide(int side, int numerator, int denominator) {
    const qint64 product = qint64(side) * numerator;
    qint64 quotient = product / denominator;
    const qint64 twiceRest = (product % denominator) * 2;
    if (twiceRest > denominator || (twiceRest == denominator && quotient % 2 == 1)) {
        ++quotient;
    }
    return int(std::max<qint64>(1, quotient));
}

} // namespace

QSize webThumbnailSize(QSize box, bool keepAspect, QSize picture) {
    if (!keepAspect || picture.width() <= 0 || picture.height() <= 0) {
        return box;
    }
    if (picture.height() > picture.width()) {
        return {scaledSide(box.width(), picture.width(), picture.height()), box.height()};
    }
    return {box.width(), scaledSide(box.height(), picture.height(), picture.width())};
}

QStringList webAlbumNames(const QStringList& paths) {
    QStringList names;
    QSet<QString> taken;
    names.reserve(paths.size());
    for (const QString& path : paths) {
        const QString name = path.mid(path.lastIndexOf(FILE_DELIM2) + 1);
        QString unique = name;
        if (taken.contains(name.toCaseFolded())) {
            const qsizetype dot = name.lastIndexOf(u'.');
            const QString stem = dot <= 0 ? name : name.left(dot);
            const QString ext = dot <= 0 ? QString() : name.mid(dot);
            for (int n = 2; taken.contains(unique.toCaseFolded()); ++n) {
                unique = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
            }
        }
        taken.insert(unique.toCaseFolded());
        names.append(unique);
    }
    return names;
}

namespace {

// Formats every common browser shows, as their extensions.
const QSet<QString>& browserFormats() {
    static const QSet<QString> formats = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                          QStringLiteral("jpe"), QStringLiteral("png"),
                                          QStringLiteral("bmp"), QStringLiteral("webp")};
    return formats;
}

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QByteArray formatFor(const QString& extension) {
    return extension == u"jpe" ? QByteArray("jpeg") : extension.toLatin1();
}

} // namespace

QString webThumbnailFileName(const QString& albumName) {
    const QString name = u'_' + albumName;
    const QString extension = extensionOf(albumName);
    const bool kept = browserFormats().contains(extension) &&
                      QImageWriter::supportedImageFormats().contains(formatFor(extension));
    return kept ? name : name + QStringLiteral(".png");
}

QByteArray webThumbnailFormat(const QString& thumbnailFileName) {
    return formatFor(extensionOf(thumbnailFileName));
}

QString colorText(const QColor& color) {
    struct Named {
        const char16_t* name;
        QRgb rgb;
    };
    static constexpr Named kNamed[] = {
        {u"Black", 0x000000},  {u"Maroon", 0x800000},  {u"Green", 0x008000}, {u"Olive", 0x808000},
        {u"Navy", 0x000080},   {u"Purple", 0x800080},  {u"Teal", 0x008080},  {u"Gray", 0x808080},
        {u"Silver", 0xC0C0C0}, {u"Red", 0xFF0000},     {u"Lime", 0x00FF00},  {u"Yellow", 0xFFFF00},
        {u"Blue", 0x0000FF},   {u"Fuchsia", 0xFF00FF}, {u"Aqua", 0x00FFFF},  {u"White", 0xFFFFFF},
    };
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (const Named& named : kNamed) {
        if (named.rgb == rgb) {
            return QString::fromUtf16(named.name);
        }
    }
    return u'#' + QStringLiteral("%1").arg(rgb, 6, 16, QChar(u'0')).toUpper();
}

QString htmlEscaped(const QString& text) {
    // Beyond the markup characters, everything outside ASCII (and every control character) becomes a
    // character reference: the pages carry no charset, and a browser that guesses one still shows "Café".
    QString escaped;
    escaped.reserve(text.size());
    for (const uint c : text.toUcs4()) {
        switch (c) {
        case '&':
            escaped += QStringLiteral("&amp;");
            break;
        case '<':
            escaped += QStringLiteral("&lt;");
            break;
        case '>':
            escaped += QStringLiteral("&gt;");
            break;
        case '"':
            escaped += QStringLiteral("&quot;");
            break;
        case '\'':
            escaped += QStringLiteral("&#39;");
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                escaped += QChar(char16_t(c));
            } else {
                escaped += QStringLiteral("&#%1;").arg(c);
            }
        }
    }
    return escaped;
}

QString encodedLink(const QString& fileName) {
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

WebPageEntry webPageEntry(const QString& path, const QString& albumName, const WebAlbumSettings& settings) {
    WebPageEntry entry;
    if (settings.localUse) {
        entry.link = QStringLiteral("File://") + QUrl::fromLocalFile(path).path(QUrl::FullyEncoded);
        entry.label = path;
    } else {
        entry.link = encodedLink(albumName.trimmed());
        entry.label = albumName.trimmed();
    }
    entry.thumb = kThumbnailFolder + u'/' + encodedLink(webThumbnailFileName(albumName));
    return entry;
}

QByteArray WriteWebPage(const WebPage& page, const WebAlbumSettings& settings) {
    const QString title = htmlEscaped(settings.title);
    const QString text = htmlEscaped(settings.textColor);
    const QString back = htmlEscaped(settings.backColor);
    const QString n = QString::number(page.number);
    const QString last = QString::number(page.lastPage);
    QString out;
    const auto line = [&out](const QString& fragment) { out += fragment + u'\n'; };
    line(QStringLiteral("<TITLE>%1 (%2  of   %3)</TITLE>").arg(title, n, last));
    line(QStringLiteral("<HTML><BODY TEXT=\"%1\" BGCOLOR=\"%2\" Link=\"%1\">").arg(text, back));
    line(QStringLiteral("<P ALIGN=\"CENTER\"><center><FONT SIZE=\"5\" font face=\"Arial\">"));
    line(QStringLiteral("<br>%1     -     (Page: %2  of   %3)<FONT SIZE=\"-1\"><br>Click Thumbnail to View "
                        "Image, Click Browser Back button to return.<p>")
             .arg(title, n, last));
    line(QStringLiteral("<center><Table CELLPADDING=5>"));
    const QString rowStart = QStringLiteral("<tr ALIGN=CENTER VALIGN=BOTTOM>");
    line(rowStart);
    const bool onePicture = page.entries.size() == 1;
    int column = 1;
    for (const WebPageEntry& entry : page.entries) {
        const QString link = htmlEscaped(entry.link);
        const QString label = htmlEscaped(entry.label);
        line(QStringLiteral("<td><center>"));
        line(QStringLiteral("<a href=\"%1\"><img border=2  color= \"#0000FF\" src=\"%2\" alt=\"%1\"></a>"
                            "&nbsp;&nbsp;&nbsp;&nbsp")
                 .arg(link, htmlEscaped(entry.thumb)));
        if (onePicture) {
            line(QStringLiteral(
                     "<br><font face=\"Arial\" font color=\"%1\" FONT SIZE=\"2\"><a href=\"%2\">%3</a></br>")
                     .arg(text, link, label));
        } else if (!settings.keepAspect) {
            line(
                QStringLiteral("<font face=\"Arial\" font color=\"%1\" FONT SIZE=\"2\"><a href=\"%2\">%3</a>")
                    .arg(text, link, label));
        } else {
            // Thumbnails of different shapes: the label starts on its own line, in the page's colours.
            line(QStringLiteral(
                     "<br><font face=\"Arial\" color=\"%1\" style=\"background-color:%2\" size=\"2\">"
                     "<a href=\"%3\">%4</a></br>")
                     .arg(text, back, link, label));
        }
        line(QStringLiteral("</center></td>"));
        if (++column > page.perRow) {
            line(QStringLiteral("</tr>"));
            line(rowStart);
            column = 1;
        }
    }
    line(QStringLiteral("</table></center>"));
    line(QStringLiteral("<p><table align=center border=\"1\" width=180><tr>"));
    line(QStringLiteral("<td width=33%><center> . </td>"));
    line(QStringLiteral("<td width=33%><center><a href=\"%1\">Previous</a></td>")
             .arg(htmlEscaped(page.previous)));
    line(QStringLiteral("<td width=33%><center><a href=\"%1\">Next</a></td>").arg(htmlEscaped(page.next)));
    line(QStringLiteral("</tr></table>"));
    return out.toUtf8();
}

QString webZipFileName(const QString& title, const QString& pageBase) {
    QString name;
    for (const QChar c : title.trimmed()) {
        name += (c == FILE_DELIM2 || c == u'\\' || c.category() == QChar::Other_Control) ? u'_' : c;
    }
    if (name.isEmpty()) {
        name = pageBase.isEmpty() ? QStringLiteral("album") : pageBase;
    }
    // A file name holds at most 255 bytes; keep room for ".Zip" and the temporary name's suffix.
    while (name.toUtf8().size() > 200) {
        name.chop(1);
    }
    return name + QStringLiteral(".Zip");
}

QString webResizingText(const QString& source, const QString& thumbnail) {
    return QStringLiteral("ReSizing File - ") + source + QStringLiteral(" To ") + thumbnail;
}

QString webDoneText(int added, int rows, int lastPage) {
    const QLocale locale;
    return QStringLiteral("     %1 Pictures Added - %2   %3   of   %4 Total Files to %5 HTML Pages")
        .arg(added)
        .arg(locale.toString(QDate::currentDate(), QLocale::ShortFormat),
             locale.toString(QTime::currentTime(), QLocale::LongFormat))
        .arg(rows)
        .arg(lastPage);
}

} // namespace lumetra
