#include "editor/EditTab.h"

#include "app/FileDialogs.h"
#include "app/IoError.h"
#include "app/Named.h"
#include "app/Numbers.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "editor/DrawPanel.h"
#include "editor/EditSession.h"
#include "editor/FiltersPanel.h"
#include "editor/MergePanel.h"
#include "editor/PictureFile.h"
#include "editor/PictureView.h"
#include "editor/ShapesPanel.h"
#include "editor/TextPanel.h"
#include "filetypes/DialogFilters.h"
#include "filetypes/FileTypes.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace lumetra {

EditTab::EditTab(Session& session, EditSession& edit, Prompter& prompter, FileDialogs& dialogs,
                 std::function<bool(const QString&)> confirm, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , edit_(edit)
    , prompter_(prompter)
    , dialogs_(dialogs)
    , confirm_(std::move(confirm)) {
    setObjectName(QStringLiteral("TabEdit"));
    Image1 = new PictureView;
    Image1->resize(400, 230);
    ScrollBox1 = named<QScrollArea>("ScrollBox1");
    ScrollBox1->setWidget(Image1);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignCenter);

    TabControl2 = named<QTabWidget>("TabControl2");
    TabControl2->setMinimumWidth(340);
    TabControl2->addTab(buildEditSubTab(), QStringLiteral("Edit"));
    draw = new DrawPanel(session_, edit_, Image1, prompter_);
    TabControl2->addTab(draw, QStringLiteral("Draw"));
    shapes = new ShapesPanel(session_);
    draw->setShapesPanel(shapes);
    TabControl2->addTab(shapes, QStringLiteral("Shapes"));
    connect(shapes, &ShapesPanel::placementSwitched, draw, &DrawPanel::switchShapePlacement);
    text = new TextPanel(session_);
    draw->setTextPanel(text);
    TabControl2->addTab(text, QStringLiteral("Text"));
    merge = new MergePanel(session_, dialogs_);
    draw->setMergePanel(merge);
    TabControl2->addTab(merge, QStringLiteral("Merge"));
    connect(merge, &MergePanel::placementSwitched, draw, &DrawPanel::switchMergePlacement);
    connect(text, &TextPanel::placementSwitched, draw, &DrawPanel::switchTextPlacement);

    Splitter4 = named<QSplitter>("Splitter4", Qt::Horizontal);
    Splitter4->addWidget(TabControl2);
    Splitter4->addWidget(ScrollBox1);
    Splitter4->setStretchFactor(1, 1);
    Splitter4->setSizes({360, 900});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter4);

    // A press on either splitter's handle marks a drag until the button is let go; the splitters move
    // only while it is held.
    Splitter4->handle(1)->installEventFilter(this);
    filters->Splitter5->handle(1)->installEventFilter(this);

    buildMenu();
    connect(TabControl2, &QTabWidget::currentChanged, this, [this] { TabControl2Change(); });
    connect(Image1, &PictureView::clicked, this,
            [this] { session_.FOCUSEDCONTROL = QStringLiteral("IMAGE1"); });
    connect(Image1, &PictureView::doubleClicked, this, [this] {
        Image1->setMode(Image1->mode() == PictureView::Mode::Stretch ? PictureView::Mode::Original
                                                                     : PictureView::Mode::Stretch);
        session_.FOCUSEDCONTROL = QStringLiteral("IMAGE1");
    });
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu4->popup(Image1->mapToGlobal(at)); });
    connect(filters, &FiltersPanel::pictureChanged, this, &EditTab::showPicture);
    connect(Image1, &PictureView::fileDropped, this, &EditTab::Image1DragDrop);
    connect(draw, &DrawPanel::pictureChanged, this, &EditTab::showPicture);
    connect(draw, &DrawPanel::statusText, this, &EditTab::pathShown);
    // Snapshot files are written on a worker thread; its failures arrive here queued.
    connect(
        &edit_.snapshots(), &SnapshotStore::writeFailed, this,
        [this](const QString& message) { prompter_.warn(message); }, Qt::QueuedConnection);
}

