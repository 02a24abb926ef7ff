#include "app/HelpText.h"

#include "app/IoError.h"

#include <QDir>
#include <QFile>

#include <array>

namespace lumetra {

namespace {

constexpr std::array<LineRange, HelpText::TopicCount> TopicRanges = {{
    {0, 18},    // Photo Edit
    {18, 30},   // Slide Show
    {30, 39},   // Organize
    {40, 66},   // EMail
    {67, 93},   // Settings (Options window)
    {94, 103},  // Printing
    {104, 115}, // ThumbNails
    {116, 137}, // Draw
    {138, 155}, // Distribute (Batch)
    {156, 164}, // MultiMedia
    {185, 213}, // About
    {166, 175}, // camera window
    {176, 183}, // LAN window
    {215, 230}, // cloud panel
}};

constexpr std::array<LineRange, HelpText::TipsPageCount> TipsPageRanges = {{
    {0, 19},
    {20, 26},
    {27, 37},
    {38, 48},
    {49, 69},
    {70, 78},
    {79, 84},
    {85, 94},
    {95, 104},
}};

// Reads a text file as lines, accepting either line ending; a final line break ends the last line
// rather than starting an empty one.
QStringList readLines(const QString& path, int minimumLines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read the help file %1: %2").arg(path, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (text.endsWith(u'\n'))
        lines.removeLast();
    if (lines.size() < minimumLines)
        throw IoError(QStringLiteral("The help file %1 has %2 lines; it needs %3")
                          .arg(path)
                          .arg(lines.size())
                          .arg(minimumLines));
    return lines;
}

QStringList slice(const QStringList& lines, LineRange range) {
    if (range.last < range.first)
        return {};
    return lines.mid(range.first, range.last - range.first + 1);
}

} // namespace

HelpText::HelpText(const QString& folder)
    : help_(readLines(QDir(folder).filePath(QStringLiteral("LumetraHelp.txt")), HelpLineCount))
    , tips_(readLines(QDir(folder).filePath(QStringLiteral("QuickStart.txt")), TipsLineCount)) {}

QStringList HelpText::topicLines(int topic) const {
    return slice(help_, topicRange(topic));
}

QStringList HelpText::tipsPageLines(int page) const {
    return slice(tips_, tipsPageRange(page));
}

LineRange HelpText::topicRange(int topic) {
    if (topic < 1 || topic > TopicCount)
        return {};
    return TopicRanges[static_cast<std::size_t>(topic - 1)];
}

LineRange HelpText::tipsPageRange(int page) {
    if (page < 1 || page > TipsPageCount)
        return {};
    return TipsPageRanges[static_cast<std::size_t>(page - 1)];
}

const QStringList& HelpText::contentsEntries() {
    static const QStringList entries = {
        QStringLiteral("Photo Edit"), QStringLiteral("Slide Show"), QStringLiteral("Organize"),
        QStringLiteral("EMail"),      QStringLiteral("Settings"),   QStringLiteral("Printing"),
        QStringLiteral("Draw"),       QStringLiteral("Distribute"), QStringLiteral("MultiMedia"),
        QStringLiteral("About"),
    };
    return entries;
}

int HelpText::topicForContentsEntry(int entry) {
    if (entry < 0 || entry >= contentsEntries().size())
        return 0;
    // Topic 7 (ThumbNails) has no contents entry, so the entries after "Printing" skip it.
    return entry < 6 ? entry + 1 : entry + 2;
}

int HelpText::topicForContext(const HelpContext& context) {
    if (context.FRMCLOUD_FLG)
        return 14;
    if (context.FRMTETH_FLG)
        return 13;
    if (context.FRMCAM_FLG)
        return 12;
    if (context.FRMPRINT_FLG)
        return 6;
    if (context.FRMOPTIONS_FLG)
        return 5;
    switch (context.activeTab) {
    case MainTab::MultiMedia:
        return 10;
    case MainTab::Batch:
        return 9;
    case MainTab::ThumbNails:
        return 7;
    case MainTab::CloudEMail:
        return 4;
    case MainTab::Organize:
        return 3;
    case MainTab::SlideShow:
        return 2;
    case MainTab::Edit:
        break;
    }
    return context.editSubTabActive ? 1 : 8;
}

int HelpText::nextTipsPage(int page) {
    return page >= TipsPageCount || page < 1 ? 1 : page + 1;
}

int HelpText::previousTipsPage(int page) {
    if (page > TipsPageCount)
        return TipsPageCount;
    return page <= 1 ? 1 : page - 1;
}

} // namespace lumetra
