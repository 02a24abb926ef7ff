#pragma once

#include "app/HelpText.h"

#include <QWidget>
#include <functional>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace lumetra {

// THelpWin1: one topic of the help text at a time, with a contents list and Previous/Next. The topic
// follows what asked for help: a secondary window's flag, else the main window's tab.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // context tells where help was asked from (and clears the flags it read).
    HelpWindow(const HelpText& text, std::function<HelpContext()> context, QWidget* parent = nullptr);

    // Shows the window with the topic of where help was asked from.
    void present();
    void ShowTopic(int topic);
    int shownTopic() const { return shownTopic_; }

    QPlainTextEdit* Memo1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* PreviousBtn = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* ContentBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showByContext();
    void showContentsEntry(int entry);
    void toggleContents();

    const HelpText& text_;
    std::function<HelpContext()> context_;
    int shownTopic_ = 0;
    bool presenting_ = false;     // present() chose the topic already
    bool skipActivation_ = false; // the activation that follows present() keeps its topic
};

} // namespace lumetra
