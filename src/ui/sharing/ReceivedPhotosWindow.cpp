#include "sharing/ReceivedPhotosWindow.h"

#include "app/IoError.h"
#include "app/Named.h"
#include "app/PictureEntries.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "files/SafeFile.h"
#include "files/SavePicturesInto.h"
#include "filetypes/DialogFilters.h"
#include "sharing/FittedPicture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lumetra {

namespace {

constexpr int ITEM_HEIGHT = 102;
constexpr int ITEM_WIDTH = 190;
constexpr int THUMB_SIZE = 85;
constexpr int NAME_WIDTH = 180;
constexpr int NAME_HEIGHT = 25;

} // namespace

ReceivedPhotosWindow::ReceivedPhotosWindow(Session& session, FileDialogs& dialogs, Prompter& prompter,
                                           QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , dialogs_(dialogs)
    , prompter_(prompter) {
    setObjectName(QStringLiteral("TTetherWin1"));
    setWindowTitle(QStringLiteral("Photos Sent from another Computer or Device"));

    HelpBtn = named<QPushButton>("HelpBtn", QStringLiteral("Help"));
    SelctBtn = hinted(named<QPushButton>("SelctBtn", QStringLiteral("Select")),
                      QStringLiteral("Select Photo here to Edit"));
    SaveBtn = named<QPushButton>("SaveBtn", QStringLiteral("Save"));
    SaveAllBtn = named<QPushButton>("SaveAllBtn", QStringLiteral("Save All"));
    AddThmbBtn = named<QPushButton>("AddThmbBtn", QStringLiteral("ThumbNail"));
    AddThmbBtn->hide();
    SaveBtn->setEnabled(false); // nothing received yet
    for (QPushButton* button : {HelpBtn, SelctBtn, SaveBtn, SaveAllBtn, AddThmbBtn}) {
        button->setAutoDefault(false); // Enter in the list must not press a button
    }

    Image1 = named<FittedPicture>("Image1");
    Image1->setMinimumSize(200, 200);

    ListBox1 = named<QListWidget>("ListBox1");
    ListBox1->setViewMode(QListView::IconMode);
    ListBox1->setFlow(QListView::LeftToRight);
    ListBox1->setWrapping(true);
    ListBox1->setResizeMode(QListView::Adjust);
    ListBox1->setMovement(QListView::Static);
    ListBox1->setGridSize(QSize(ITEM_WIDTH, ITEM_HEIGHT));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Two columns and the scroll bar.
    const int frame = 2 * ListBox1->frameWidth();
    ListBox1->setMinimumWidth(2 * ITEM_WIDTH + frame +
                              ListBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);

    Splitter1 = named<QSplitter>("Splitter1", Qt::Horizontal);
    Splitter1->addWidget(Image1);
    Splitter1->addWidget(ListBox1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setChildrenCollapsible(false);

    StatusBar1 = named<QStatusBar>("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    Label1 = named<QLabel>("Label1");
    Label1->setTextFormat(Qt::PlainText); // file names
    StatusBar1->addWidget(Label1, 1);

    auto* bar = new QHBoxLayout;
    bar->addWidget(HelpBtn);
    bar->addWidget(SelctBtn);
    bar->addWidget(SaveBtn);
    bar->addWidget(SaveAllBtn);
    bar->addWidget(AddThmbBtn);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(bar);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(StatusBar1);

    connect(HelpBtn, &QPushButton::clicked, this, &ReceivedPhotosWindow::HelpBtnClick);
    connect(SelctBtn, &QPushButton::clicked, this, &ReceivedPhotosWindow::SelctBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &ReceivedPhotosWindow::SaveBtnClick);
    connect(SaveAllBtn, &QPushButton::clicked, this, &ReceivedPhotosWindow::SaveAllBtnClick);
    connect(AddThmbBtn, &QPushButton::clicked, this, &ReceivedPhotosWindow::AddThmbBtnClick);
    connect(ListBox1, &QListWidget::itemClicked, this, &ReceivedPhotosWindow::ListBox1Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &ReceivedPhotosWindow::ListBox1DblClick);
    connect(ListBox1, &QListWidget::currentRowChanged, this, &ReceivedPhotosWindow::ListBox1Click);
    // The item widgets cover the list's own selection marks.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &ReceivedPhotosWindow::markSelection);

    resize(820, 520);
    Splitter1->setSizes({820 - ListBox1->minimumWidth(), ListBox1->minimumWidth()});
    FormCreate();
}

void ReceivedPhotosWindow::FormCreate() {
    WKFILTER = PICTURE_DIALOG_FILTER;
    SaveDialog1.defaultSuffix = QStringLiteral("jpg");
}

void ReceivedPhotosWindow::FormShow() {
    SaveDialog1.nameFilters = toQtNameFilters(WKFILTER);
    SaveDialog1.title = QStringLiteral("Save Photo in ThumbNail to Folder");
    SaveDialog1.filterIndex = qtFilterIndex(3, static_cast<int>(SaveDialog1.nameFilters.size()));
    SaveDialog1.initialPath = session_.SAVETOTRAN_FOLDER + QStringLiteral("any name");
}

void ReceivedPhotosWindow::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void ReceivedPhotosWindow::showReceivedPhoto(const QImage& picture) {
    if (picture.isNull()) {
        return;
    }
    show();
    raise();
    Image1->setPicture(picture);
    AddThmbBtnClick();
}

QString ReceivedPhotosWindow::newReceivedName() {
    return names_.take(MakeReceivedName(receivedPhotoText(QDateTime::currentDateTime())));
}

void ReceivedPhotosWindow::AddThmbBtnClick() {
    const QImage picture = Image1->picture();
    if (picture.isNull()) {
        return;
    }
    const QString name = newReceivedName();
    Q_EMIT thumbnailAdded(picture, name);
    AddReceivedThumb(picture, name);
}

QWidget* ReceivedPhotosWindow::makeItemWidget(const QImage& picture, const QString& name) {
    auto* box = new QWidget;
    box->setFixedSize(ITEM_WIDTH, ITEM_HEIGHT);
    box->setAutoFillBackground(true);         // the selection shows as its background (see markSelection)
    box->setBackgroundRole(QPalette::Window); // not the list's Base, which it would take over
    auto* thumb = new QLabel(box);
    thumb->setObjectName(QStringLiteral("Thumb"));
    thumb->setGeometry((ITEM_WIDTH - THUMB_SIZE) / 2, 1, THUMB_SIZE, THUMB_SIZE);
    thumb->setAlignment(Qt::AlignCenter);
    thumb->setPixmap(QPixmap::fromImage(FittedPicture::fitted(picture, QSize(THUMB_SIZE, THUMB_SIZE))));
    // The name's line is placed right below the picture; its lower part lies beyond the item's 102
    // pixels, where nothing is written.
    auto* caption = new QLabel(name, box);
    caption->setObjectName(QStringLiteral("Caption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(false);
    caption->setGeometry((ITEM_WIDTH - NAME_WIDTH) / 2, THUMB_SIZE + 1, NAME_WIDTH, NAME_HEIGHT);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Clicks on the picture or the name reach the list: a click selects, a double click is Select.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

void ReceivedPhotosWindow::markSelection() {
    for (int row = 0; row < ListBox1->count(); ++row) {
        QListWidgetItem* item = ListBox1->item(row);
        QWidget* box = ListBox1->itemWidget(item);
        if (!box) {
            continue;
        }
        QPalette palette = ListBox1->palette();
        if (item->isSelected()) {
            palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
            palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
        } else {
            palette.setColor(QPalette::Window, palette.color(QPalette::Base));
            palette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
        }
        box->setPalette(palette);
    }
}

void ReceivedPhotosWindow::AddReceivedThumb(const QImage& picture, const QString& name) {
    QListWidgetItem* item = picture_entries::append(ListBox1, picture, name, QSize(ITEM_WIDTH, ITEM_HEIGHT),
                                                    makeItemWidget(picture, name));
    item->setToolTip(name);
    markSelection();
    session_.TOTLTHMBDSP += 1;
    SaveBtn->setEnabled(true);
}

int ReceivedPhotosWindow::receivedCount() const {
    return ListBox1->count();
}

QImage ReceivedPhotosWindow::receivedPicture(int row) const {
    return picture_entries::pictureAt(ListBox1, row);
}

QString ReceivedPhotosWindow::receivedName(int row) const {
    return picture_entries::nameAt(ListBox1, row);
}

void ReceivedPhotosWindow::ListBox1Click() {
    const int row = ListBox1->currentRow();
    if (row >= 0) {
        Image1->setPicture(receivedPicture(row));
    }
}

void ReceivedPhotosWindow::ListBox1DblClick() {
    SelctBtnClick();
}

void ReceivedPhotosWindow::SelctBtnClick() {
    if (ListBox1->count() == 0 || Image1->picture().isNull()) {
        return;
    }
    Q_EMIT editRequested(Image1->picture(), newReceivedName());
}

QString ReceivedPhotosWindow::saveFolder() const {
    return lastFolder_.isEmpty() ? session_.SAVETOTRAN_FOLDER : lastFolder_;
}

void ReceivedPhotosWindow::SaveBtnClick() {
    const int row = ListBox1->currentRow();
    if (row < 0) {
        return;
    }
    FileDialogRequest request = SaveDialog1;
    request.title = QStringLiteral("Save Photo in ThumbNail to a Folder");
    // The item's name in the folder saved to last, so the dialog does not open wherever the program
    // was started.
    request.initialPath = saveFolder() + receivedName(row);
    const FileDialogAnswer answer = dialogs_.saveFile(this, request);
    if (answer.cancelled()) {
        return;
    }
    const QString path = answer.files.first();
    try {
        // The dialog asked before an existing file is replaced.
        const QString kind = QFileInfo(path).suffix().toLower();
        const bool jpeg = kind == QLatin1String("jpg") || kind == QLatin1String("jpeg");
        saveImageSafely(receivedPicture(row), path, {}, jpeg ? session_.JPG_QUAL : -1);
    } catch (const IoError& error) {
        prompter_.warn(error.message());
        return;
    }
    lastFolder_ = QFileInfo(path).absolutePath() + u'/';
    Label1->setText(QFileInfo(path).fileName() + QStringLiteral(" Successfully Saved."));
}

void ReceivedPhotosWindow::SaveAllBtnClick() {
    if (ListBox1->count() == 0) {
        return;
    }
    FileDialogRequest request = SaveDialog1;
    request.title = QStringLiteral("Save All Photos in ThumbNails to Selected Folder");
    request.initialPath = saveFolder() + QStringLiteral("any name");
    const FileDialogAnswer answer = dialogs_.saveFile(this, request);
    if (answer.cancelled()) {
        return;
    }
    const QString chosen = answer.files.first();
    const QString folder = chosen.left(chosen.lastIndexOf(u'/') + 1);
    const QList<NamedPicture> pictures = picture_entries::all(ListBox1);
    QStringList names;
    for (const NamedPicture& entry : pictures) {
        names.append(entry.name);
    }
    const std::optional<ExistingFilesChoice> choice = askAboutExistingFiles(prompter_, folder, names);
    if (!choice) {
        return;
    }
    const SaveAllOutcome outcome = savePicturesInto(prompter_, folder, pictures, *choice, session_.JPG_QUAL);
    lastFolder_ = folder;
    Label1->setText(QString::number(outcome.saved) + QStringLiteral(" Photos Successfully Saved in ") +
                    folder);
}

void ReceivedPhotosWindow::HelpBtnClick() {
    session_.FRMTETH_FLG = true;
    Q_EMIT helpRequested();
}

} // namespace lumetra
