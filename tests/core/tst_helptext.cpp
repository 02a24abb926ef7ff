/*
 * Checks that the shipped help and tips texts fit the fixed line ranges by which HelpText cuts
 * them into topics and pages. Text and code are bound together by line number, so a line added to
 * or removed from a text file moves everything after it away from its range. The tests therefore
 * pin the line counts, each range and the title or heading found at its start. Others cover the
 * choice of a topic from the contents list or from the program's state, the turning of tips pages,
 * and the IoError raised for missing or short files.
 */
#include "app/HelpText.h"
#include "app/IoError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

// Lets MainTab be used as a column type in addColumn and QFETCH. It has to stand outside any
// namespace and before the first such use.
Q_DECLARE_METATYPE(lumetra::MainTab)

namespace {

void writeLines(const QString& path, int count) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < count; ++i)
        file.write(QByteArray("line ") + QByteArray::number(i) + '\n');
}

} // namespace

// The text member is loaded from HELP_DIR when the test object is built and is shared by the
// tests, which only read it. HELP_DIR must be a string literal for QStringLiteral to accept it.
// Since the constructor throws on a missing or short file, bad shipped texts stop the program
// before the first test.
class HelpTextTest : public QObject {
    Q_OBJECT

    HelpText text{QStringLiteral(HELP_DIR)};

private Q_SLOTS:
    void shippedFilesHaveTheirLineCounts() {
        QCOMPARE(text.helpLines().size(), HelpText::HelpLineCount);
        QCOMPARE(text.tipsLines().size(), HelpText::TipsLineCount);
        // The literal numbers are repeated on purpose of the check: comparing only with the
        // constants would let a text file and its constant change together while the ranges below
        // stay behind.
        QCOMPARE(HelpText::HelpLineCount, 231);
        QCOMPARE(HelpText::TipsLineCount, 116);
    }

    void shippedLinesAreShort() {
        // A line of exactly 100 characters still passes. On failure the line itself is printed,
        // which makes it easy to find in the text file.
        for (const QStringList* lines : {&text.helpLines(), &text.tipsLines()})
            for (const QString& line : *lines)
                QVERIFY2(line.size() <= 100, qPrintable(line));
    }

    void topicStartsWithItsTitle_data() {
        QTest::addColumn<int>("topic");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("title");
        // Ranges are zero-based and include both ends, so topic 1 has 18 - 0 + 1 = 19 lines.
        // Neighbours can share a line: 18 ends topic 1 and also holds the title of topic 2.
        QTest::newRow("1") << 1 << 0 << 18 << "Photo Edit";
        QTest::newRow("2") << 2 << 18 << 30 << "Slide Show";
        QTest::newRow("3") << 3 << 30 << 39 << "Organize";
        QTest::newRow("4") << 4 << 40 << 66 << "EMail";
        QTest::newRow("5") << 5 << 67 << 93 << "Settings";
        QTest::newRow("6") << 6 << 94 << 103 << "Printing";
        QTest::newRow("7") << 7 << 104 << 115 << "ThumbNails";
        QTest::newRow("8") << 8 << 116 << 137 << "Draw";
        QTest::newRow("9") << 9 << 138 << 155 << "Distribute";
        QTest::newRow("10") << 10 << 156 << 164 << "MultiMedia";
        // Topic numbers do not follow the order in the file: topic 11 lies behind topics 12 and
        // 13.
        QTest::newRow("11") << 11 << 185 << 213 << "About";
        QTest::newRow("12") << 12 << 166 << 175 << "Camera";
        QTest::newRow("13") << 13 << 176 << 183 << "Local Network";
        QTest::newRow("14") << 14 << 215 << 230 << "Cloud Photo Services";
    }

