// The main window's arrangement as its size changes. Most of it is the pages' own Qt layouts; what
// follows the window rather than a page (the thumbnail columns), and the panels whose layout other
// code asks for again, are set here. Every page may still be missing during a progressive start.
#include "app/MainWindow.h"

#include "batch/BatchTab.h"
#include "browser/ThumbnailsTab.h"
#include "editor/EditTab.h"
#include "organizer/OrganizeTab.h"
#include "sharing/MailCloudTab.h"
#include "sharing/MailPanel.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace lumetra {

namespace {

// The thumbnail columns follow the window's width, not the list's: the same window shows the same
// grid whatever the tab's frame takes.
int thumbnailColumnsFor(int windowWidth) {
    if (windowWidth < 300) {
        return 2;
    }
    if (windowWidth < 450) {
        return 3;
    }
    if (windowWidth < 600) {
        return 4;
    }
    if (windowWidth < 750) {
        return 5;
    }
    return 6;
}

} // namespace

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void MainWindow::FormResize() {
    keepHelpAtTheRight();
    if (thumbnailsTab_) {
        thumbnailsTab_->setColumns(thumbnailColumnsFor(width()));
    }
    if (editTab_) {
        editTab_->layoutToolPanel();
    }
    if (mailCloudTab_) {
        mailCloudTab_->PanelEM->LayoutMailPanel();
    }
    if (batchTab_) {
        batchTab_->LayoutBatchPanel();
    }
    if (organizeTab_) {
        organizeTab_->LayoutOrganizerPanel();
    }
}

void MainWindow::keepHelpAtTheRight() {
    // The toolbar's frame, margin and spacing differ between styles: the margin after the button is
    // whatever makes up the rest of the 25.
    auto* help = findChild<QWidget*>(QStringLiteral("THelpBtn"));
    auto* margin = findChild<QWidget*>(QStringLiteral("HelpMargin"));
    if (!help || !margin || !help->isVisible()) {
        return;
    }
    if (QLayout* bar = help->parentWidget()->layout()) {
        bar->activate();
    }
    const int gap = width() - (help->mapTo(this, QPoint(0, 0)).x() + help->width());
    const int wanted = std::max(0, margin->width() + 25 - gap);
    if (wanted != margin->width()) {
        margin->setFixedWidth(wanted);
    }
}

QWidget* MainWindow::pageFrame(QWidget* page) {
    // A page fills its tab; only below its smallest size does it scroll, so that the window itself may
    // be made as narrow as its tab bar and toolbar allow, and nothing in a page is squeezed below the
    // size it can be used at. The page stays the tab's own widget: its layout, with the controls it
    // holds, moves into the scrolled part.
    QLayout* content = page->layout();
    if (!content) {
        return page;
    }
    auto* inner = new QWidget;
    inner->setObjectName(page->objectName() + QStringLiteral("Content"));
    inner->setLayout(content);
    auto* frame = new QScrollArea;
    frame->setObjectName(page->objectName() + QStringLiteral("Frame"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setWidgetResizable(true);
    frame->setWidget(inner);
    frame->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    return page;
}

} // namespace lumetra
