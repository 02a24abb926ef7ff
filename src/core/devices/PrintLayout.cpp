/*
 * Builds printable documents as lists of items placed in page units; nothing is drawn here. The
 * three document functions drive a PrintLayout, which appends texts, pictures and page breaks in
 * order and hands over the result through take. In the row lists y runs down the page, and
 * CheckPageBreak has to come before each row's items, since it prints the header and resets y.
 * PageUnits turns the units into device positions for a given printable area.
 */
#include "devices/PrintLayout.h"

#include "app/TimeFormats.h"

#include <cmath>

namespace lumetra {

// pageX and pageY must not be zero. The cast keeps the fraction that integer division would lose:
// 8300 dots over 83000 units give 0.1 dots per unit.
PageUnits PageUnits::forPrintable(QSize printable, int pageX, int pageY) {
    PageUnits units;
    units.PageX = pageX;
    units.PageY = pageY;
    units.WkXRes = double(printable.width()) / pageX;
    units.WkYRes = double(printable.height()) / pageY;
    return units;
}

// std::nearbyint follows the rounding mode, which is to nearest, ties to even; qRound would send
// every half away from zero.
int PageUnits::x(double units) const {
    // At 0.5 dots per unit, 5 units (2.5) give 2 and 7 units (3.5) give 4.
    return int(std::nearbyint(units * WkXRes));
}

int PageUnits::y(double units) const {
    return int(std::nearbyint(units * WkYRes));
}

// Rounds the edges and takes the size from them, so boxes that touch in units also touch on paper.
// At 0.5 dots per unit, a box from 1 to 3 runs from 0 to 2, and its neighbour starting at 3 begins
// at 2; rounding the width by itself would give 1 and leave a gap.
QRect PageUnits::box(const QRect& units) const {
    const int left = x(units.x());
    const int top = y(units.y());
    return QRect(left, top, x(units.x() + units.width()) - left, y(units.y() + units.height()) - top);
}

// Breaks stand between pages, so two of them make three pages, and a document without items still
// counts as one.
int PrintDocument::pageCount() const {
    int pages = 1;
    for (const PrintItem& item : items) {
        pages += item.kind == PrintItem::Kind::NewPage ? 1 : 0;
    }
    return pages;
}

int PrintDocument::pictureCount() const {
    int count = 0;
    for (const PrintItem& item : items) {
        count += item.kind == PrintItem::Kind::Picture ? 1 : 0;
    }
    return count;
}

// Made once per document, so every page header shows the same date and time even if the layout
// takes a while.
HeaderTexts HeaderTexts::at(const QDateTime& when, const QLocale& locale) {
    return {locale.toString(when.date(), QLocale::ShortFormat),
            locale.toString(when.time(), longTimeFormatWithoutZone(locale))};
}

PrintLayout::PrintLayout(PrintKind kind, const QString& title, int pageX, int pageY, const HeaderTexts& texts)
    : kind_(kind)
    , texts_(texts) {
    doc_.title = title;
    doc_.PageX = pageX;
    doc_.PageY = pageY;
}

// Empty text adds no item, so callers can pass optional fields unchecked. The current font size is
// copied into the item, and later changes of fontSize_ do not affect it.
void PrintLayout::PrintText(int x, int y, const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    PrintItem item;
    item.kind = PrintItem::Kind::Text;
    item.x = x;
    item.y = y;
    item.text = text;
    item.fontSize = fontSize_;
    doc_.items.append(item);
}

void PrintLayout::picture(const QString& path, const QRect& box, bool keepAspect, bool smooth) {
    PrintItem item;
    item.kind = PrintItem::Kind::Picture;
    item.x = box.x();
    item.y = box.y();
    item.w = box.width();
    item.h = box.height();
    item.text = path;
    item.keepAspect = keepAspect;
    item.smooth = smooth;
    doc_.items.append(item);
}

// Changes the font size as it goes and leaves it at 15 * MULTPLYFONT, the size that the rows after
// it are printed in. Text added before the first header would get whatever size was set earlier.
void PrintLayout::PrintPageHeader() {
    fontSize_ = 10 * MULTPLYFONT;
    PrintText(3000, 2000, QStringLiteral("Date"));
    PrintText(9000, 2000, texts_.date);
    PrintText(3000, 3200, QStringLiteral("Time"));
    PrintText(9000, 3200, texts_.time);
    PrintText(70100, 2000, QStringLiteral("Page No"));
    PrintText(78000, 2000, QString::number(PAGENO));
    ++PAGENO;

    fontSize_ = 12 * MULTPLYFONT;
    // Built by hand because PrintText makes only left-placed items; the test for empty text is
    // therefore repeated here.
    PrintItem title;
    title.kind = PrintItem::Kind::CentredText;
    title.y = 4500;
    title.text = doc_.title;
    title.fontSize = fontSize_;
    if (!title.text.isEmpty()) {
        doc_.items.append(title);
    }
    switch (kind_) {
    case PrintKind::Favorites:
        PrintText(3500, 6400, QStringLiteral("Picture"));
        PrintText(27000, 6400, QStringLiteral("Picture Description"));
        PrintText(64000, 6400, QStringLiteral("Date Added/Updated"));
        break;
    case PrintKind::SlideShow:
        PrintText(3500, 6400, QStringLiteral("Picture Path"));
        PrintText(47000, 6400, QStringLiteral("Effect"));
        PrintText(57000, 6400, QStringLiteral("Time"));
        PrintText(65000, 6400, QStringLiteral("Date Added/Updated"));
        break;
    case PrintKind::Pictures:
        break;
    }
    if (kind_ != PrintKind::Pictures) {
        PrintText(3500, 7000, QString(160, u'-'));
    }
    fontSize_ = 15 * MULTPLYFONT;
    // Tells CheckPageBreak that a page has been started and must be ended before the next header.
    headerPrinted_ = true;
}

// With a page height of 108000 the limit is 99500: a row at 99500 still goes on this page, one at
// 99501 starts a new one. The break is added before the header, so that the header lands on the
// new page. The first page gets no break, as no header has been printed yet.
void PrintLayout::CheckPageBreak(int& y) {
    if (y <= doc_.PageY - 8500) {
        return;
    }
    if (headerPrinted_) {
        PrintItem page;
        page.kind = PrintItem::Kind::NewPage;
        doc_.items.append(page);
    }
    PrintPageHeader();
    y = PRINT_Y;
}

// Gives one or two lines, the second taking all the rest whatever its length. An empty description
// gives one empty line, so first() is valid for the caller.
QStringList splitDescription(const QString& description) {
    if (description.size() <= kDescriptionLine) {
        return {description};
    }
    int cut = kDescriptionLine;
    // Cutting between the halves of a surrogate pair would spoil the character, so the whole pair
    // moves to the second line.
    if (description.at(cut - 1).isHighSurrogate() && description.at(cut).isLowSurrogate()) {
        --cut;
    }
    return {description.left(cut), description.mid(cut)};
}

QString lastCharacters(const QString& text, int count) {
    if (text.size() <= count) {
        return text;
    }
    qsizetype from = text.size() - count;
    // The text is longer than count here, so from is at least 1 and from - 1 is valid; count
    // itself must be at least 1. If the cut falls inside a pair, the half is dropped and the
    // result is one unit shorter: 49 instead of 50.
    if (text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate()) {
        ++from;
    }
    return text.mid(from);
}

PrintDocument favoritesDocument(const QString& album, const QList<FavoriteRow>& rows,
                                const HeaderTexts& texts) {
    PrintLayout layout(PrintKind::Favorites, album, 83000, 108000, texts);
    // Starting at the full page height puts y past the limit, so the first row's check prints the
    // first header. Without rows there is no header either.
    int y = 108000;
    for (const FavoriteRow& row : rows) {
        layout.CheckPageBreak(y);
        y += 4000;
        // Drawn whole over its box, smoothly: every row's picture takes the same room on the page.
        layout.picture(row.path, QRect(7600, y, 19000, 19000), false, true);
        const QStringList lines = splitDescription(row.description);
        layout.PrintText(27000, y, lines.first());
        // The date stands level with the last description line: with y at 30000, a description of
        // two lines puts it at 32000.
        int lastLine = y;
        if (lines.size() > 1) {
            lastLine = y + 2000;
            layout.PrintText(27000, lastLine, lines.at(1));
        }
        layout.PrintText(64000, lastLine, row.lastUpdated);
        y += 20000;
    }
    return layout.take();
}

PrintDocument slideShowDocument(const QString& show, const QList<ShowRow>& pictures,
                                const QList<ShowRow>& music, const HeaderTexts& texts) {
    PrintLayout layout(PrintKind::SlideShow, show, 83000, 108000, texts);
    int y = 108000;
    for (const ShowRow& row : pictures) {
        layout.CheckPageBreak(y);
        y += 2000;
        // Long paths are cut at the front, which keeps the file name in view.
        layout.PrintText(2700, y, lastCharacters(row.path, 50));
        layout.PrintText(47000, y, row.tranEffect);
        layout.PrintText(59000, y, row.tranTime);
        layout.PrintText(65000, y, row.lastUpdated);
    }
    // Without pictures this makes y 110000, still past the limit, so the first music row prints
    // the header.
    y += 2000; // one empty line between pictures and music
    for (const ShowRow& row : music) {
        layout.CheckPageBreak(y);
        y += 2000;
        layout.PrintText(2700, y, row.path);
        layout.PrintText(59000, y, row.type);
        layout.PrintText(65000, y, row.lastUpdated);
    }
    return layout.take();
}

PrintDocument pictureDocument(const QString& title, const QString& description, const QString& path,
                              const QRectF& fractions, const HeaderTexts& texts) {
    constexpr int pageX = 80000;
    constexpr int pageY = 100000;
    PrintLayout layout(PrintKind::Pictures, title, pageX, pageY, texts);
    // The fractions are parts of the page: a width of 0.5 gives 40000 units.
    const int W = int(std::lround(fractions.width() * pageX));
    const int H = int(std::lround(fractions.height() * pageY));
    const int X = int(std::lround(fractions.x() * pageX));
    const int Y = int(std::lround(fractions.y() * pageY));
    // Called directly because this document is a single page with no rows to check. It must come
    // before the description, which takes its font size from it.
    layout.PrintPageHeader();
    // Starts at the picture's lower edge, Y + H, in line with its left side.
    layout.PrintText(X, Y + H, description);
    layout.picture(path, QRect(X, Y, W, H), false, false);
    return layout.take();
}

} // namespace lumetra