QWidget* EditTab::buildEditSubTab() {
    TabItem6 = named<QWidget>("TabItem6");
    SendBtn = named<QPushButton>("SendBtn", QStringLiteral("Send"));
    FlipBtn = named<QPushButton>("FlipBtn", QStringLiteral("Flip"));
    RotateBtn = named<QPushButton>("RotateBtn", QStringLiteral("Rotate"));
    ResizeBtn = named<QPushButton>("ResizeBtn", QStringLiteral("Resize"));
    MoveBtn = named<QPushButton>("MoveBtn", QStringLiteral("Right"));
    TrackBar1 = named<QSlider>("TrackBar1", Qt::Horizontal);
    TrackBar1->setRange(0, 360);
    Label26 = named<QLabel>("Label26");
    Switch1 = named<QCheckBox>("Switch1", QStringLiteral("Top to Bottom"));
    RSzeHBtn = named<QLineEdit>("RSzeHBtn");
    RSzeHBtn->setPlaceholderText(QStringLiteral("Height"));
    RSzeWBtn = named<QLineEdit>("RSzeWBtn");
    RSzeWBtn->setPlaceholderText(QStringLiteral("Width"));
    CHKASPK = named<QCheckBox>("CHKASPK", QStringLiteral("Aspect"));
    CHKASPK->setChecked(true);
    for (QWidget* hidden :
         {static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(Label26), static_cast<QWidget*>(Switch1),
          static_cast<QWidget*>(RSzeHBtn), static_cast<QWidget*>(RSzeWBtn), static_cast<QWidget*>(CHKASPK)}) {
        hidden->hide();
    }
    filters = new FiltersPanel(session_, edit_, Image1, prompter_);
    Panel10 = named<QWidget>("Panel10");

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {SendBtn, FlipBtn, RotateBtn, ResizeBtn, MoveBtn}) {
        buttons->addWidget(button);
    }
    auto* tools = new QGridLayout;
    tools->addWidget(TrackBar1, 0, 0, 1, 2);
    tools->addWidget(Label26, 1, 0, 1, 2);
    tools->addWidget(Switch1, 2, 0, 1, 2);
    tools->addWidget(RSzeHBtn, 3, 0);
    tools->addWidget(RSzeWBtn, 3, 1);
    tools->addWidget(CHKASPK, 4, 0);
    auto* panel = new QVBoxLayout(Panel10);
    panel->setContentsMargins(4, 4, 4, 4);
    panel->addLayout(buttons);
    panel->addLayout(tools);
    panel->addWidget(filters, 1);
    auto* layout = new QVBoxLayout(TabItem6);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel10);

    connect(RotateBtn, &QPushButton::clicked, this, &EditTab::RotateBtnClick);
    connect(TrackBar1, &QSlider::valueChanged, this, &EditTab::TrackBar1Change);
    connect(FlipBtn, &QPushButton::clicked, this, &EditTab::FlipBtnClick);
    connect(ResizeBtn, &QPushButton::clicked, this, &EditTab::ResizeBtnClick);
    connect(MoveBtn, &QPushButton::clicked, this, &EditTab::MoveBtnClick);
    connect(RSzeHBtn, &QLineEdit::textEdited, this, &EditTab::RSzeHBtnChangeTracking);
    connect(RSzeWBtn, &QLineEdit::editingFinished, this, &EditTab::RSzeWBtnChange);
    RSzeHBtn->installEventFilter(this);
    RSzeWBtn->installEventFilter(this);
    return TabItem6;
}

