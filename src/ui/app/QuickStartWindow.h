#pragma once

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace lumetra {

class HelpText;

// TQuikStart1: the start-up tips, nine pages with Back, Next and Close.
class QuickStartWindow : public QWidget {
    Q_OBJECT
public:
    explicit QuickStartWindow(const HelpText& text, QWidget* parent = nullptr);

    void ShowTipsPage(int page);
    int page() const { return page_; }

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* PrevBtn = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QCheckBox* CHKQUIKTIPS = nullptr;

Q_SIGNALS:
    // The user asked not to see the tips at the next start.
    void tipsOffChanged(bool off);

protected:
    void showEvent(QShowEvent* event) override;

private:
    const HelpText& text_;
    int page_ = 1;
};

} // namespace lumetra
