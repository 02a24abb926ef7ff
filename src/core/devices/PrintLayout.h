#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QRect>
#include <QSize>
#include <QString>

namespace lumetra {

// Printed pages are laid out in page units; PageUnits maps them onto the printer's printable area.
struct PageUnits {
    int PageX = 83000;
    int PageY = 108000;
    double WkXRes = 1; // printer pixels per page unit, across
    double WkYRes = 1; // and down

    // printable: the printable area in device pixels (QPrinter::pageRect).
    static PageUnits forPrintable(QSize printable, int pageX, int pageY);
    // Half-way values round to even, as the printer's own coordinates are rounded.
    int x(double units) const;
    int y(double units) const;
    // A box given in page units (left, top, width, height) in pixels, from its mapped corners.
    QRect box(const QRect& units) const;
};

// One thing to put on a page, in page units.
struct PrintItem {
    enum class Kind {
        NewPage,     // the next item goes on a new sheet
        Text,        // text at (x, y), its top left corner
        CentredText, // text centred across the page at y
        Picture,     // the file at path drawn into the box (x, y, w, h)
    };
    Kind kind = Kind::Text;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    QString text; // Text and CentredText: what is printed; Picture: the file
    // Text: the size of the canvas's font, in 1/96 inch as that canvas measures it (12 is 9 points):
    // at this size a header's rule of 160 "-" spans the page from its left column to the right edge.
    int fontSize = 15;
    bool keepAspect = false; // Picture: fitted into the box, its shape kept, rather than stretched over it
    bool smooth = false;     // Picture: smooth scaling
};

// A whole print run, ready for the printer code to walk.
struct PrintDocument {
    QString title; // the job title and the header's centred title
    int PageX = 83000;
    int PageY = 108000;
    QList<PrintItem> items;

    // Sheets the document fills: at least one, as a document that was begun is one sheet.
    int pageCount() const;
    int pictureCount() const;
};

// What the page header shows beside the page number.
struct HeaderTexts {
    QString date;
    QString time;
    // The locale's short date and long time; the time without its zone, which a header does not need.
    static HeaderTexts at(const QDateTime& when, const QLocale& locale = QLocale());
};

// Which list the header heads: the column headings and the rule differ.
enum class PrintKind { Pictures, Favorites, SlideShow };

// A picture entry of an album.
struct FavoriteRow {
    QString path;
    QString description;
    QString lastUpdated;
};

// A picture or music record of a slide show.
struct ShowRow {
    QString path;
    QString tranEffect; // pictures
    QString tranTime;   // pictures
    QString type;       // music
    QString lastUpdated;
};

// Builds the pages of one print run: the header, CheckPageBreak and the rows.
class PrintLayout {
public:
    static constexpr int PRINT_Y = 7000; // where rows start below a header
    static constexpr int MULTPLYFONT = 1;

    PrintLayout(PrintKind kind, const QString& title, int pageX, int pageY, const HeaderTexts& texts);

    // PrintPageHeader: date, time, page number, the centred title, the column headings and the rule.
    void PrintPageHeader();
    // CheckPageBreak: past the last row's place a new page (unless nothing was printed yet) and a
    // header; y moves to PRINT_Y.
    void CheckPageBreak(int& y);
    void PrintText(int x, int y, const QString& text);
    void picture(const QString& path, const QRect& box, bool keepAspect, bool smooth);

    int PAGENO = 1;
    PrintDocument take() { return std::move(doc_); }

private:
    PrintKind kind_;
    HeaderTexts texts_;
    PrintDocument doc_;
    bool headerPrinted_ = false;
    int fontSize_ = 15;
};

// A favorites description printed on two lines past this many characters.
inline constexpr int kDescriptionLine = 65;
// The description's lines: the whole text, or its first 65 characters and the rest. A character
// made of two UTF-16 units is never cut in half: the first line then ends before it.
QStringList splitDescription(const QString& description);
// The last count characters of text (the whole text when it is not longer), never starting inside a
// character made of two UTF-16 units.
QString lastCharacters(const QString& text, int count);

// The three documents.
PrintDocument favoritesDocument(const QString& album, const QList<FavoriteRow>& rows,
                                const HeaderTexts& texts);
PrintDocument slideShowDocument(const QString& show, const QList<ShowRow>& pictures,
                                const QList<ShowRow>& music, const HeaderTexts& texts);
// The picture where the preview places it: l, t, w, h as fractions of the preview panel.
PrintDocument pictureDocument(const QString& title, const QString& description, const QString& path,
                              const QRectF& fractions, const HeaderTexts& texts);

} // namespace lumetra