void EditTab::buildMenu() {
    PopupMenu4 = named<QMenu>("PopupMenu4", this);
    const auto item = [this](const char* name, const QString& caption, auto handler) {
        QAction* action = PopupMenu4->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    item("MenuItem17", QStringLiteral("Increase Picture Size"),
         [this] { Image1->resize(Image1->width(), Image1->height() + 10); });
    item("MenuItem18", QStringLiteral("Decrease Picture Size"),
         [this] { Image1->resize(Image1->width(), std::max(0, Image1->height() - 10)); });
    item("MenuItem19", QStringLiteral("Zoom In"), [this] {
        Image1->setMode(PictureView::Mode::Original);
        Image1->zoomBy(0.05);
    });
    item("MenuItem20", QStringLiteral("Zoom Out"), [this] {
        Image1->setMode(PictureView::Mode::Original);
        Image1->zoomBy(-0.05);
    });
    item("MenuItem23", QStringLiteral("Normal"), [this] { Image1->setMode(PictureView::Mode::Original); });
    item("MenuItem24", QStringLiteral("Stretch"), [this] { Image1->setMode(PictureView::Mode::Stretch); });
}

void EditTab::fillFilterCategories() {
    filters->fillCategories();
}

bool EditTab::editSubTabActive() const {
    return TabControl2->currentWidget() == TabItem6;
}

void EditTab::showEditSubTab() {
    TabControl2->setCurrentWidget(TabItem6);
}

int EditTab::imageHeight() const {
    return Image1->height();
}

void EditTab::setImageHeight(int height) {
    Image1->resize(Image1->width(), std::max(1, height));
}

void EditTab::showPicture() {
    Image1->setPicture(edit_.Image1);
}

bool EditTab::openPicture(const QString& path, const QString& comparison) {
    try {
        edit_.loadFile(path, comparison);
        session_.CURRENT_PATH = path;
        Q_EMIT pathShown(path);
        RSzeHBtn->setText(QString::number(edit_.Image1.height()));
        RSzeWBtn->setText(QString::number(edit_.Image1.width()));
        edit_.LoadPicture();
    } catch (const IoError& error) {
        prompter_.warn(error.message());
        return false;
    }
    showPicture();
    placeImage1();
    return true;
}

void EditTab::openImage(const QImage& picture, const QString& path, Comparison comparison) {
    edit_.Image1 = picture;
    edit_.Image2 = picture;
    edit_.Image3 = picture;
    if (comparison == Comparison::Held && !session_.HLDPATH.isEmpty()) {
        try {
            edit_.Image3 = readPictureFile(session_.HLDPATH);
        } catch (const IoError&) {
            // The second picture of two-picture filters only: the received one stands in.
        }
    }
    session_.CURRENT_PATH = path;
    Q_EMIT pathShown(path);
    RSzeHBtn->setText(QString::number(picture.height()));
    RSzeWBtn->setText(QString::number(picture.width()));
    try {
        edit_.LoadPicture();
    } catch (const IoError& error) {
        prompter_.warn(error.message());
    }
    showPicture();
    placeImage1();
}

void EditTab::Image1DragDrop(const QString& path) {
    // The dropped picture is shown and becomes the base of filters; the current file stays.
    QImage picture;
    try {
        picture = readPictureFile(path);
    } catch (const IoError& error) {
        prompter_.warn(error.message());
        return;
    }
    edit_.Image1 = picture;
    edit_.Image2 = picture;
    edit_.Image3 = picture;
    showPicture();
}

void EditTab::showViewed(const QString& path) {
    QImage picture;
    try {
        picture = readPictureFile(path);
    } catch (const IoError&) {
        return; // gone or changed since it was viewed: the picture shown stays
    }
    Image1->setPicture(picture);
    Q_EMIT pathShown(path);
}

void EditTab::reopenLastPicture() {
    const QString last = session_.LASTPICTURE;
    // Only a regular file: anything else named by the stored path (a FIFO) could hold the start.
    if (!last.isEmpty() && QFileInfo(last).isFile()) {
        session_.HLDPATH = last;
        openPicture(last);
    }
}

void EditTab::placeImage1() {
    const QSize picture = edit_.Image1.size();
    const QSize viewport = ScrollBox1->viewport()->size();
    if (panelOnLeft_) {
        // Docked to the left edge first, which gives it the scroll box's height.
        Image1->resize(Image1->width(), viewport.height());
    }
    if (picture.width() > Image1->width() || picture.height() > Image1->height()) {
        Image1->resize(picture);
        ScrollBox1->horizontalScrollBar()->setValue(0);
        ScrollBox1->verticalScrollBar()->setValue(0);
    }
    // A smaller picture keeps the control's size; the scroll box centres it.
}

void EditTab::ChkSaveEdits() {
    try {
        edit_.ChkSaveEdits(confirm_);
    } catch (const IoError& error) {
        prompter_.warn(error.message());
    }
}

void EditTab::UndoBtnClick() {
    try {
        // A filter chosen a moment ago whose result has not come yet was never recorded: undoing it
        // is going back to the newest snapshot, which stays.
        if (filters->dropRuns()) {
            edit_.RestoreNewestImage();
        } else {
            edit_.UndoImage();
        }
    } catch (const IoError& error) {
        prompter_.warn(error.message());
    }
    showPicture();
}

void EditTab::SaveBtnClick() {
    const QString current = session_.CURRENT_PATH;
    const QStringList nameFilters = toQtNameFilters(session_.WKFILTER);
    session_.filterIndexes.HLDFILTER_INDEX =
        EditSession::saveFilterIndexFor(current, session_.filterIndexes.HLDFILTER_INDEX);
    FileDialogRequest request;
    request.title = QStringLiteral("Save Picture or Create New Picture");
    request.nameFilters = nameFilters;
    request.filterIndex =
        qtFilterIndex(session_.filterIndexes.HLDFILTER_INDEX, static_cast<int>(nameFilters.size()));
    request.initialPath = current.isEmpty() ? session_.HLDPATH2 : current;
    request.defaultSuffix = GetUpperExt(current);
    const FileDialogAnswer answer = dialogs_.saveFile(this, request);
    if (answer.cancelled() || edit_.Image1.isNull()) {
        return;
    }
    try {
        edit_.writePicture(edit_.Image1, answer.files.first());
    } catch (const IoError& error) {
        prompter_.warn(error.message());
    }
}

void EditTab::RotateBtnClick() {
    Switch1->hide();
    TrackBar1->setRange(0, 360);
    Label26->setText(QStringLiteral("0         360"));
    const bool show = !TrackBar1->isVisibleTo(this);
    TrackBar1->setVisible(show);
    Label26->setVisible(show);
    showResizeFields(false);
    CHKASPK->hide();
    edit_.RESIZEON_FLG = false;
}

void EditTab::TrackBar1Change() {
    if (edit_.Image2.isNull()) {
        return;
    }
    edit_.rotateLoaded(TrackBar1->value());
    Label26->setText(QString::number(TrackBar1->value()));
    showPicture();
}

void EditTab::FlipBtnClick() {
    Switch1->show();
    showResizeFields(false);
    TrackBar1->hide();
    Label26->hide();
    if (edit_.Image1.isNull()) {
        return;
    }
    edit_.flip(Switch1->isChecked());
    showPicture();
}

void EditTab::ResizeBtnClick() {
    if (!edit_.RESIZEON_FLG) {
        TrackBar1->hide();
        Label26->hide();
        Switch1->hide();
        showResizeFields(true);
        CHKASPK->show();
        edit_.RESIZEON_FLG = true;
        RSzeHBtn->setFocus();
        return;
    }
    if (edit_.Image1.isNull()) {
        return;
    }
    Image1->setMode(PictureView::Mode::Original);
    if (!edit_.ApplyResize(RSzeHBtn->text(), RSzeWBtn->text())) {
        prompter_.warn(QStringLiteral("Enter a width and a height of at least 1 pixel."));
        return;
    }
    showPicture();
    placeImage1();
}

void EditTab::showResizeFields(bool shown) {
    RSzeHBtn->setVisible(shown);
    RSzeWBtn->setVisible(shown);
}

void EditTab::RSzeHBtnChangeTracking() {
    if (!CHKASPK->isChecked()) {
        return;
    }
    CHKASPK->setChecked(false);
    RSzeWBtn->setText(QString::number(edit_.aspectWidthFor(leadingInteger(RSzeHBtn->text()))));
    CHKASPK->setChecked(true);
}

void EditTab::RSzeWBtnChange() {
    if (!CHKASPK->isChecked()) {
        return;
    }
    CHKASPK->setChecked(false);
    RSzeHBtn->setText(QString::number(edit_.aspectHeightFor(leadingInteger(RSzeWBtn->text()))));
    CHKASPK->setChecked(true);
}

bool EditTab::eventFilter(QObject* watched, QEvent* event) {
    if (splitterMouse(watched, event)) {
        return false; // the splitter still moves itself
    }
    if ((watched == RSzeHBtn || watched == RSzeWBtn) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == RSzeWBtn) {
                RSzeWBtnChange();
            }
            ResizeBtnClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool EditTab::splitterMouse(QObject* watched, QEvent* event) {
    if (!Splitter4 || (watched != Splitter4->handle(1) && watched != filters->Splitter5->handle(1))) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        session_.MOUSEDOWNSPLT_FLG = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease:
        session_.MOUSEDOWNSPLT_FLG = false;
        break;
    default:
        break;
    }
    return true;
}

void EditTab::layoutToolPanel() {
    filters->setLayout1Height(qRound(TabControl2->height() / 2.0));
}

void EditTab::MoveBtnClick() {
    // The tool panel moves to the side the button names.
    const QList<int> sizes = Splitter4->sizes();
    if (panelOnLeft_) {
        Splitter4->insertWidget(1, TabControl2);
        MoveBtn->setText(QStringLiteral("Left"));
    } else {
        Splitter4->insertWidget(0, TabControl2);
        MoveBtn->setText(QStringLiteral("Right"));
    }
    panelOnLeft_ = !panelOnLeft_;
    Splitter4->setSizes({sizes.value(1), sizes.value(0)});
}

void EditTab::TabControl2Change() {
    // Drawing, shapes, text and merging work on the picture at its own size: one screen pixel is one
    // picture pixel there.
    if (!editSubTabActive()) {
        Image1->setMode(PictureView::Mode::Original);
    }
    Q_EMIT subTabChanged();
}

} // namespace lumetra
