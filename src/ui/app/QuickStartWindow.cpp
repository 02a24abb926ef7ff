#include "app/QuickStartWindow.h"

#include "app/HelpText.h"
#include "app/Named.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumetra {

QuickStartWindow::QuickStartWindow(const HelpText& text, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , text_(text) {
    setObjectName(QStringLiteral("TQuikStart1"));
    setWindowTitle(QStringLiteral("Getting Started"));
    Memo1 = named<QPlainTextEdit>("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap); // the tips are laid out line by line
    PrevBtn = named<QPushButton>("PrevBtn", QStringLiteral("Back"));
    NextBtn = named<QPushButton>("NextBtn", QStringLiteral("Next"));
    CloseBtn = named<QPushButton>("CloseBtn", QStringLiteral("Close"));
    CHKQUIKTIPS =
        named<QCheckBox>("CHKQUIKTIPS", QStringLiteral("Do Not Dipslay Start Up Tips Next Start Up."));
    auto* bar = new QHBoxLayout;
    bar->addWidget(PrevBtn);
    bar->addWidget(NextBtn);
    bar->addStretch(1);
    bar->addWidget(CHKQUIKTIPS);
    bar->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(bar);
    connect(NextBtn, &QPushButton::clicked, this, [this] { ShowTipsPage(HelpText::nextTipsPage(page_)); });
    connect(PrevBtn, &QPushButton::clicked, this,
            [this] { ShowTipsPage(HelpText::previousTipsPage(page_)); });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(CHKQUIKTIPS, &QCheckBox::toggled, this, &QuickStartWindow::tipsOffChanged);
    NextBtn->setDefault(true);
    resize(680, 440);
}

void QuickStartWindow::ShowTipsPage(int page) {
    page_ = page;
    Memo1->setPlainText(text_.tipsPageLines(page).join(u'\n'));
}

void QuickStartWindow::showEvent(QShowEvent* event) {
    ShowTipsPage(1);
    QWidget::showEvent(event);
}

} // namespace lumetra
