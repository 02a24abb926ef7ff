/*
 * Builds one real main window on fake dialogs, a fake prompter and a temporary directory, then
 * measures where its controls lie at different sizes. Nearly all tests share that window, so each
 * sets the size it needs, and usually the tab, instead of relying on what an earlier test left.
 * The free helpers do the measuring: they flush pending layouts, convert rectangles to window
 * coordinates and return text describing what is wrong, where an empty result means a pass. The
 * `_data` slots supply sizes and control names as rows, and the slot of the same name runs once
 * per row.
 */
#include "Fakes.h"
#include "WindowPaths.h"

#include "app/MainWindow.h"
#include "app/QuickStartWindow.h"
#include "app/Session.h"
#include "batch/BatchTab.h"
#include "browser/ThumbnailsTab.h"
#include "editor/EditTab.h"
#include "editor/FiltersPanel.h"
#include "media/MediaTab.h"
#include "organizer/OrganizeTab.h"
#include "sharing/MailCloudTab.h"
#include "sharing/MailPanel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

using namespace lumetra;

namespace {

// The columns as the view lays the entries out: the entries on the first entry's row.
int shownColumns(QListWidget* list) {
    // Forces the layout now, as the view otherwise puts it off and the item rectangles could still
    // belong to the previous width.
    list->doItemsLayout();
    const int top = list->visualItemRect(list->item(0)).top();
    int columns = 0;
    for (int i = 0; i < list->count(); ++i) {
        // With 14 entries in five columns, entries 0 to 4 share the first top and the result is 5.
        // The count can't exceed the number of entries, so the list needs more entries than the
        // columns expected. An empty list gives 0.
        columns += list->visualItemRect(list->item(i)).top() == top ? 1 : 0;
    }
    return columns;
}

// Inside a scroll area's viewport the contents may be larger than what shows: that is what scrolls.
bool scrolledContents(const QWidget* widget) {
    // The chain looked for is widget, viewport, scroll area. Only a direct child of the viewport
    // qualifies; anything deeper is still measured against its own parent.
    const QWidget* parent = widget->parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// Needs a widget that has a parent, which holds for whatever findChildren returns. The three
// strings fill %1 to %3 in one call, and each later arg takes the lowest marker left, so the order
// of the calls is the order of the numbers.
QString describe(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\" in \"%3\" at %4,%5 %6x%7 (parent %8x%9)")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
             widget->parentWidget()->objectName())
        .arg(widget->x())
        .arg(widget->y())
        .arg(widget->width())
        .arg(widget->height())
        .arg(widget->parentWidget()->width())
        .arg(widget->parentWidget()->height());
}

// Everything visible below page that has no area or sticks out of its parent.
QStringList misplaced(QWidget* page) {
    QStringList faults;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        // Widgets on a tab page that isn't current report themselves as not visible, so a caller
        // has to bring a page to the front before checking it. Child windows such as popups are
        // skipped because their geometry is in screen coordinates, not their parent's.
        if (!child->isVisible() || child->isWindow()) {
            continue;
        }
        if (child->width() <= 0 || child->height() <= 0) {
            // geometry() is in the parent's coordinates and the parent's rect() starts at 0,0, so
            // the two compare directly. A child at x 90, 20 wide, in a parent 100 wide ends at
            // 109, past the last column 99, and is reported. Touching the edge is allowed.
            faults.append(QStringLiteral("no area: ") + describe(child));
        } else if (!scrolledContents(child) && !child->parentWidget()->rect().contains(child->geometry())) {
            faults.append(QStringLiteral("outside: ") + describe(child));
        }
    }
    return faults;
}

// Laying out a parent resizes its children, which may post layout requests of their own. One round
// can therefore leave nested layouts pending, so the queue is emptied three times before anything
// is measured.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// `at` is in the target's own coordinates. `buttons` is what is held after the event: the left
// button for a press or a drag, none for a release or a plain hover. A move carries NoButton as
// its cause, as Qt expects. sendEvent delivers at once, so the effect is there on return and the
// event can live on the stack.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Where a control lies in the window, so that controls of different panels compare.
QRect inWindow(const QWidget* widget) {
    return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()};
}

