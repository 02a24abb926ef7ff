/*
 * Shows live frames from a FrameSource, keeps snapshots of them in a list, and writes those to
 * disk or passes the picture in view to the editor. The constructor builds and connects the
 * widgets; what depends on the session, the editor or the camera is read in FormShow, on each
 * showing the program asks for. Frames go through showFrame into Image1, and both snapshots and
 * Select take their picture from there, so they work on the editor's picture too while no frame
 * has come. SaveDialog1 is shared state: each save works on a copy of it, and a successful one
 * writes the folder back for the next.
 */
#include "devices/CameraWindow.h"

#include "app/IoError.h"
#include "app/Named.h"
#include "app/PictureEntries.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "devices/FrameSource.h"
#include "files/SafeFile.h"
#include "files/SavePicturesInto.h"
#include "filetypes/DialogFilters.h"
#include "sharing/FittedPicture.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace lumetra {

namespace {

// The widths add up: 433 for the view, 8 for the splitter and 385 for the list, which holds two
// entries of 180 side by side with 25 pixels to spare. Between the tool bar and the status bar 593
// - 45 - 28 = 520 pixels remain, room for five rows of 102.
constexpr int CLIENT_WIDTH = 826;
constexpr int CLIENT_HEIGHT = 593;
constexpr int TOOLBAR_HEIGHT = 45;
constexpr int STATUS_HEIGHT = 28;
constexpr int VIEW_WIDTH = 433;
constexpr int SPLITTER_WIDTH = 8;
constexpr int SPLITTER_MINIMUM = 20;
constexpr int ITEM_WIDTH = 180;
constexpr int ITEM_HEIGHT = 102;
constexpr int THUMB_SIZE = 85;
constexpr int NAME_WIDTH = 180;
constexpr int NAME_HEIGHT = 25;

// These two texts are also the button's state: StrtStpBtnClick compares the caption with
// START_CAPTION to decide between starting and stopping. They must differ, and the caption must
// change whenever the camera goes on or off.
const QString START_CAPTION = QStringLiteral("Start Camera");
const QString STOP_CAPTION = QStringLiteral("Stop Camera");
const QString SAVE_HINT = QStringLiteral("Permanently Save Edits to Photo");

bool isJpeg(const QString& path) {
    const QString kind = QFileInfo(path).suffix().toLower();
    return kind == QLatin1String("jpg") || kind == QLatin1String("jpeg");
}

// The dialog adds "jpg" to a name typed without a type; a name given some other way gets it too.
QString withType(const QString& path) {
    // "beach" becomes "beach.jpg", while "beach.png" stays as it is.
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".jpg") : path;
}

// Qt has encoders for most of the dialog's types, not for Windows metafiles: say so before writing.
std::optional<QString> unwritableType(const QString& path) {
    // Lower case, because Qt lists its formats that way and "PNG" would not be found. An empty
    // result means the type can be written; a path without a suffix is refused, so withType has to
    // come first.
    const QByteArray kind = QFileInfo(path).suffix().toLower().toLatin1();
    if (QImageWriter::supportedImageFormats().contains(kind)) {
        return std::nullopt;
    }
    return QStringLiteral("Pictures cannot be saved as \".") + QString::fromLatin1(kind) +
           QStringLiteral("\" files here. Choose another type, such as Jpg.");
}

} // namespace

