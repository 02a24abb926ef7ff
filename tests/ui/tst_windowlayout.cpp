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
    list->doItemsLayout();
    const int top = list->visualItemRect(list->item(0)).top();
    int columns = 0;
    for (int i = 0; i < list->count(); ++i) {
        columns += list->visualItemRect(list->item(i)).top() == top ? 1 : 0;
    }
    return columns;
}

// Inside a scroll area's viewport the contents may be larger than what shows: that is what scrolls.
bool scrolledContents(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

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
        if (!child->isVisible() || child->isWindow()) {
            continue;
        }
        if (child->width() <= 0 || child->height() <= 0) {
            faults.append(QStringLiteral("no area: ") + describe(child));
        } else if (!scrolledContents(child) && !child->parentWidget()->rect().contains(child->geometry())) {
            faults.append(QStringLiteral("outside: ") + describe(child));
        }
    }
    return faults;
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    std::unique_ptr<MainWindow> window_;

    QTabWidget* tabs() const { return window_->findChild<QTabWidget*>(QStringLiteral("TabControl1")); }
    void resize(int width, int height) {
        window_->resize(width, height);
        settle();
    }

private Q_SLOTS:
    void initTestCase() {
        window_ = std::make_unique<MainWindow>(pathsFor(dir_.path()), &dialogs_, &prompter_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->quickStartWindow()->close();
        for (int i = 0; i < 14; ++i) {
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 25, 200, 200));
            window_->thumbnailsTab()->AddThumbNailBitmap(picture, QStringLiteral("Picture %1.jpg").arg(i));
        }
    }

    void thumbnailColumnsFollowTheWindowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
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
        QCOMPARE(window_->width(), width);
        QListWidget* list = window_->thumbnailsTab()->ListBox7;
        QCOMPARE(shownColumns(list), columns);
        // The whole grid fits across: no sideways scrolling.
        QVERIFY(list->visualItemRect(list->item(columns - 1)).right() < list->viewport()->width());
        // Picture and two caption lines inside each cell, the next row starting below.
        const QRect first = list->visualItemRect(list->item(0));
        const QRect below = list->visualItemRect(list->item(columns));
        QVERIFY(first.height() >= list->iconSize().height() + 2 * list->fontMetrics().lineSpacing());
        QVERIFY2(below.top() > first.bottom(),
                 qPrintable(QStringLiteral("%1 then %2").arg(first.bottom()).arg(below.top())));
    }

    void pagesMadeAfterResizeTakeTheWindowsColumns() {
        // A progressive start: the window is resized before the ThumbNails page exists.
        QTemporaryDir dir;
        MainWindow window(pathsFor(dir.path()), MainWindow::Build::Progressive, &dialogs_, &prompter_);
        window.resize(460, 500);
        QVERIFY(!window.thumbnailsTab());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(610, 500); // still no page to lay out
        window.finishBuilding();
        QVERIFY(window.thumbnailsTab());
        QCOMPARE(window.thumbnailsTab()->columns(), 5);
        window.quickStartWindow()->close();
    }

    void noPageHasEmptyOrStrayControls_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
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
        QStringList faults;
        int checked = 0;
        for (int i = 0; i < tabs()->count(); ++i) {
            tabs()->setCurrentIndex(i);
            settle();
            QWidget* page = tabs()->currentWidget();
            checked += int(page->findChildren<QWidget*>().size());
            for (const QString& fault : misplaced(page)) {
                faults.append(tabs()->tabText(i) + QStringLiteral(": ") + fault);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY(checked > 300); // every page was there to look at
    }

    void layout1MovesOnlyWhileASplitterIsHeld() {
        window_->setActiveTab(MainTab::Edit);
        resize(1287, 800);
        EditTab* edit = window_->editTab();
        FiltersPanel* filters = edit->filters;
        Session& session = window_->session();
        QWidget* layout1 = filters->Layout1;
        const int below = filters->Splitter5->height();
        const int halfTab = qRound(edit->TabControl2->height() / 2.0);
        QCOMPARE(layout1->height(), halfTab); // as the window's resize leaves it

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
            QCOMPARE(layout1Change, drag.pressed && vertical ? -drag.by.y() : 0);
            QCOMPARE(panelChange, drag.pressed && !vertical ? drag.by.x() : 0);
            // Layout1 fills below the lists whatever moved.
            QCOMPARE(layout1->geometry().bottom(), below - 1);
            QCOMPARE(filters->ListBox1->height() + layout1->height() + filters->Splitter5->handleWidth(),
                     below);
        }
        // The two filter lists stay equal, 3 apart.
        QVERIFY(qAbs(filters->ListBox1->width() - filters->ListBox2->width()) <= 1);
        QCOMPARE(filters->ListBox2->x() - (filters->ListBox1->x() + filters->ListBox1->width()), 3);
    }

    void transitionSliderIsNeverReachedByTab() {
        window_->setActiveTab(MainTab::MultiMedia);
        resize(969, 628);
        auto* media = window_->findChild<MediaTab*>();
        QSlider* slider = media->TrackBar12;
        QVERIFY(!slider->isVisible());
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        media->TreeView3->setFocus();
        QCOMPARE(QApplication::focusWidget(), media->TreeView3);
        const int value = slider->value();
        QSet<QWidget*> reached;
        for (int i = 0; i < 120; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.insert(QApplication::focusWidget());
            QVERIFY(QApplication::focusWidget() != slider);
        }
        QVERIFY(reached.size() > 5); // Tab did go round the window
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
                [&] {
                    QCOMPARE(mail->Edit15->width(), memo.width());
                    QCOMPARE(list.left(), memo.left());
                    QCOMPARE(list.width(), memo.width());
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
        const Shape small = measure();
        resize(1500, 1000);
        const Shape large = measure();
        const QSize panelGrowth = large.panel - small.panel;
        QVERIFY(panelGrowth.height() > 100);
        // Every pixel of height the panel gains goes to its main control.
        QCOMPARE(large.grower.height() - small.grower.height(), panelGrowth.height());
        if (static_cast<MainTab>(tab) != MainTab::Organize) {
            QCOMPARE(large.grower.width() - small.grower.width(), panelGrowth.width());
        }
    }

    void cleanupTestCase() { window_.reset(); }
};

QTEST_MAIN(WindowLayoutTest)
#include "tst_windowlayout.moc"
