#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace lumetra {

class Session;

// TMessageWin1: asks the question in MESSAGEWIN_MSG; CANCEL_FLG tells the answer. Anything but OK,
// the close box included, is Cancel.
class MessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessageWindow(Session& session, QWidget* parent = nullptr);

    // Shows the window modally; returns true when the user chose OK.
    bool ask();

    QLabel* Label1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Session& session_;
};

} // namespace lumetra
