/*
 * Builds the main window's two toolbars and its status bar, and wires their buttons, shortcuts and
 * timers to the window's handlers. Each button on the first bar is made by one helper, which also
 * records the action that shows or hides it. Widgets kept in members are changed later by the
 * pages' callbacks, while buttons held in local variables are wired up here and then left to Qt's
 * parent ownership. Two repeating timers drive the clock and the media page, and both allow for
 * that page not being made yet.
 */
#include "app/ClickableLabel.h"
#include "app/Helpers.h"
#include "app/MainWindow.h"
#include "app/Named.h"
#include "media/MediaTab.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// The main window's toolbars and status bar.

namespace lumetra {

namespace {

// Where the program can be downloaded again.
const QString kDownloadPage = QStringLiteral("https://lumetra.org/download");

} // namespace

// Appends to the end of ToolBar1, so ToolBar1 must already exist and the order of the calls is the
// order of the buttons on screen. The name becomes part of the contract where other code looks a
// button up by it, as keepHelpAtTheRight does with "THelpBtn".
QToolButton* MainWindow::toolButton(const char* name, const QString& caption, const QString& hint) {
    auto* button = named<QToolButton>(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Tab can reach the button, but a mouse click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumWidth(49);
    // A widget on a toolbar is shown and hidden through its action.
    toolActions_.insert(button, ToolBar1->addWidget(button));
    return button;
}

// The left-to-right order is fixed by the sequence of calls below, so moving a block moves its
// button.
void MainWindow::createToolBars() {
    ToolBar1 = named<QToolBar>("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFixedHeight(40);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    TOpenBtn = toolButton("TOpenBtn", QStringLiteral("Open"),
                          QStringLiteral("Open Photo or Multimedia File for Tab Function"));
    TPrevBtn = toolButton("TPrevBtn", QStringLiteral("Previous"), QStringLiteral("View Previous Photo"));
    TNextBtn = toolButton("TNextBtn", QStringLiteral("Next"), QStringLiteral("View Next Photo"));
    UndoBtn = toolButton("UndoBtn", QStringLiteral("Undo"), QStringLiteral("Undo Last Edit"));
    FavoriteBtn = toolButton("FavoriteBtn", QStringLiteral("Favorite"),
                             QStringLiteral("Save current Photo to Favorites"));
    SaveBtn =
        toolButton("SaveBtn", QStringLiteral("Save"), QStringLiteral("Permanently Save Edits to Photo"));
    QToolButton* print = toolButton("PrintBtn", QStringLiteral("Print"), QStringLiteral("Print Photo"));
    connect(print, &QToolButton::clicked, this, &MainWindow::PrintBtnClick);
    QToolButton* deleteButton =
        toolButton("DeleteBtn", QStringLiteral("Delete"),
                   QStringLiteral("Delete Photo, Photo in Organizer or Photo in Slide Show"));
    connect(deleteButton, &QToolButton::clicked, this, &MainWindow::DeleteBtnClick);
    SendPictBtn = toolButton("SendPictBtn", QStringLiteral("Send"),
                             QStringLiteral("Send Photo to another User on the LAN"));
    SendPictBtn->setEnabled(false); // until a peer is listed
    connect(SendPictBtn, &QToolButton::clicked, this, &MainWindow::SendPictBtnClick);
    QToolButton* mail = toolButton("OrgEMBtn", QStringLiteral("EMail"), QStringLiteral("EMail Photo"));
    connect(mail, &QToolButton::clicked, this, &MainWindow::OrgEMBtnClick);
    QToolButton* share =
        toolButton("ShareBtn", QStringLiteral("Internet"), QStringLiteral("Load Photo on the Internet"));
    connect(share, &QToolButton::clicked, this, &MainWindow::ShareBtnClick);
    QToolButton* camera =
        toolButton("CameraBtn", QStringLiteral("Camera"), QStringLiteral("Take Photo on Device Camera"));
    connect(camera, &QToolButton::clicked, this, &MainWindow::CameraBtnClick);
    // Kept as a group because the organizer's showUploadButtons callback shows or hides all three
    // together.
    uploadButtons_ = {toolButton("TUpldGoogBtn", QStringLiteral("Google"),
                                 QStringLiteral("Upload Photo Album to Google Photos")),
                      toolButton("TUpldflckrBtn", QStringLiteral("flickr"),
                                 QStringLiteral("Upload Photo Album to flckr Photos")),
                      toolButton("TUpldFBBtn", QStringLiteral("Facebook"),
                                 QStringLiteral("Upload Photo Album to Facebook Photos"))};
    // They start hidden. The lookup relies on toolButton having recorded an action for each
    // button; for an unrecorded one value() would give null.
    for (QToolButton* upload : std::as_const(uploadButtons_)) {
        toolActions_.value(upload)->setVisible(false);
    }
    QToolButton* groups = toolButton("GroupBtn", QStringLiteral("Groups"),
                                     QStringLiteral("Create Groups for Photo Organizer or Favorites"));
    QToolButton* optionsButton =
        toolButton("OptionsBtn", QStringLiteral("Options"), QStringLiteral("Set Lumetra Options"));
    // Help keeps to the window's right edge, 25 in from it, whatever the window's width.
    auto* helpGap = new QWidget;
    helpGap->setObjectName(QStringLiteral("HelpGap"));
    // A toolbar has no stretch of its own, so this expanding widget takes the spare width and
    // pushes whatever is added after it to the right.
    helpGap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Empty room, not a control: the styles' look for the bar's widgets stays off it.
    helpGap->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    ToolBar1->addWidget(helpGap);
    QToolButton* help = toolButton("THelpBtn", QStringLiteral("Help"), QStringLiteral("Help with Lumetra"));
    auto* helpMargin = new QWidget;
    helpMargin->setObjectName(QStringLiteral("HelpMargin"));
    // keepHelpAtTheRight finds this widget by its name and corrects the width. If Help ends 35
    // from the window's edge while the margin is 25, the bar itself takes 10, and the margin
    // becomes 25 + 25 - 35 = 15.
    helpMargin->setFixedWidth(25); // less the bar's own insets, once it is laid out (FormResize)
    helpMargin->setStyleSheet(helpGap->styleSheet());
    ToolBar1->addWidget(helpMargin);

    // The action belongs to the button but is added to the window, so the keys work without the
    // button having focus. Going through click() means a disabled button ignores its shortcut too,
    // and keys and mouse share one handler.
    const auto shortcut = [this](QToolButton* button, const QKeySequence& keys) {
        auto* action = new QAction(button);
        action->setShortcut(keys);
        addAction(action);
        connect(action, &QAction::triggered, button, &QToolButton::click);
    };
    shortcut(TOpenBtn, QKeySequence::Open);
    shortcut(SaveBtn, QKeySequence::Save);
    shortcut(UndoBtn, QKeySequence::Undo);
    shortcut(TPrevBtn, QKeySequence(Qt::ALT | Qt::Key_Left));
    shortcut(TNextBtn, QKeySequence(Qt::ALT | Qt::Key_Right));
    shortcut(help, QKeySequence::HelpContents);
    // Standard keys come from the platform; where it defines none for an entry, the sequence is
    // empty and the action has no shortcut.
    shortcut(optionsButton, QKeySequence::Preferences);

    connect(TOpenBtn, &QToolButton::clicked, this, &MainWindow::TOpenBtnClick);
    connect(UndoBtn, &QToolButton::clicked, this, &MainWindow::UndoBtnClick);
    connect(SaveBtn, &QToolButton::clicked, this, &MainWindow::SaveBtnClick);
    connect(FavoriteBtn, &QToolButton::clicked, this, &MainWindow::FavoriteBtnClick);
    connect(TPrevBtn, &QToolButton::clicked, this, [this] { stepViewed(-1); });
    connect(TNextBtn, &QToolButton::clicked, this, [this] { stepViewed(1); });
    connect(optionsButton, &QToolButton::clicked, this, &MainWindow::OptionsBtnClick);
    connect(help, &QToolButton::clicked, this, &MainWindow::THelpBtnClick);
    // TGroup1 is read at the click, not now, so it need not exist while the toolbars are being
    // made.
    connect(groups, &QToolButton::clicked, this, [this] { TGroup1->show(); });

    ToolBar3 = named<QToolBar>("ToolBar3");
    ToolBar3->setMovable(false);
    ToolBar3->setFixedHeight(40);
    addToolBar(Qt::TopToolBarArea, ToolBar3);
    auto* label36 = named<ClickableLabel>(
        "Label36", QStringLiteral("Download 32bit Lumetra to Resolve 64 bit SSL "
                                  "Library Problem & MediaPlayer Plays more MP4s etc. "));
    label36->setCursor(Qt::PointingHandCursor);
    // The notice may be cut on a narrow window rather than hold the window wide.
    label36->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* download = named<QPushButton>("DownLoadBtn", QStringLiteral("Download"));
    ToolBar3->addWidget(label36);
    ToolBar3->addWidget(download);
    // Shared by the notice and the button. Override cursors stack, so each one set needs its own
    // restore.
    const auto openDownloadPage = [] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ShellOpen(kDownloadPage);
        QApplication::restoreOverrideCursor();
    };
    connect(label36, &ClickableLabel::clicked, this, openDownloadPage);
    connect(download, &QPushButton::clicked, this, openDownloadPage);
    // The bar starts hidden and takes no room in the window until it is shown.
    ToolBar3->hide();
}

void MainWindow::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setFixedHeight(30);
    bar->setSizeGripEnabled(true);
    MnuBtn1 = named<QToolButton>("MnuBtn1");
    MnuBtn1->setFixedSize(27, 27);
    MnuBtn1->setIcon(style()->standardIcon(QStyle::SP_TitleBarMenuButton));
    MnuBtn1->setToolTip(QStringLiteral("Menu"));
    // Shared by several pages: the editor writes the shown path here, the batch page its status,
    // and the thumbnail list its source, the last only while its own tab is active.
    Label3A = named<QLabel>("Label3A");
    Label3A->setWordWrap(true);
    Label35 = named<QLabel>("Label35");
    Label35->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the rest of the bar still as the length of the date and time changes.
    Label35->setFixedWidth(206);
    bar->addWidget(MnuBtn1);
    // The stretch of 1 gives this label the width left over by the menu button and the clock.
    bar->addWidget(Label3A, 1);
    bar->addPermanentWidget(Label35);
    connect(MnuBtn1, &QToolButton::clicked, this, &MainWindow::MnuBtn1Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    // Runs once a second. The clock is refreshed on every tab, the playing position only while the
    // MultiMedia tab is in front.
    const auto tick = [this] {
        Label35->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
        if (mediaTab_ && activeTab() == MainTab::MultiMedia) {
            mediaTab_->updatePosition();
        }
    };
    connect(Timer1, &QTimer::timeout, this, tick);
    // Called once by hand, or the clock would stay blank for the first second.
    tick();
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // Only the starting interval: the media page changes it through its setTimer2Interval
    // callback.
    Timer2->setInterval(3000);
    // The MultiMedia tab may be made after the timer starts.
    connect(Timer2, &QTimer::timeout, this, [this] {
        // Unlike the clock's tick, this does not ask which tab is active, so the media page gets
        // its call behind other tabs as well.
        if (mediaTab_) {
            mediaTab_->Timer2Timer();
        }
    });
    Timer2->start();
}

} // namespace lumetra
