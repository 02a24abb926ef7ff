/*
 * Reads facts back from a PDF by running the poppler command line tools and parsing what they
 * print or write. Each call starts a new process through run() and keeps nothing for the next one.
 * No error is reported on its own: a tool that is absent or fails shows up as an empty list, an
 * empty string, 0 pages or a null image. Page numbers count from 1 throughout.
 */
#pragma once

#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What poppler-utils read back from a PDF file: words with their boxes, embedded pictures, pages.
namespace pdf {

struct Word {
    int page = 0; // 1-based
    double x = 0; // left, in points from the page's left edge
    double y = 0; // top, in points from the page's top edge
    QString text;
};

// The resolution is that of the picture as placed on the page: 300 pixels at 150 ppi are drawn two
// inches wide.
struct Picture {
    int page = 0;
    int width = 0;
    int height = 0;
    int xPpi = 0;
    int yPpi = 0;
};

// Waits up to a minute and returns standard output only; the exit code is not looked at.
inline QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

inline QList<Word> words(const QString& file) {
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("words.html"));
    run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, html});
    QFile in(html);
    in.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(in.readAll());
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<Word> found;
    // The piece before the first page tag has index 0, so a piece's index is its page number: two
    // pages give three pieces, and the loop reads 1 and 2.
    const QStringList pages = text.split(QStringLiteral("<page "));
    for (int page = 1; page < pages.size(); ++page) {
        for (auto match = word.globalMatch(pages.at(page)); match.hasNext();) {
            const auto m = match.next();
            QString t = m.captured(3);
            t.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
                .replace(QStringLiteral("&#39;"), QStringLiteral("'"));
            found.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), t});
        }
    }
    return found;
}

inline QList<Picture> pictures(const QString& file) {
    QList<Picture> found;
    // The first two lines are the column headings and a rule of dashes, so reading starts at the
    // third.
    const QStringList lines =
        QString::fromUtf8(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}))
            .split(u'\n', Qt::SkipEmptyParts);
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    for (int i = 2; i < lines.size(); ++i) {
        // Runs of padding shrink to one space, so that the split gives one entry per column.
        const QStringList c = lines.at(i).simplified().split(u' ');
        // Masks are listed under other types and are left out. Fourteen columns are needed because
        // the last one read has index 13.
        if (c.size() >= 14 && c.at(2) == QLatin1String("image")) {
            found.append(
                {c.at(0).toInt(), c.at(3).toInt(), c.at(4).toInt(), c.at(12).toInt(), c.at(13).toInt()});
        }
    }
    return found;
}

inline QString info(const QString& file, const QString& key) {
    const QStringList lines = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {file})).split(u'\n');
    for (const QString& line : lines) {
        // The colon keeps a key from matching a longer one: "Page" does not match the line "Pages:
        // 3".
        if (line.startsWith(key + u':')) {
            return line.mid(key.size() + 1).trimmed();
        }
    }
    return {};
}

inline int pages(const QString& file) {
    // With no such line the text is empty and the count is 0.
    return info(file, QStringLiteral("Pages")).toInt();
}

// The page drawn at 72 pixels per inch: one pixel per point.
inline QImage render(const QString& file, int page) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    // The same number as first and last page draws just that page, and -singlefile keeps the page
    // number out of the file name, so the result is exactly page.png.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                     QString::number(page), QStringLiteral("-l"), QString::number(page),
                                     QStringLiteral("-singlefile"), QStringLiteral("-png"), file, base});
    // The image is read in full here, before the temporary folder is removed on return.
    return QImage(base + QStringLiteral(".png"));
}

} // namespace pdf
