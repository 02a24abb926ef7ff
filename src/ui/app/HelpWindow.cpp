/*
 * Shows help topics as plain text, chosen in one of two ways: from the contents list with its
 * Previous and Next buttons, or from the context_ callback that tells where help was asked. Asking
 * the callback uses up its flags, so one opening must ask only once; presenting_ and
 * skipActivation_ hold back the show and activation events that present() itself sets off. A later
 * show or activation asks again.
 */
#include "app/HelpWindow.h"

#include "app/Named.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumetra {

HelpWindow::HelpWindow(const HelpText& text, std::function<HelpContext()> context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , text_(text)
    , context_(std::move(context)) {
    setObjectName(QStringLiteral("THelpWin1"));
    setWindowTitle(QStringLiteral("Lumetra Help"));
    PreviousBtn = named<QPushButton>("PreviousBtn", QStringLiteral("Previous"));
    PreviousBtn->setToolTip(QStringLiteral("Previous Help Text"));
    NextBtn = named<QPushButton>("NextBtn", QStringLiteral("Next"));
    NextBtn->setToolTip(QStringLiteral("Next Help Text"));
    ContentBtn = named<QPushButton>("ContentBtn", QStringLiteral("Contents"));
    ContentBtn->setToolTip(QStringLiteral("Help Table of Contents"));
    Memo1 = named<QPlainTextEdit>("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap); // the help is laid out line by line
    Memo1->setToolTip(QStringLiteral("Double Click to Enlarge Text"));
    // Mouse events in a text edit go to its viewport, so the double-click filter sits there and
    // not on Memo1.
    Memo1->viewport()->installEventFilter(this);
    ListBox1 = named<QListWidget>("ListBox1");
    ListBox1->addItems(HelpText::contentsEntries());
    ListBox1->setCurrentRow(0);
    ListBox1->hide();

    auto* bar = new QHBoxLayout;
    bar->addWidget(PreviousBtn);
    bar->addStretch(1);
    bar->addWidget(NextBtn);
    bar->addStretch(1);
    bar->addWidget(ContentBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(ListBox1);
    layout->addWidget(Memo1, 1);

    // itemClicked comes from the mouse only, so the setCurrentRow inside showContentsEntry does
    // not set it off again.
    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        showContentsEntry(ListBox1->row(item));
        ListBox1->hide();
        ContentBtn->setText(QStringLiteral("Contents"));
    });
    connect(ContentBtn, &QPushButton::clicked, this, &HelpWindow::toggleContents);
    connect(PreviousBtn, &QPushButton::clicked, this, [this] {
        // The list's current row, even while the list is hidden, is the place in the contents that
        // Previous and Next step from; at row 0 the click does nothing.
        if (ListBox1->currentRow() > 0) {
            showContentsEntry(ListBox1->currentRow() - 1);
        }
    });
    connect(NextBtn, &QPushButton::clicked, this, [this] {
        if (ListBox1->currentRow() < ListBox1->count() - 1) {
            showContentsEntry(ListBox1->currentRow() + 1);
        }
    });
    resize(720, 560);
}

void HelpWindow::ShowTopic(int topic) {
    shownTopic_ = topic;
    Memo1->setPlainText(text_.topicLines(topic).join(u'\n'));
}

void HelpWindow::showContentsEntry(int entry) {
    ListBox1->setCurrentRow(entry);
    ShowTopic(HelpText::topicForContentsEntry(entry));
}

void HelpWindow::toggleContents() {
    if (ListBox1->isVisible()) {
        ListBox1->hide();
        ContentBtn->setText(QStringLiteral("Contents"));
    } else {
        ContentBtn->setText(QStringLiteral("Contents Off"));
        ListBox1->show();
    }
}

void HelpWindow::showByContext() {
    ShowTopic(HelpText::topicForContext(context_()));
}

void HelpWindow::present() {
    // The topic is chosen before show(), which delivers showEvent before it returns. The
    // activation may arrive only later, when presenting_ is down again, so skipActivation_ is a
    // flag of its own.
    showByContext();
    presenting_ = true;
    skipActivation_ = true;
    show();
    raise();
    activateWindow();
    presenting_ = false;
}

void HelpWindow::showEvent(QShowEvent* event) {
    if (!presenting_) {
        showByContext();
    }
    QWidget::showEvent(event);
}

bool HelpWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && isVisible()) {
        // Coming back to the window from elsewhere: the topic follows the main window again.
        if (skipActivation_) {
            skipActivation_ = false;
        } else {
            showByContext();
        }
    }
    return QWidget::event(event);
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        QFont font = Memo1->font();
        font.setPointSizeF(font.pointSizeF() + 1);
        Memo1->setFont(font);
        // Consumes the event, so the double click does not also select a word.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumetra
