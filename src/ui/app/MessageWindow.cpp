/*
 * Asks a modal OK or Cancel question whose text and answer both pass through the shared Session.
 * The caller fills MESSAGEWIN_MSG before ask(); showEvent copies it into the label and presets the
 * flag, and only the OK handler clears it before ask() reads it back.
 */
#include "app/MessageWindow.h"

#include "app/Named.h"
#include "app/Session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumetra {

MessageWindow::MessageWindow(Session& session, QWidget* parent)
    : QDialog(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TMessageWin1"));
    setWindowTitle(QStringLiteral("Message Window"));
    Label1 = named<QLabel>("Label1", QStringLiteral("Are You sure You want to Delete the Current Record ?"));
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(360);
    OKBtn = named<QPushButton>("OKBtn", QStringLiteral("OK"));
    CancelBtn = named<QPushButton>("CancelBtn", QStringLiteral("Cancel"));
    OKBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 1);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        session_.CANCEL_FLG = false;
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void MessageWindow::showEvent(QShowEvent* event) {
    Label1->setText(session_.MESSAGEWIN_MSG);
    // Set again at each show, so an OK to an earlier question cannot carry over. Escape and the
    // close box leave it true.
    session_.CANCEL_FLG = true;
    QDialog::showEvent(event);
}

bool MessageWindow::ask() {
    exec();
    return !session_.CANCEL_FLG;
}

} // namespace lumetra