// A control of page by objectName, or by its text when written "text:...".
QWidget* control(QWidget* page, const QString& name) {
    // The 5 is the length of the "text:" prefix. Label text has to match exactly and the first
    // match wins; with no match the result is null, which the caller must check before use.
    if (name.startsWith(QLatin1String("text:"))) {
        const QString text = name.mid(5);
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label;
            }
        }
        return nullptr;
    }
    return page->findChild<QWidget*>(name);
}

// Travels through the test data tables as an int and is cast back by the test that reads it.
enum class Placed { Below, RightOf, Level, SameRow, SameWidth };

// Empty when first stands to second as asked; else what was seen.
QString placementFault(const QRect& first, Placed placed, const QRect& second) {
    // QRect's bottom() and right() are the last pixel inside, so the strict comparisons accept
    // rectangles that touch without overlapping. If second covers rows 10 to 29, a first that
    // starts at 30 is below it and one that starts at 29 is not.
    bool holds = false;
    switch (placed) {
    case Placed::Below:
        holds = first.top() > second.bottom();
        break;
    case Placed::RightOf:
        holds = first.left() > second.right();
        break;
    case Placed::Level:
        holds = first.top() == second.top();
        break;
    case Placed::SameRow:
        // Not symmetric: the middle of second must fall within the height of first. If first
        // covers 0 to 99 and second 0 to 19, the middle 9 lies inside and it holds; swapped, the
        // middle 49 lies outside 0 to 19 and it fails.
        holds = first.top() <= second.center().y() && second.center().y() <= first.bottom();
        break;
    case Placed::SameWidth:
        holds = first.width() == second.width();
        break;
    }
    if (holds) {
        return {};
    }
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    return text(first) + QStringLiteral(" against ") + text(second);
}

} // namespace