// The session is kept by reference like the dialogs and the prompter, so it too has to outlive the
// window.
CameraWindow::CameraWindow(Session& session, FileDialogs& dialogs, Prompter& prompter,
                           std::function<QImage()> editorPicture, QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , dialogs_(dialogs)
    , prompter_(prompter)
    , editorPicture_(std::move(editorPicture)) {
    setObjectName(QStringLiteral("TCameraWin1"));
    setWindowTitle(QStringLiteral("Camera Capture Window"));

    StrtStpBtn = hinted(named<QPushButton>("StrtStpBtn", START_CAPTION), START_CAPTION);
    AddThmbBtn = hinted(named<QPushButton>("AddThmbBtn", QStringLiteral("ThumbNail")),
                        QStringLiteral("Take Snap Shot"));
    CMBRES = hinted(named<QComboBox>("CMBRES"), QStringLiteral("Select Resolutions"));
    CMBRES->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    CMBRES->setMinimumContentsLength(18); // "1920 x 1080 x 29.97"
    SaveBtn = hinted(named<QPushButton>("SaveBtn", QStringLiteral("Save")), SAVE_HINT);
    SaveAllBtn = hinted(named<QPushButton>("SaveAllBtn", QStringLiteral("Save All")), SAVE_HINT);
    SelctBtn = hinted(named<QPushButton>("SelctBtn", QStringLiteral("Select")),
                      QStringLiteral("Select Photo here to Edit"));
    HelpBtn = named<QPushButton>("HelpBtn", QStringLiteral("Help"));
    // SaveAllBtn stays enabled and checks for an empty list when it is clicked.
    SaveBtn->setEnabled(false); // no snapshot yet
    for (QPushButton* button : {StrtStpBtn, AddThmbBtn, SaveBtn, SaveAllBtn, SelctBtn, HelpBtn}) {
        button->setAutoDefault(false); // Enter in the list must not press a button
    }

    Image1 = named<FittedPicture>("Image1");
    Image1->setMinimumWidth(SPLITTER_MINIMUM);

    ListBox1 = named<QListWidget>("ListBox1");
    ListBox1->setViewMode(QListView::IconMode);
    ListBox1->setFlow(QListView::LeftToRight);
    ListBox1->setWrapping(true);
    ListBox1->setResizeMode(QListView::Adjust);
    ListBox1->setMovement(QListView::Static);
    ListBox1->setGridSize(QSize(ITEM_WIDTH, ITEM_HEIGHT));
    // Holds because AddCameraThumb gives each entry the same size; the view may then measure one
    // entry instead of all.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setMinimumWidth(SPLITTER_MINIMUM);

    Splitter1 = named<QSplitter>("Splitter1", Qt::Horizontal);
    Splitter1->setHandleWidth(SPLITTER_WIDTH);
    Splitter1->addWidget(Image1);
    Splitter1->addWidget(ListBox1);
    // Extra width goes to the view; the list keeps its own until the splitter is dragged.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setChildrenCollapsible(false);

    StatusBar1 = named<QStatusBar>("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(STATUS_HEIGHT);
    Label1 = named<QLabel>("Label1");
    Label1->setTextFormat(Qt::PlainText); // file names
    StatusBar1->addWidget(Label1, 1);

    auto* toolBar = named<QWidget>("ToolBar1");
    toolBar->setFixedHeight(TOOLBAR_HEIGHT);
    auto* bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(6, 0, 6, 0);
    for (QWidget* control : std::initializer_list<QWidget*>{StrtStpBtn, AddThmbBtn, CMBRES, SaveBtn,
                                                            SaveAllBtn, SelctBtn, HelpBtn}) {
        bar->addWidget(control);
    }
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(StatusBar1);

    connect(StrtStpBtn, &QPushButton::clicked, this, &CameraWindow::StrtStpBtnClick);
    connect(AddThmbBtn, &QPushButton::clicked, this, &CameraWindow::AddThmbBtnClick);
    // activated reports the user's choices only, so filling the box from code does not restart the
    // camera by itself; fillCaptureSettings calls CMBRESChange where that is wanted.
    connect(CMBRES, &QComboBox::activated, this, &CameraWindow::CMBRESChange);
    connect(SaveBtn, &QPushButton::clicked, this, &CameraWindow::SaveBtnClick);
    connect(SaveAllBtn, &QPushButton::clicked, this, &CameraWindow::SaveAllBtnClick);
    connect(SelctBtn, &QPushButton::clicked, this, &CameraWindow::SelctBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &CameraWindow::HelpBtnClick);

    resize(CLIENT_WIDTH, CLIENT_HEIGHT);
    Splitter1->setSizes({VIEW_WIDTH, CLIENT_WIDTH - VIEW_WIDTH - SPLITTER_WIDTH});
    FormCreate();
}

// Stopping here, before the members and child widgets are destroyed, means that a signal sent by
// stop() still reaches a whole window.
CameraWindow::~CameraWindow() {
    if (source_) {
        source_->stop();
    }
}

// The old source is disconnected before it is stopped, so nothing it sends while stopping can
// touch the view or raise a warning. A null source is allowed and leaves the window without a
// camera.
void CameraWindow::setFrameSource(std::unique_ptr<FrameSource> source) {
    if (source_) {
        source_->disconnect(this);
        source_->stop();
    }
    source_ = std::move(source);
    showStartCaption(false);
    if (!source_) {
        return;
    }
    connect(source_.get(), &FrameSource::frameReady, this, &CameraWindow::showFrame);
    connect(source_.get(), &FrameSource::errorOccurred, this, &CameraWindow::cameraFailed);
    if (isVisible()) {
        fillCaptureSettings(); // shown already: FormShow will not list them
    }
}

void CameraWindow::FormCreate() {
    WKTHMBNAME = names_.peek();
    WKFILTER = PICTURE_DIALOG_FILTER;
    SaveDialog1.defaultSuffix = QStringLiteral("jpg");
}

void CameraWindow::FormShow() {
    // Shared until either side changes it: a copy without the cost. An editor without a picture empties
    // the view, so that nothing left from an earlier showing passes for the editor's picture.
    Image1->setPicture(editorPicture_ ? editorPicture_() : QImage());
    fillCaptureSettings();
    SaveDialog1.nameFilters = toQtNameFilters(WKFILTER);
    SaveDialog1.title = QStringLiteral("Save Photo in ThumbNail to Folder");
    SaveDialog1.filterIndex = qtFilterIndex(3, static_cast<int>(SaveDialog1.nameFilters.size()));
    // The folder is joined without a separator, so SAVETOTRAN_FOLDER has to end in a slash. "any
    // name" only stands in for a file name. As this runs on each showing, a folder remembered from
    // an earlier save lasts until the window is next shown.
    SaveDialog1.initialPath = session_.SAVETOTRAN_FOLDER + QStringLiteral("any name");
}

// Rows must stay in the order of formats(), with none skipped or sorted, because CMBRESChange
// passes the row to chooseFormat as the index. Choosing the first row goes through CMBRESChange,
// so a camera left running while the window was hidden is stopped and restarted in that format.
void CameraWindow::fillCaptureSettings() {
    CMBRES->clear();
    if (source_) {
        for (const CaptureFormat& format : source_->formats()) {
            CMBRES->addItem(captureSettingText(format.size.width(), format.size.height(), format.frameRate));
        }
    }
    if (CMBRES->count() > 0) {
        CMBRES->setCurrentIndex(0);
        CMBRESChange();
    }
}

// A spontaneous show comes from the window system, as when a minimized window is restored. Running
// FormShow then would put the editor's picture over the live one and set the format back to the
// first.
void CameraWindow::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
    }
    QDialog::showEvent(event);
}

