#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "editor/DrawPanel.h"
#include "editor/EditSession.h"
#include "editor/EditTab.h"
#include "editor/FiltersPanel.h"
#include "editor/MergePanel.h"
#include "editor/PictureView.h"
#include "editor/ShapesPanel.h"
#include "editor/TextPanel.h"
#include "filters/FilterRegistry.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace lumetra;

namespace {

class DrawingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<EditSession> edit_;
    std::unique_ptr<EditTab> tab_;

    void pointer(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), tab_->Image1->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(tab_->Image1, &event);
    }

    void drag(QPoint from, QPoint to) {
        pointer(QEvent::MouseButtonPress, from);
        pointer(QEvent::MouseMove, (from + to) / 2);
        pointer(QEvent::MouseMove, to);
        pointer(QEvent::MouseButtonRelease, to);
    }

    bool dark(int x, int y) const { return qGray(edit_->Image1.pixel(x, y)) < 60; }

private Q_SLOTS:
    void init() {
        AppPaths paths;
        paths.rootPath = dir_.path();
        paths.createDataFolders();
        session_ = std::make_unique<Session>(paths);
        edit_ = std::make_unique<EditSession>(*session_);
        tab_ = std::make_unique<EditTab>(*session_, *edit_, prompter_, dialogs_,
                                         [](const QString&) { return false; });
        tab_->resize(1000, 700);
        tab_->show();
        QImage white(300, 200, QImage::Format_RGB32);
        white.fill(Qt::white);
        const QString path = dir_.filePath(QStringLiteral("white.png"));
        white.save(path);
        QVERIFY(tab_->openPicture(path));
        tab_->TabControl2->setCurrentWidget(tab_->draw); // pixel for pixel from here on
    }

    void cleanup() {
        tab_.reset();
        edit_->ClearUndoImages();
    }

    // The rectangle runs from the press point to the release point, with the chosen pen.
    void rectangleCoversTheDraggedBox() {
        tab_->draw->TDRect->click();
        const int before = session_->IMAGE_ARRPOS;
        drag(QPoint(100, 100), QPoint(150, 120));
        for (const QPoint corner : {QPoint(100, 100), QPoint(150, 100), QPoint(100, 120), QPoint(150, 120)}) {
            QVERIFY2(dark(corner.x(), corner.y()),
                     qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        }
        QVERIFY(dark(125, 100));
        QVERIFY(!dark(125, 110)); // not filled
        QVERIFY(!dark(151, 121));
        QVERIFY(!dark(250, 199));
        QCOMPARE(session_->IMAGE_ARRPOS, before + 1);
        QVERIFY(session_->NEEDSAVE_FLG);

        // Dragged up and to the left, the same box.
        tab_->draw->setDrawColor(Qt::white);
        drag(QPoint(150, 120), QPoint(100, 100));
        QVERIFY(!dark(100, 100));
        QVERIFY(!dark(150, 120));
    }

    // Zoomed in, a figure still lands under the pointer: view positions map to picture pixels.
    void zoomedViewKeepsFiguresUnderThePointer() {
        tab_->Image1->zoomBy(0.5); // one and a half times the size
        tab_->draw->TDRect->click();
        drag(QPoint(150, 150), QPoint(225, 180));
        QVERIFY(dark(100, 100));
        QVERIFY(dark(150, 120));
        QVERIFY(!dark(190, 150)); // where the view's own coordinates would have put it
    }

    void filledEllipseAndPenSize() {
        tab_->draw->TDEclipse->click();
        tab_->draw->CHKFILL->setChecked(true);
        drag(QPoint(20, 20), QPoint(80, 60));
        QVERIFY(dark(50, 40));  // the middle is filled
        QVERIFY(!dark(21, 21)); // the corner of the box is outside the ellipse
    }

    void arcWithUntouchedSlidersIsTheUpperHalf() {
        tab_->draw->TDArch->click();
        pointer(QEvent::MouseButtonPress, QPoint(100, 100));
        pointer(QEvent::MouseButtonRelease, QPoint(50, 50)); // radii 50 and 50 around the press point
        QVERIFY(dark(100, 50));                              // the top of the circle
        QVERIFY(!dark(100, 150));                            // not the bottom
        QVERIFY(dark(51, 100) || dark(50, 100));
    }

    void clickInDotModeLeavesOneDot() {
        tab_->draw->TDDots->click();
        pointer(QEvent::MouseButtonPress, QPoint(40, 40));
        pointer(QEvent::MouseButtonRelease, QPoint(40, 40));
        QVERIFY(dark(40, 40));
        QVERIFY(!dark(42, 40));
    }

    void rightClickSwitchesEveryModeOff() {
        tab_->draw->TDLine->click();
        session_->DRAW2_FLG = session_->DRAW4_FLG = true;
        pointer(QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton);
        QVERIFY(!session_->DRAW_FLG && !session_->DRAW2_FLG && !session_->DRAW3_FLG && !session_->DRAW4_FLG);
        const QImage before = edit_->Image1;
        drag(QPoint(10, 10), QPoint(60, 60));
        QCOMPARE(edit_->Image1, before); // nothing is drawn any more
    }

    void aFilterDropsTheDrawingAndUndoBringsItBack() {
        tab_->draw->TDRect->click();
        drag(QPoint(10, 10), QPoint(60, 40));
        QVERIFY(dark(10, 10));
        tab_->showEditSubTab();
        tab_->fillFilterCategories();
        FiltersPanel* filters = tab_->filters;
        const QString category = FilterRegistry::instance().describe(QStringLiteral("Invert"))->category;
        filters->ListBox1->setCurrentItem(
            filters->ListBox1->findItems(QStringLiteral("  ") + category, Qt::MatchExactly).first());
        filters->ListBox1Click();
        filters->ListBox2->setCurrentItem(
            filters->ListBox2->findItems(QStringLiteral("  Invert"), Qt::MatchExactly).first());
        filters->ListBox2Click();
        QTRY_VERIFY(!filters->busy());
        QVERIFY(dark(30, 30)); // the loaded white picture, inverted: no rectangle on it
        QVERIFY(dark(10, 10));
        QCOMPARE(edit_->Image1.pixel(10, 10), edit_->Image1.pixel(30, 30));
        tab_->UndoBtnClick();
        QVERIFY(dark(10, 10));
        QVERIFY(!dark(30, 30));
    }

    void textRectangleFromThePressPoint() {
        tab_->text->Memo1->setPlainText(QStringLiteral("Hello"));
        tab_->text->ListBox10->setCurrentRow(4); // 12
        tab_->text->TDrwOnOffBtn2->click();
        QVERIFY(session_->DRAW4_FLG);
        QCOMPARE(session_->DRAW_MODE, QStringLiteral("FONT"));
        pointer(QEvent::MouseButtonPress, QPoint(300, 200));
        QCOMPARE(tab_->draw->textRectangle(), QRectF(QPointF(250, 150), QPointF(300 + 100 * 12, 200 + 12)));
        pointer(QEvent::MouseButtonRelease, QPoint(300, 200));
        // The text sits at the bottom of its rectangle, from its left edge on: pressed at (100, 100),
        // in the band from y 100 to 112 beginning at x 50.
        pointer(QEvent::MouseButtonPress, QPoint(100, 100));
        pointer(QEvent::MouseButtonRelease, QPoint(100, 100));
        const auto inked = [&](int x0, int x1, int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    if (dark(x, y)) {
                        return true;
                    }
                }
            }
            return false;
        };
        QVERIFY(inked(50, 100, 100, 113));
        QVERIFY(!inked(50, 100, 60, 95));
    }

    void textGoesIntoTheLastRectangleThenItsOwn() {
        tab_->draw->TDRect->click();
        drag(QPoint(10, 10), QPoint(60, 40));
        drag(QPoint(20, 120), QPoint(120, 180));
        tab_->text->Memo1->setPlainText(QStringLiteral("Hi"));
        tab_->text->TDrwOnOffBtn2->click();
        pointer(QEvent::MouseButtonPress, QPoint(250, 30));
        QCOMPARE(tab_->draw->textRectangle(), QRectF(QPointF(20, 120), QPointF(120, 180)));
        pointer(QEvent::MouseButtonRelease, QPoint(250, 30));
        pointer(QEvent::MouseButtonPress, QPoint(100, 60));
        QCOMPARE(tab_->draw->textRectangle().topLeft(), QPointF(50, 10));
        pointer(QEvent::MouseButtonRelease, QPoint(100, 60));
    }

    void boldItalicUnderlineTogether() {
        tab_->text->CHKFONTBOLD->setChecked(true);
        tab_->text->CHKFONTITALIC->setChecked(true);
        tab_->text->CHKFONTUNDRL->setChecked(true);
        const QFont font = tab_->text->textFont();
        QVERIFY(font.bold() && font.italic() && font.underline() && !font.strikeOut());
        QCOMPARE(font.pixelSize(), 12);
        // A family the machine lacks still gives a usable font.
        QVERIFY(!QFontInfo(font).family().isEmpty());
    }

    // "SQUARE" with the start settings: a filled square from (130, 130) to (160, 160) and the inner
    // outline two units up and left.
    void squarePlacedWithItsInnerOutline() {
        edit_->Image1.fill(QColor(128, 128, 128));
        edit_->Image6 = edit_->Image1;
        ShapesPanel* shapes = tab_->shapes;
        shapes->ListBox8->setCurrentRow(47);
        QCOMPARE(shapes->ListBox8->currentItem()->text(), QStringLiteral("SQUARE"));
        shapes->ListBox8ItemClick();
        QVERIFY(shapes->GRPSHPINN->isEnabled());
        shapes->TDrwOnOffBtn->click();
        QVERIFY(session_->DRAW2_FLG);
        pointer(QEvent::MouseButtonPress, QPoint(100, 100));
        pointer(QEvent::MouseButtonRelease, QPoint(100, 100));
        const auto grey = [&](int x, int y) { return qGray(edit_->Image1.pixel(x, y)); };
        QCOMPARE(grey(145, 145), 255); // filled with the panel's colour, white at start
        QVERIFY(grey(160, 145) < 60);  // the outline in the pen's colour, where the fill does not cover it
        QCOMPARE(grey(128, 140), 255); // the inner outline, moved by -2
        QCOMPARE(grey(120, 120), 128); // outside
    }

    void halfCircleAndDisabledOutlineControls() {
        ShapesPanel* shapes = tab_->shapes;
        shapes->ListBox8->setCurrentItem(
            shapes->ListBox8->findItems(QStringLiteral("CIRCLE 90 LB"), Qt::MatchExactly).first());
        shapes->ListBox8ItemClick();
        QVERIFY(!shapes->GRPSHPINN->isEnabled());
        QVERIFY(!shapes->GRPSHPOUT->isEnabled());
        shapes->ListBox8->setCurrentItem(
            shapes->ListBox8->findItems(QStringLiteral("CIRCLE 180 T"), Qt::MatchExactly).first());
        shapes->ListBox8ItemClick();
        shapes->RDSHAPFILL->setChecked(false);
        shapes->DRWFIL_FLG = false;
        shapes->TDrwOnOffBtn->click();
        pointer(QEvent::MouseButtonPress, QPoint(200, 100));
        pointer(QEvent::MouseButtonRelease, QPoint(200, 100));
        QVERIFY(dark(200, 60));   // the top of the circle of radius 40
        QVERIFY(!dark(200, 140)); // not its bottom
    }

    void mergeCopiesTheSelectedAreaAroundThePress() {
        QImage second(100, 80, QImage::Format_RGB32);
        second.fill(Qt::red);
        {
            QPainter painter(&second);
            painter.fillRect(QRect(10, 10, 20, 20), Qt::blue);
        }
        MergePanel* merge = tab_->merge;
        merge->setSecondPicture(second);
        merge->TDrwOnOffBtn3->click();
        QVERIFY(session_->DRAW3_FLG);
        const auto onSecond = [&](QEvent::Type type, QPoint at) {
            QMouseEvent event(type, QPointF(at), merge->Image8->mapToGlobal(QPointF(at)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(merge->Image8, &event);
        };
        // Dragged up and left: the area is still the box between the two points.
        onSecond(QEvent::MouseButtonPress, QPoint(30, 30));
        onSecond(QEvent::MouseMove, QPoint(10, 10));
        onSecond(QEvent::MouseButtonRelease, QPoint(10, 10));
        QCOMPARE(merge->WKRECT2, QRectF(10, 10, 20, 20));

        merge->TDMergeBtn->click();
        QVERIFY(session_->DRAW2_FLG);
        QCOMPARE(session_->DRAW_MODE, QStringLiteral("MERGE"));
        QVERIFY(session_->DRAW3_FLG); // selection may stay on
        const int before = session_->IMAGE_ARRPOS;
        pointer(QEvent::MouseButtonPress, QPoint(150, 100));
        QCOMPARE(tab_->draw->textRectangle(), QRectF(QPointF(100, 50), QPointF(170, 120)));
        pointer(QEvent::MouseButtonRelease, QPoint(150, 100));
        const QColor middle = edit_->Image1.pixelColor(135, 85);
        QVERIFY(middle.blue() > 200 && middle.red() < 60);
        QCOMPARE(edit_->Image1.pixelColor(95, 85), QColor(Qt::white));
        QCOMPARE(session_->IMAGE_ARRPOS, before + 1);

        const double scale = merge->Image8->scaleX();
        QTest::mouseClick(merge->Image8, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(merge->Image8->scaleX(), scale + 0.01);
    }

    void drawingOnWithoutAToolStillRecords() {
        session_->NEEDSAVE_FLG = false;
        tab_->draw->TDOnOff->click();
        QVERIFY(session_->DRAW_FLG);
        QVERIFY(session_->DRAW_MODE.isEmpty());
        const int before = session_->IMAGE_ARRPOS;
        pointer(QEvent::MouseButtonPress, QPoint(30, 30));
        pointer(QEvent::MouseButtonRelease, QPoint(30, 30));
        QCOMPARE(session_->IMAGE_ARRPOS, before + 1);
        QVERIFY(session_->NEEDSAVE_FLG);
        QVERIFY(!dark(30, 30));
        tab_->draw->TDOnOff->click();
        QVERIFY(!session_->DRAW_FLG);
    }
};

} // namespace

QTEST_MAIN(DrawingTest)
#include "tst_drawing.moc"