// Qt Test runs initTestCase first, then the tests in the order declared, and cleanupTestCase last.
// A slot ending in `_data` runs before the test it is named after, so it may already use the
// shared window.
class WindowLayoutTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    // Declared after the directory and the fakes, because it is built with pointers to them and
    // members are destroyed in reverse order.
    std::unique_ptr<MainWindow> window_;

    QTabWidget* tabs() const { return window_->findChild<QTabWidget*>(QStringLiteral("TabControl1")); }
    // Tests go through this and not the window's own resize, so that the layouts have caught up
    // before they measure.
    void resize(int width, int height) {
        window_->resize(width, height);
        settle();
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the remaining tests, so they can take the window as
    // built and exposed. The quick start window is closed so that only the main window stays up
    // for the size and focus checks.
    void initTestCase() {
        window_ = std::make_unique<MainWindow>(pathsFor(dir_.path()), &dialogs_, &prompter_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->quickStartWindow()->close();
        // Fourteen pictures fill two full rows even at six columns, the widest case, so a second
        // row exists to compare with. The hue reaches 13 * 25 = 325, within the 0 to 359 that
        // fromHsv accepts.
        for (int i = 0; i < 14; ++i) {
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 25, 200, 200));
            window_->thumbnailsTab()->AddThumbNailBitmap(picture, QStringLiteral("Picture %1.jpg").arg(i));
        }
    }

    void thumbnailColumnsFollowTheWindowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Pairs on both sides of each step. The values agree with width / 150 + 1 in whole
        // numbers, capped at 6: 299 gives 1 + 1 = 2, 300 gives 2 + 1 = 3, and 1600 would give 11
        // but stays at 6.
        const QList<QPair<int, int>> cases = {{299, 2}, {300, 3}, {449, 3}, {450, 4}, {599, 4},
                                              {600, 5}, {749, 5}, {750, 6}, {1600, 6}};
        for (const auto& [width, columns] : cases) {
            QTest::addRow("%d", width) << width << columns;
        }
    }

    void thumbnailColumnsFollowTheWindowWidth() {
        QFETCH(int, width);
        QFETCH(int, columns);
        window_->setActiveTab(MainTab::ThumbNails);
        resize(width, 600);
        // A window whose minimum is larger than asked would keep its larger size, and the column
        // count would then be checked against the wrong width.
        QCOMPARE(window_->width(), width);
        QListWidget* list = window_->thumbnailsTab()->ListBox7;
        QCOMPARE(shownColumns(list), columns);
        // The whole grid fits across: no sideways scrolling.
        QVERIFY(list->visualItemRect(list->item(columns - 1)).right() < list->viewport()->width());
        // Picture and two caption lines inside each cell, the next row starting below.
        const QRect first = list->visualItemRect(list->item(0));
        // Entry number `columns`, counted from 0, is the first of the second row.
        const QRect below = list->visualItemRect(list->item(columns));
        QVERIFY(first.height() >= list->iconSize().height() + 2 * list->fontMetrics().lineSpacing());
        QVERIFY2(below.top() > first.bottom(),
                 qPrintable(QStringLiteral("%1 then %2").arg(first.bottom()).arg(below.top())));
    }

    void pagesMadeAfterResizeTakeTheWindowsColumns() {
        // A progressive start: the window is resized before the ThumbNails page exists.
        QTemporaryDir dir;
        // Has its own directory and window, as the shared one already has its pages. The fakes are
        // shared by both.
        MainWindow window(pathsFor(dir.path()), MainWindow::Build::Progressive, &dialogs_, &prompter_);
        window.resize(460, 500);
        QVERIFY(!window.thumbnailsTab());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(610, 500); // still no page to lay out
        window.finishBuilding();
        QVERIFY(window.thumbnailsTab());
        // The two sizes call for different counts: 460 would give 4 columns and 610 gives 5.
        // Finding 5 shows that the page took the window's latest width and not the first one.
        QCOMPARE(window.thumbnailsTab()->columns(), 5);
        window.quickStartWindow()->close();
    }

    void noPageHasEmptyOrStrayControls_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Asked of the live window, so the row follows the minimum when the pages change. Its
        // numbers also go into the row name, which keeps a failure readable.
        const QSize smallest = window_->minimumSizeHint();
        QTest::addRow("smallest %dx%d", smallest.width(), smallest.height())
            << smallest.width() << smallest.height();
        const QList<QSize> sizes = {{299, 240}, {299, 700},  {450, 360},  {700, 500},
                                    {969, 628}, {1287, 686}, {1900, 1060}};
        for (const QSize& size : sizes) {
            QTest::addRow("%dx%d", size.width(), size.height()) << size.width() << size.height();
        }
    }

    void noPageHasEmptyOrStrayControls() {
        QFETCH(int, width);
        QFETCH(int, height);
        resize(width, height);
        QCOMPARE(window_->size(), QSize(width, height));
        // Faults are gathered over all the tabs before the verdict, so one run lists every stray
        // control at this size and not just the first.
        QStringList faults;
        int checked = 0;
        for (int i = 0; i < tabs()->count(); ++i) {
            tabs()->setCurrentIndex(i);
            settle();
            QWidget* page = tabs()->currentWidget();
            // Counts hidden children too, so the total tells whether the pages were built, not how
            // many widgets were measured. Without it, empty pages would pass.
            checked += int(page->findChildren<QWidget*>().size());
            for (const QString& fault : misplaced(page)) {
                faults.append(tabs()->tabText(i) + QStringLiteral(": ") + fault);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY(checked > 300); // every page was there to look at
    }

    // Sends press, move and release straight to the splitter handles. A move with the button held
    // must resize by exactly the distance dragged, while a move without a press must change
    // nothing. The session flag has to be up only between press and release.
    void layout1MovesOnlyWhileASplitterIsHeld() {
        window_->setActiveTab(MainTab::Edit);
        resize(1287, 800);
        EditTab* edit = window_->editTab();
        FiltersPanel* filters = edit->filters;
        Session& session = window_->session();
        QWidget* layout1 = filters->Layout1;
        const int below = filters->Splitter5->height();
        // Divided as a real number and then rounded: a height of 401 gives 200.5 and so 201, where
        // whole-number division would give 200.
        const int halfTab = qRound(edit->TabControl2->height() / 2.0);
        QCOMPARE(layout1->height(), halfTab); // as the window's resize leaves it

        // `by` is the offset of the move from the middle of the handle. With `pressed` false, only
        // the move is sent.
        struct Drag {
            QWidget* handle;
            QPoint by;
            bool pressed;
        };
        QWidget* split5 = filters->Splitter5->handle(1);
        QWidget* split4 = edit->Splitter4->handle(1);
        const QList<Drag> drags = {{split5, {0, -60}, true},
                                   {split5, {0, 40}, false},
                                   {split4, {50, 0}, true},
                                   {split4, {-30, 0}, false}};
        for (const Drag& drag : drags) {
            // Taken anew for each drag, since the earlier ones have already shifted the splitters
            // and each change must be measured on its own.
            const int layout1Before = layout1->height();
            const int panelBefore = edit->TabControl2->width();
            const QPoint start = drag.handle->rect().center();
            if (drag.pressed) {
                sendMouse(drag.handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
                QVERIFY(session.MOUSEDOWNSPLT_FLG);
            }
            sendMouse(drag.handle, QEvent::MouseMove, start + drag.by,
                      drag.pressed ? Qt::LeftButton : Qt::NoButton);
            if (drag.pressed) {
                QVERIFY(session.MOUSEDOWNSPLT_FLG);
                sendMouse(drag.handle, QEvent::MouseButtonRelease, start + drag.by, Qt::NoButton);
            }
            QVERIFY(!session.MOUSEDOWNSPLT_FLG);
            settle();
            const bool vertical = drag.handle == split5;
            const int layout1Change = layout1->height() - layout1Before;
            const int panelChange = edit->TabControl2->width() - panelBefore;
            // Layout1 lies under the handle, so moving up makes it taller: a drag of -60 must give
            // +60. The sideways drag of 50 must leave Layout1 alone and widen the panel by 50.
            // Both moves without a press expect 0 for the two values.
            QCOMPARE(layout1Change, drag.pressed && vertical ? -drag.by.y() : 0);
            QCOMPARE(panelChange, drag.pressed && !vertical ? drag.by.x() : 0);
            // Layout1 fills below the lists whatever moved.
            QCOMPARE(layout1->geometry().bottom(), below - 1);
            // The upper list, the handle and Layout1 add up to the splitter's full height, so what
            // one gains the other loses and no gap opens.
            QCOMPARE(filters->ListBox1->height() + layout1->height() + filters->Splitter5->handleWidth(),
                     below);
        }
        // The two filter lists stay equal, 3 apart.
        QVERIFY(qAbs(filters->ListBox1->width() - filters->ListBox2->width()) <= 1);
        // x plus width is the first pixel past the first list, so the difference is the number of
        // free pixels between them. The widths above may differ by 1, as an odd width can't be
        // halved evenly.
        QCOMPARE(filters->ListBox2->x() - (filters->ListBox1->x() + filters->ListBox1->width()), 3);
    }

    void transitionSliderIsNeverReachedByTab() {
        window_->setActiveTab(MainTab::MultiMedia);
        resize(969, 628);
        auto* media = window_->findChild<MediaTab*>();
        QSlider* slider = media->TrackBar12;
        QVERIFY(!slider->isVisible());
        // QApplication::focusWidget() is null unless one of the application's windows is active,
        // so the key clicks below need this wait to have a target.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        media->TreeView3->setFocus();
        QCOMPARE(QApplication::focusWidget(), media->TreeView3);
        const int value = slider->value();
        // Holds each distinct widget the focus landed on. If Tab were stuck on one control, the
        // loop alone would pass without proving anything.
        QSet<QWidget*> reached;
        for (int i = 0; i < 120; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
            QVERIFY(QApplication::focusWidget() != slider);
        }
        QVERIFY(reached.size() > 5); // Tab did go round the window
        // Right would change a slider that had the focus, so an unchanged value confirms that the
        // key went elsewhere.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(slider->value(), value);
    }

    void panelsGrowTheirMainControl_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("mail") << int(MainTab::CloudEMail);
        QTest::newRow("organizer") << int(MainTab::Organize);
        QTest::newRow("batch") << int(MainTab::Batch);
    }

    void panelsGrowTheirMainControl() {
        QFETCH(int, tab);
        window_->setActiveTab(static_cast<MainTab>(tab));
        MailPanel* mail = window_->findChild<MailCloudTab*>()->PanelEM;
        OrganizeTab* organize = window_->findChild<OrganizeTab*>();
        BatchTab* batch = window_->findChild<BatchTab*>();
        // One measurement: the size of the panel and the rectangle of the control expected to take
        // up its growth.
        struct Shape {
            QSize panel;
            QRect grower;
        };
        const auto measure = [&]() -> Shape {
            switch (static_cast<MainTab>(tab)) {
            case MainTab::CloudEMail: {
                // The fields and the list as wide as the message; the list right below it.
                const QRect memo = mail->Memo4->geometry();
                const QRect list = mail->ListBox6->geometry();
                // The check macros leave with a bare `return;`, which a lambda that returns a
                // Shape can't contain, hence the inner lambda without a result. A failed check
                // ends only that inner lambda: the test is marked failed, but the measurement
                // still comes back.
                [&] {
                    QCOMPARE(mail->Edit15->width(), memo.width());
                    QCOMPARE(list.left(), memo.left());
                    QCOMPARE(list.width(), memo.width());
                    // The list must start at least one row after the message's last row and at
                    // most 12, so it neither overlaps nor drifts away.
                    QVERIFY2(list.top() > memo.bottom() && list.top() - memo.bottom() <= 12,
                             qPrintable(QStringLiteral("%1 then %2").arg(memo.bottom()).arg(list.top())));
                    QVERIFY(list.bottom() < mail->Panel3->height());
                }();
                return {mail->Panel3->size(), memo};
            }
            case MainTab::Organize: {
                const QRect memo = organize->Memo2->geometry();
                [&] {
                    QVERIFY(organize->OrgNewBtn->y() > memo.bottom());
                    QVERIFY(organize->OrgNewBtn->geometry().bottom() < organize->Panel9->height());
                }();
                return {organize->Panel9->size(), memo};
            }
            default:
                return {batch->Panel4->size(), batch->Image5->geometry()};
            }
        };
        resize(1100, 720);
        // Comparing two sizes cancels out everything of fixed height. If the panel gains 250 rows,
        // the main control must gain 250 as well; any less means that spacing or another control
        // took a share.
        const Shape small = measure();
        resize(1500, 1000);
        const Shape large = measure();
        const QSize panelGrowth = large.panel - small.panel;
        // Keeps the comparison below from passing as 0 against 0 when the panel didn't grow at
        // all.
        QVERIFY(panelGrowth.height() > 100);
        // Every pixel of height the panel gains goes to its main control.
        QCOMPARE(large.grower.height() - small.grower.height(), panelGrowth.height());
        // For Organize only the height is compared; the other two must pass on the panel's extra
        // width as well.
        if (static_cast<MainTab>(tab) != MainTab::Organize) {
            QCOMPARE(large.grower.width() - small.grower.width(), panelGrowth.width());
        }
    }

    void controlsKeepTheirPlaces_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("toolTab"); // the Edit tab's sub-tab, or -1
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("placed");
        QTest::addColumn<QString>("second");
        // A row reads as a sentence: first, relation, second. The control names are looked up on
        // the page of `tab`, and the relation is tested at each window size.
        struct Case {
            MainTab tab;
            int toolTab;
            const char* first;
            Placed placed;
            const char* second;
        };
        const Case cases[] = {
            {MainTab::SlideShow, -1, "CMBTIME", Placed::RightOf, "Label1"},
            {MainTab::SlideShow, -1, "Label1", Placed::SameRow, "CMBTIME"},
            {MainTab::CloudEMail, -1, "Edit15", Placed::SameWidth, "Memo4"},
            {MainTab::CloudEMail, -1, "Edit18", Placed::SameWidth, "Memo4"},
            {MainTab::CloudEMail, -1, "Edit16", Placed::SameWidth, "Memo4"},
            {MainTab::CloudEMail, -1, "Edit17", Placed::SameWidth, "Memo4"},
            {MainTab::CloudEMail, -1, "ListBox6", Placed::SameWidth, "Memo4"},
            {MainTab::CloudEMail, -1, "ListBox6", Placed::Below, "Memo4"},
            {MainTab::CloudEMail, -1, "Label19", Placed::Below, "Memo4"},
            {MainTab::CloudEMail, -1, "AttachBtn", Placed::Below, "Label19"},
            {MainTab::CloudEMail, -1, "SaveAttBtn", Placed::Below, "AttachBtn"},
            {MainTab::CloudEMail, -1, "DellAttBtn", Placed::Below, "AttachBtn"},
            {MainTab::CloudEMail, -1, "DellAttBtn", Placed::Level, "SaveAttBtn"},
            {MainTab::CloudEMail, -1, "RDPHOTOCLD", Placed::Below, "Edit13C"},
            {MainTab::CloudEMail, -1, "RDALBUMCLD", Placed::Below, "Edit14"},
            {MainTab::Organize, -1, "Label31", Placed::SameWidth, "Memo2"},
            {MainTab::Organize, -1, "Label32", Placed::SameWidth, "Memo2"},
            {MainTab::Organize, -1, "Label33", Placed::SameWidth, "Memo2"},
            {MainTab::Organize, -1, "Label41", Placed::SameWidth, "Memo2"},
            {MainTab::Organize, -1, "Label42", Placed::SameWidth, "Memo2"},
            {MainTab::Organize, -1, "Edit8", Placed::SameWidth, "Memo2"},
            {MainTab::Organize, -1, "Edit9", Placed::SameWidth, "Memo2"},
            {MainTab::Organize, -1, "Edit10", Placed::SameWidth, "Memo2"},
            {MainTab::Organize, -1, "Edit13", Placed::SameWidth, "Memo2"},
            {MainTab::Organize, -1, "GRPBOXALB", Placed::Below, "Memo2"},
            {MainTab::Organize, -1, "CMBPRIORITY", Placed::Below, "GRPBOXALB"},
            {MainTab::Organize, -1, "CMBGROUP", Placed::Level, "CMBPRIORITY"},
            {MainTab::Organize, -1, "OrgNewBtn", Placed::Below, "CMBGROUP"},
            {MainTab::Organize, -1, "OrgDelBtn", Placed::Level, "OrgNewBtn"},
            {MainTab::Batch, -1, "CHKBRIGHT", Placed::RightOf, "TrackBar6"},
            {MainTab::Batch, -1, "CHKBLUR", Placed::SameRow, "TrackBar9"},
            {MainTab::Batch, -1, "text:Brightness", Placed::SameWidth, "TrackBar6"},
            {MainTab::Batch, -1, "text:Blur", Placed::SameWidth, "TrackBar9"},
            {MainTab::Batch, -1, "Image5", Placed::Below, "RDBTMODE"},
            {MainTab::Batch, -1, "Edit4", Placed::Below, "Image5"},
            {MainTab::Batch, -1, "Edit4", Placed::RightOf, "Label9"},
            {MainTab::Batch, -1, "BTOKBtn", Placed::RightOf, "Edit4"},
            {MainTab::Batch, -1, "BTOKBtn", Placed::Below, "Image5"},
            {MainTab::Edit, 1, "Label5", Placed::SameWidth, "ColorPanel1"},
            {MainTab::Edit, 1, "ColorPanel1", Placed::Below, "Label5"},
            {MainTab::Edit, 2, "GRPSHAPE", Placed::Below, "ListBox8"},
            {MainTab::Edit, 2, "Image7", Placed::Below, "ListBox8"},
            {MainTab::Edit, 2, "TDrwOnOffBtn", Placed::Level, "Image7"},
            {MainTab::Edit, 2, "TrackBar5", Placed::Below, "Image7"},
            {MainTab::Edit, 2, "Label8", Placed::SameRow, "TrackBar5"},
            {MainTab::Edit, 2, "ColorPanel3", Placed::Below, "TrackBar5"},
            {MainTab::Edit, 4, "Image8", Placed::Below, "Image9"},
        };
        for (const Case& c : cases) {
            // The relation is spelled out in the row name, so a failing row says by itself which
            // rule broke, for example "ListBox6 below Memo4".
            QTest::addRow("%s %s %s", c.first,
                          c.placed == Placed::Below     ? "below"
                          : c.placed == Placed::RightOf ? "right of"
                          : c.placed == Placed::Level   ? "level with"
                          : c.placed == Placed::SameRow ? "on the row of"
                                                        : "as wide as",
                          c.second)
                << int(c.tab) << c.toolTab << QString::fromLatin1(c.first) << int(c.placed)
                << QString::fromLatin1(c.second);
        }
    }

    void controlsKeepTheirPlaces() {
        QFETCH(int, tab);
        QFETCH(int, toolTab);
        QFETCH(QString, first);
        QFETCH(int, placed);
        QFETCH(QString, second);
        window_->setActiveTab(static_cast<MainTab>(tab));
        if (toolTab >= 0) {
            window_->editTab()->TabControl2->setCurrentIndex(toolTab);
        }
        // Done for every row, whichever tab it concerns; clicking a radio button that is already
        // on leaves it on. If the button isn't found the step is skipped, and the visibility check
        // below reports any slider that stays hidden.
        if (auto* adjust = window_->findChild<QRadioButton*>(QStringLiteral("RDBTEDIT"))) {
            adjust->click(); // the adjustment sliders show in the Edit mode
        }
        for (const QSize& size : {QSize(1100, 720), QSize(1500, 1000)}) {
            resize(size.width(), size.height());
            QWidget* page = tabs()->currentWidget();
            // Searched for within the current page only, so a control of the same name elsewhere
            // in the window can't stand in for it.
            QWidget* a = control(page, first);
            QWidget* b = control(page, second);
            QVERIFY2(a && b,
                     qPrintable(first + QStringLiteral(" or ") + second + QStringLiteral(" missing")));
            // A hidden control may keep geometry from an earlier layout, which could satisfy the
            // relation by chance.
            QVERIFY2(a->isVisible() && b->isVisible(), qPrintable(first + QStringLiteral(" or ") + second));
            const QString fault = placementFault(inWindow(a), static_cast<Placed>(placed), inWindow(b));
            QVERIFY2(fault.isEmpty(),
                     qPrintable(QStringLiteral("%1x%2: ").arg(size.width()).arg(size.height()) + fault));
        }
    }

    void helpStaysAtTheRightEdge_data() {
        QTest::addColumn<int>("width");
        for (int width : {969, 1287, 1900}) {
            QTest::addRow("%d", width) << width;
        }
    }

    void helpStaysAtTheRightEdge() {
        QFETCH(int, width);
        resize(width, 700);
        auto* help = window_->findChild<QWidget*>(QStringLiteral("THelpBtn"));
        QVERIFY(help->isVisible());
        // The button's right side stays 25 pixels from the window's edge: at width 969, a button
        // 30 wide must start at 914. No tab is chosen here, so it has to show on whichever page an
        // earlier test left open.
        QCOMPARE(inWindow(help).x(), width - help->width() - 25);
    }

    void lowerCloudListsTakeTheRestOfTheirPage_data() {
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::newRow("Google") << "ListVewAlbs"
                                << "ListVewPhots";
        QTest::newRow("flickr") << "ListVewSets"
                                << "ListVewPhots2";
        QTest::newRow("Facebook") << "CloudListView3"
                                  << "CloudListView4";
    }

    void lowerCloudListsTakeTheRestOfTheirPage() {
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        window_->setActiveTab(MainTab::CloudEMail);
        auto* cloudTabs = window_->findChild<QTabWidget*>(QStringLiteral("TabControl3"));
        QWidget* upperList = cloudTabs->findChild<QWidget*>(upper);
        QWidget* lowerList = cloudTabs->findChild<QWidget*>(lower);
        // Brings forward the page that holds the upper list. If none does, the current page stays
        // and the check for the lower list in the loop below decides.
        for (int i = 0; i < cloudTabs->count(); ++i) {
            if (cloudTabs->widget(i)->isAncestorOf(upperList)) {
                cloudTabs->setCurrentIndex(i);
            }
        }
        for (const QSize& size : {QSize(1100, 720), QSize(1500, 1000)}) {
            resize(size.width(), size.height());
            QWidget* page = cloudTabs->currentWidget();
            QVERIFY(page->isAncestorOf(lowerList) && lowerList->isVisible());
            const QRect up = inWindow(upperList);
            const QRect down = inWindow(lowerList);
            // bottom() is the last row inside, so the extra 1 turns the difference into free rows:
            // an upper list ending at 199 and a lower one starting at 203 leave 200, 201 and 202,
            // which is 3.
            QCOMPARE(down.top() - up.bottom() - 1, 3);
            QCOMPARE(down.width(), up.width());
            // Allows up to 10 pixels for the margins of both sides together.
            QVERIFY(down.width() >= page->width() - 10);
            // Down to the page's margin: nothing left over below it.
            QVERIFY(inWindow(page).bottom() - down.bottom() <= 5);
        }
    }

    // Ends the window while the directory and the fakes it was built with still exist.
    void cleanupTestCase() { window_.reset(); }
};

// Supplies main(), which creates the application object before the test object. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowLayoutTest)
#include "tst_windowlayout.moc"