void CameraWindow::showStartCaption(bool running) {
    StrtStpBtn->setText(running ? STOP_CAPTION : START_CAPTION);
}

// A missing source and a failed start end the same way: caption back to start, and the reason both
// in the status bar and in a warning. The source's own error text wins over the general one.
// Label1 is left alone on success; clearing it is up to the caller.
bool CameraWindow::startCamera() {
    if (!source_ || !source_->start()) {
        const QString reason = source_ && !source_->errorString().isEmpty()
                                   ? source_->errorString()
                                   : QStringLiteral("No camera found");
        showStartCaption(false);
        Label1->setText(reason);
        prompter_.warn(reason);
        return false;
    }
    showStartCaption(true);
    return true;
}

void CameraWindow::stopCamera() {
    if (source_) {
        source_->stop();
    }
    showStartCaption(false);
}

void CameraWindow::StrtStpBtnClick() {
    if (StrtStpBtn->text() == START_CAPTION) {
        if (startCamera()) {
            Label1->clear();
        }
    } else {
        stopCamera();
    }
}

// With the caption back at start, the next click on the button tries to start the camera again.
void CameraWindow::cameraFailed(const QString& message) {
    showStartCaption(false);
    Label1->setText(message);
    prompter_.warn(message);
}

// An empty frame is dropped and not counted, so the last good picture stays in view.
void CameraWindow::showFrame(const QImage& frame) {
    if (frame.isNull()) {
        return;
    }
    Image1->setPicture(frame);
    ++framesShown_;
}

