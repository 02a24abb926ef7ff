#pragma once

#include "app/MainTab.h"

#include <QString>
#include <QStringList>

namespace lumetra {

// An inclusive range of line numbers (from 0) of a help or tips text.
struct LineRange {
    int first = 0;
    int last = -1;
    friend bool operator==(const LineRange&, const LineRange&) = default;
};

// What the help window was asked from: the flags a secondary window sets before it shows help, and
// the main window's state when the main Help button was pressed.
struct HelpContext {
    bool FRMCLOUD_FLG = false;   // a help button of the cloud panel
    bool FRMTETH_FLG = false;    // the LAN window
    bool FRMCAM_FLG = false;     // the camera window
    bool FRMPRINT_FLG = false;   // the print window
    bool FRMOPTIONS_FLG = false; // the Options window
    MainTab activeTab = MainTab::Edit;
    bool editSubTabActive = true; // the Edit tab's "Edit" sub-tab is the active one
};

// The shipped help text ("LumetraHelp.txt") and start-up tips ("QuickStart.txt"), and the way they are
// divided into topics and pages. The text files may be reworded freely as long as each keeps its
// line count; the division into line ranges is fixed here.
class HelpText {
public:
    static constexpr int HelpLineCount = 231;
    static constexpr int TipsLineCount = 116;
    static constexpr int TopicCount = 14;
    static constexpr int TipsPageCount = 9;

    // Reads both files from folder (the installed data folder + "Help/"). Throws IoError when a file
    // is missing, cannot be read or has fewer lines than expected.
    explicit HelpText(const QString& folder);

    const QStringList& helpLines() const { return help_; }
    const QStringList& tipsLines() const { return tips_; }

    // ShowTopic: the lines of topic 1..14 in order; empty for any other number.
    QStringList topicLines(int topic) const;
    // ShowTipsPage: the lines of tips page 1..9 in order; empty for any other number.
    QStringList tipsPageLines(int page) const;

    // The line range of topic 1..14, or of tips page 1..9; an empty range (last < first) otherwise.
    static LineRange topicRange(int topic);
    static LineRange tipsPageRange(int page);

    // The entries of the help window's contents list, in order.
    static const QStringList& contentsEntries();
    // The topic of contents entry i (from 0); 0 when there is no such entry.
    static int topicForContentsEntry(int entry);
    // The topic the help window shows when it is shown or activated in this context.
    static int topicForContext(const HelpContext& context);

    // The quick-start window's Next: after the last page comes the first again.
    static int nextTipsPage(int page);
    // The quick-start window's Back: never below the first page.
    static int previousTipsPage(int page);

private:
    QStringList help_;
    QStringList tips_;
};

} // namespace lumetra