    void topicStartsWithItsTitle() {
        QFETCH(int, topic);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, title);
        const QStringList lines = text.topicLines(topic);
        // The length is checked as well as both ends, so lines lost or doubled in the middle are
        // noticed too.
        QCOMPARE(lines.size(), last - first + 1);
        QCOMPARE(lines.first(), title);
        QCOMPARE(lines.last(), text.helpLines().at(last));
        // Something beyond the title is said in every topic.
        QVERIFY(lines.mid(1).join(QString()).trimmed().size() > 100);
    }

    void noTopicOutsideTheRange_data() {
        QTest::addColumn<int>("topic");
        QTest::newRow("zero") << 0;
        // There are 14 topics, numbered from 1, so 0 and 15 are the nearest numbers outside. They
        // give an empty list, not an exception.
        QTest::newRow("past last") << 15;
        QTest::newRow("negative") << -1;
    }

    void noTopicOutsideTheRange() {
        QFETCH(int, topic);
        QVERIFY(text.topicLines(topic).isEmpty());
    }

    // Lines between topics are never shown, so they must not carry text a reader would miss.
    void linesOutsideEveryTopicAreBlank() {
        QList<bool> used(HelpText::HelpLineCount, false);
        for (int topic = 1; topic <= HelpText::TopicCount; ++topic) {
            const LineRange range = HelpText::topicRange(topic);
            for (int i = range.first; i <= range.last; ++i)
                used[i] = true;
        }
        int unused = 0;
        for (int i = 0; i < HelpText::HelpLineCount; ++i) {
            if (used[i])
                continue;
            ++unused;
            QVERIFY2(text.helpLines().at(i).trimmed().isEmpty(), qPrintable(QString::number(i)));
        }
        // The three lines are 165, 184 and 214. A changed range that opens or closes a gap shows
        // up here even when the line concerned is blank.
        QCOMPARE(unused, 3);
    }

    void contentsEntryShowsTheTopicWithItsTitle_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("topic");
        QTest::newRow("first") << 0 << "Photo Edit" << 1;
        QTest::newRow("Slide Show") << 1 << "Slide Show" << 2;
        QTest::newRow("Organize") << 2 << "Organize" << 3;
        QTest::newRow("EMail") << 3 << "EMail" << 4;
        QTest::newRow("Settings") << 4 << "Settings" << 5;
        QTest::newRow("last of the six") << 5 << "Printing" << 6;
        // ThumbNails, topic 7, is not in the contents list. Entries 0 to 5 therefore map to entry
        // + 1 and entries 6 to 9 to entry + 2, so 6 gives 8 and 9 gives 11.
        QTest::newRow("after the gap") << 6 << "Draw" << 8;
        QTest::newRow("Distribute") << 7 << "Distribute" << 9;
        QTest::newRow("MultiMedia") << 8 << "MultiMedia" << 10;
        QTest::newRow("last") << 9 << "About" << 11;
    }

    void contentsEntryShowsTheTopicWithItsTitle() {
        QFETCH(int, entry);
        QFETCH(QString, caption);
        QFETCH(int, topic);
        QCOMPARE(HelpText::contentsEntries().at(entry), caption);
        QCOMPARE(HelpText::topicForContentsEntry(entry), topic);
        // Ties the mapping to the text: the caption the reader picks must equal the first line of
        // the topic that opens.
        QCOMPARE(text.topicLines(topic).first(), caption);
    }

    void contentsHasTenEntries() {
        QCOMPARE(HelpText::contentsEntries().size(), 10);
        // An entry outside 0 to 9 gives topic 0, which has no lines, so an invalid selection leads
        // to an empty text.
        QCOMPARE(HelpText::topicForContentsEntry(-1), 0);
        QCOMPARE(HelpText::topicForContentsEntry(10), 0);
    }

    void topicForContext_data() {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("lan");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("print");
        QTest::addColumn<bool>("options");
        QTest::addColumn<MainTab>("tab");
        QTest::addColumn<bool>("editSubTab");
        QTest::addColumn<int>("topic");
        // clang-format off
        QTest::newRow("Edit sub-tab")      << false << false << false << false << false << MainTab::Edit       << true  << 1;
        // The sub-tab matters only on the Edit tab, where it decides between topic 1, Photo Edit,
        // and topic 8, Draw.
        QTest::newRow("other Edit sub-tab")<< false << false << false << false << false << MainTab::Edit       << false << 8;
        QTest::newRow("ThumbNails")        << false << false << false << false << false << MainTab::ThumbNails << true  << 7;
        QTest::newRow("Organize")          << false << false << false << false << false << MainTab::Organize   << true  << 3;
        QTest::newRow("Slide Show")        << false << false << false << false << false << MainTab::SlideShow  << true  << 2;
        QTest::newRow("Batch")             << false << false << false << false << false << MainTab::Batch      << true  << 9;
        QTest::newRow("MultiMedia")        << false << false << false << false << false << MainTab::MultiMedia << false << 10;
        QTest::newRow("Cloud / EMail")     << false << false << false << false << false << MainTab::CloudEMail << true  << 4;
        QTest::newRow("sub-tab only on Edit") << false << false << false << false << false << MainTab::Organize << false << 3;
        // From here on the rows set flags. A flag outranks the active tab, and among the flags the
        // order is cloud, LAN, camera, print, Options.
        QTest::newRow("Options over Batch")<< false << false << false << false << true  << MainTab::Batch      << true  << 5;
        QTest::newRow("print")             << false << false << false << true  << false << MainTab::Edit       << true  << 6;
        QTest::newRow("camera")            << false << false << true  << false << false << MainTab::ThumbNails << true  << 12;
        QTest::newRow("LAN")               << false << true  << false << false << false << MainTab::Edit       << false << 13;
        QTest::newRow("cloud")             << true  << false << false << false << false << MainTab::CloudEMail << true  << 14;
        // Each of these last four rows drops the winner of the row above and leaves the lower
        // flags set, which proves the order step by step.
        QTest::newRow("cloud beats all")   << true  << true  << true  << true  << true  << MainTab::Batch      << true  << 14;
        QTest::newRow("LAN beats camera")  << false << true  << true  << true  << true  << MainTab::Batch      << true  << 13;
        QTest::newRow("camera beats print")<< false << false << true  << true  << true  << MainTab::Batch      << true  << 12;
        QTest::newRow("print beats Options")<< false << false << false << true << true  << MainTab::Batch      << true  << 6;
        // clang-format on
    }

    void topicForContext() {
        QFETCH(bool, cloud);
        QFETCH(bool, lan);
        QFETCH(bool, camera);
        QFETCH(bool, print);
        QFETCH(bool, options);
        QFETCH(MainTab, tab);
        QFETCH(bool, editSubTab);
        QFETCH(int, topic);
        // Each row fills in all the fields used here, so the result does not rest on the defaults
        // of HelpContext.
        HelpContext context;
        context.FRMCLOUD_FLG = cloud;
        context.FRMTETH_FLG = lan;
        context.FRMCAM_FLG = camera;
        context.FRMPRINT_FLG = print;
        context.FRMOPTIONS_FLG = options;
        context.activeTab = tab;
        context.editSubTabActive = editSubTab;
        QCOMPARE(HelpText::topicForContext(context), topic);
    }

    void tipsPages_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("1") << 1 << 0 << 19;
        QTest::newRow("2") << 2 << 20 << 26;
        QTest::newRow("3") << 3 << 27 << 37;
        QTest::newRow("4") << 4 << 38 << 48;
        QTest::newRow("5") << 5 << 49 << 69;
        QTest::newRow("6") << 6 << 70 << 78;
        QTest::newRow("7") << 7 << 79 << 84;
        QTest::newRow("8") << 8 << 85 << 94;
        QTest::newRow("9") << 9 << 95 << 104;
    }

    void tipsPages() {
        QFETCH(int, page);
        QFETCH(int, first);
        QFETCH(int, last);
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between macro arguments.
        QCOMPARE(HelpText::tipsPageRange(page), (LineRange{first, last}));
        const QStringList lines = text.tipsPageLines(page);
        QCOMPARE(lines.size(), last - first + 1);
        QCOMPARE(lines.first(), text.tipsLines().at(first));
        QCOMPARE(lines.last(), text.tipsLines().at(last));
        // Each page opens with a heading that says where the reader is.
        QVERIFY2(lines.first().endsWith(QStringLiteral("(page %1 of 9)").arg(page)),
                 qPrintable(lines.first()));
    }

    void noTipsPageOutsideTheRange() {
        // Pages count from 1 to 9, and a number just outside gives an empty list, as with topics.
        QVERIFY(text.tipsPageLines(0).isEmpty());
        QVERIFY(text.tipsPageLines(10).isEmpty());
    }

    void pageTurning_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("back");
        // Turning is not symmetrical: going back from page 1 stays on page 1, while going on from
        // page 9 returns to page 1.
        QTest::newRow("first") << 1 << 2 << 1;
        QTest::newRow("middle") << 5 << 6 << 4;
        QTest::newRow("second") << 2 << 3 << 1;
        QTest::newRow("second last") << 8 << 9 << 7;
        QTest::newRow("last wraps") << 9 << 1 << 8;
    }

    void pageTurning() {
        QFETCH(int, page);
        QFETCH(int, next);
        QFETCH(int, back);
        QCOMPARE(HelpText::nextTipsPage(page), next);
        QCOMPARE(HelpText::previousTipsPage(page), back);
    }

    void missingFileIsAnIoError_data() {
        QTest::addColumn<QString>("present");
        // The column names the file that is written, so this row leaves out LumetraHelp.txt. In
        // the last row the folder stays empty.
        QTest::newRow("no help") << "QuickStart.txt";
        QTest::newRow("no tips") << "LumetraHelp.txt";
        QTest::newRow("neither") << "";
    }

    void missingFileIsAnIoError() {
        QFETCH(QString, present);
        QTemporaryDir dir;
        if (!present.isEmpty())
            writeLines(dir.filePath(present), 300);
        // The file that is present got 300 lines, more than the 231 or 116 needed, so it is not
        // short itself. The macro also fails if a different type of exception is thrown.
        QVERIFY_THROWS_EXCEPTION(IoError, HelpText{dir.path()});
    }

    void shortFileIsAnIoError_data() {
        QTest::addColumn<int>("helpLines");
        QTest::addColumn<int>("tipsLines");
        // One line below the required count is the tightest case: 230 instead of 231 here, 115
        // instead of 116 in the next row. In each row only one file is short, so the expected file
        // name is unambiguous.
        QTest::newRow("help one short") << 230 << 116;
        QTest::newRow("tips one short") << 231 << 115;
        QTest::newRow("empty help") << 0 << 116;
    }

    void shortFileIsAnIoError() {
        QFETCH(int, helpLines);
        QFETCH(int, tipsLines);
        QTemporaryDir dir;
        writeLines(dir.filePath(QStringLiteral("LumetraHelp.txt")), helpLines);
        writeLines(dir.filePath(QStringLiteral("QuickStart.txt")), tipsLines);
        // The exception is caught by hand because its message is examined. If nothing is thrown,
        // QFAIL ends the test.
        try {
            HelpText help(dir.path());
            QFAIL("a short file was accepted");
        } catch (const IoError& error) {
            // The message names the file that is short.
            const QString name = helpLines < HelpText::HelpLineCount ? QStringLiteral("LumetraHelp.txt")
                                                                     : QStringLiteral("QuickStart.txt");
            QVERIFY2(error.message().contains(name), qPrintable(error.message()));
        }
    }

    void exactLineCountsAreAccepted() {
        QTemporaryDir dir;
        writeLines(dir.filePath(QStringLiteral("LumetraHelp.txt")), 231);
        writeLines(dir.filePath(QStringLiteral("QuickStart.txt")), 116);
        const HelpText help(dir.path());
        // Topic 14 ends on the last line of the help file, so 231 lines are just enough for index
        // 230. Page 9 stops at index 104, although the tips file goes on to 115.
        QCOMPARE(help.topicLines(14).last(), QStringLiteral("line 230"));
        QCOMPARE(help.tipsPageLines(9).last(), QStringLiteral("line 104"));
    }
};

// No widgets are involved, so a main without a GUI is enough.
QTEST_GUILESS_MAIN(HelpTextTest)
#include "tst_helptext.moc"