// An empty box gives index -1 and ends here, as does a row past the end of formats(). A running
// source is stopped before the format changes and started again afterwards; one that was off stays
// off. If the restart fails, startCamera resets the caption and warns.
void CameraWindow::CMBRESChange() {
    const int index = CMBRES->currentIndex();
    if (!source_ || index < 0 || index >= source_->formats().size()) {
        return;
    }
    const bool wasOn = source_->isActive();
    if (wasOn) {
        source_->stop();
    }
    source_->chooseFormat(index);
    if (wasOn) {
        startCamera();
    }
}

void CameraWindow::AddThmbBtnClick() {
    // Nothing shown yet still makes an entry: a named one without a picture.
    const QImage picture = Image1->picture();
    // Taken once and used for both, so that the main list and this one show the snapshot under the
    // same name.
    WKTHMBNAME = names_.take();
    Q_EMIT thumbnailAdded(picture, WKTHMBNAME);
    AddCameraThumb(picture, WKTHMBNAME);
}

// The box has no parent yet; AddCameraThumb hands it on with the new entry. Both labels belong to
// the box and go with it.
QWidget* CameraWindow::makeItemWidget(const QImage& picture, const QString& name) {
    auto* box = new QWidget;
    box->setFixedSize(ITEM_WIDTH, ITEM_HEIGHT);
    // Transparent, so that the list's own selection mark shows around the picture and the name.
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto* thumb = new QLabel(box);
    thumb->setObjectName(QStringLiteral("Thumb"));
    // (180 - 85) / 2 gives 47, so the picture spans columns 47 to 131 and rows 1 to 85; the name
    // starts at row 87.
    thumb->setGeometry((ITEM_WIDTH - THUMB_SIZE) / 2, 1, THUMB_SIZE, THUMB_SIZE);
    thumb->setAlignment(Qt::AlignCenter);
    // A snapshot without a picture keeps an empty square above its name.
    if (picture.height() > 0) {
        thumb->setPixmap(QPixmap::fromImage(FittedPicture::fitted(picture, QSize(THUMB_SIZE, THUMB_SIZE))));
    }
    // Centred under the picture: a name starting 42 pixels in would lose its end past the entry.
    auto* caption = new QLabel(name, box);
    caption->setObjectName(QStringLiteral("Caption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(false);
    caption->setGeometry((ITEM_WIDTH - NAME_WIDTH) / 2, THUMB_SIZE + 2, NAME_WIDTH, NAME_HEIGHT);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->setToolTip(name);
    box->setAttribute(Qt::WA_TransparentForMouseEvents); // clicks select the entry
    return box;
}

void CameraWindow::AddCameraThumb(const QImage& picture, const QString& name) {
    // Painting is held back until the entry and its widget are both in place, which avoids showing
    // a half-built entry.
    ListBox1->setUpdatesEnabled(false);
    picture_entries::append(ListBox1, picture, name, QSize(ITEM_WIDTH, ITEM_HEIGHT),
                            makeItemWidget(picture, name));
    ListBox1->setUpdatesEnabled(true);
    SaveBtn->setEnabled(ListBox1->count() > 0);
}

int CameraWindow::snapshotCount() const {
    return ListBox1->count();
}

QImage CameraWindow::snapshotPicture(int row) const {
    return picture_entries::pictureAt(ListBox1, row);
}

QString CameraWindow::snapshotName(int row) const {
    return picture_entries::nameAt(ListBox1, row);
}

// JPEG files get the session's quality; for other types -1 is Qt's value for the format's default.
int CameraWindow::jpegQuality(const QString& path) const {
    return isJpeg(path) ? session_.JPG_QUAL : -1;
}

void CameraWindow::SaveBtnClick() {
    const int row = ListBox1->currentRow();
    // The current row can outlive its selection, for example after a Ctrl+click that deselects it,
    // so both are checked. The row test must precede item(row), which is null for -1.
    if (ListBox1->count() == 0 || row < 0 || !ListBox1->item(row)->isSelected()) {
        return;
    }
    // A copy, so that this title and file name do not carry over to the next dialog.
    FileDialogRequest request = SaveDialog1;
    request.title = QStringLiteral("Save Photo in ThumbNail to a Folder");
    // With "/pics/any name" as the starting path and "a.jpg" as the snapshot's name, the dialog
    // opens on "/pics/a.jpg".
    request.initialPath = QFileInfo(SaveDialog1.initialPath).path() + u'/' + snapshotName(row);
    const FileDialogAnswer answer = dialogs_.saveFile(this, request);
    if (answer.cancelled()) {
        return;
    }
    // The type is completed first because both the check for an encoder and the choice of quality
    // read the suffix.
    const QString path = withType(answer.files.first());
    if (const std::optional<QString> refusal = unwritableType(path)) {
        prompter_.warn(*refusal);
        return;
    }
    try {
        // The dialog asked before an existing file is replaced.
        saveImageSafely(snapshotPicture(row), path, {}, jpegQuality(path));
    } catch (const IoError& error) {
        prompter_.warn(error.message());
        return;
    }
    // Reached only after the file was written, so a cancelled or failed save leaves the remembered
    // folder as it was.
    SaveDialog1.initialPath = QFileInfo(path).path() + QStringLiteral("/any name");
    Label1->setText(QFileInfo(path).fileName() + QStringLiteral(" Successfully Saved."));
}

// The save dialog serves to choose a folder; the file name in its answer is dropped and each
// picture goes out under its snapshot's name.
void CameraWindow::SaveAllBtnClick() {
    if (ListBox1->count() == 0) {
        return;
    }
    FileDialogRequest request = SaveDialog1;
    request.title = QStringLiteral("Save All Photos in ThumbNails to Selected Folder");
    const FileDialogAnswer answer = dialogs_.saveFile(this, request);
    if (answer.cancelled()) {
        return;
    }
    const QString chosen = answer.files.first();
    // Keeps the slash: "/pics/any name" gives "/pics/", to which the placeholder name can be added
    // directly further down.
    const QString folder = chosen.left(chosen.lastIndexOf(u'/') + 1);
    QList<NamedPicture> pictures;
    QStringList names;
    QStringList empty;
    for (const NamedPicture& entry : picture_entries::all(ListBox1)) {
        if (entry.picture.isNull()) {
            empty.append(entry.name); // taken before any picture was shown: no file, the rest still go
        } else {
            pictures.append(entry);
            names.append(entry.name);
        }
    }
    // No choice means the user backed out, and nothing has been written yet. Only the names of
    // snapshots with a picture are asked about.
    const std::optional<ExistingFilesChoice> choice = askAboutExistingFiles(prompter_, folder, names);
    if (!choice) {
        return;
    }
    // After a failure the folder is not remembered, and the list of empty snapshots is not shown
    // either.
    if (savePicturesInto(prompter_, folder, pictures, *choice, session_.JPG_QUAL).failed) {
        return; // the failure has been shown
    }
    SaveDialog1.initialPath = folder + QStringLiteral("any name");
    if (!empty.isEmpty()) {
        prompter_.warn(QStringLiteral("These snapshots have no picture and were not saved: ") +
                       empty.join(QStringLiteral(", ")));
    }
}

// What goes to the editor is the picture in the large view under a newly taken name, not the entry
// marked in the list; the list only has to hold at least one snapshot.
void CameraWindow::SelctBtnClick() {
    const QImage picture = Image1->picture();
    // An empty view would leave the editor with no picture at all under a name of its own.
    if (ListBox1->count() == 0 || picture.isNull()) {
        return;
    }
    WKTHMBNAME = names_.take();
    Q_EMIT editRequested(picture, WKTHMBNAME);
}

void CameraWindow::HelpBtnClick() {
    // Set before the signal, because a directly connected slot runs inside the emit and would
    // otherwise find the flag still unset.
    session_.FRMCAM_FLG = true;
    Q_EMIT helpRequested();
}

} // namespace lumetra
