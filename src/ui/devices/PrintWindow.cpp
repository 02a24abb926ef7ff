/*
 * Lets the user place the current picture on a small model of the page, or pick an album or slide
 * show to list, and prints the choice. Each showing refills the lists and reloads the preview; the
 * scroll bars then size or move Image1 inside Panel1. That geometry is the only record of the
 * placement: PrintPicture() turns it into fractions of the panel. The three print methods build a
 * document and pass it to run(), which picks printer or PDF and starts a PrintJob. jobEnded()
 * reports its result and enables OK again.
 */
#include "devices/PrintWindow.h"

#include "app/FileDialogs.h"
#include "app/Named.h"
#include "app/Prompter.h"
#include "devices/PrintPictures.h"
#include "devices/PrintSources.h"
#include "store/TableError.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTabWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace lumetra {

namespace {

const QString kCaption = QStringLiteral("Print Pictures, Favorites, and Slide Show Selections");
// Also the least left and top that VScrollBarChange() allows a moved picture.
constexpr int kPanelLeft = 12; // Panel1's place on its tab
constexpr int kPanelTop = 4;
// The preview is shown from a copy no larger than this: the whole photo is read only when printed.
constexpr int kPreviewSide = 600;

QLabel* textLabel(const char* name, const QString& text, QWidget* parent, const QRect& where,
                  bool wrap = false) {
    auto* label = named<QLabel>(name, text, parent);
    label->setGeometry(where);
    label->setWordWrap(wrap);
    return label;
}

} // namespace

PrintWindow::PrintWindow(PrintServices services, QWidget* parent)
    : QDialog(parent)
    , services_(std::move(services)) {
    setObjectName(QStringLiteral("TPrntPrmpt1"));
    setWindowTitle(kCaption);
    setModal(false);
    // Filled in when the caller gave none, because run() and the print methods call these two
    // without testing them. The optional callbacks are tested where they are used, while prompter
    // and dialogs are not, so the caller has to supply both.
    if (!services_.printerAvailable) {
        services_.printerAvailable = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
    }
    if (!services_.now) {
        services_.now = [] { return QDateTime::currentDateTime(); };
    }

    TabControl1 = named<QTabWidget>("TabControl1", this);
    TabItem1 = buildPicturesTab();
    TabItem2 = buildFavoritesTab();
    TabItem3 = buildSlideShowTab();
    // The order matters: OKBtnClick() chooses what to print by tab index, 0 for the picture, 1 for
    // favorites and 2 for the slide show.
    TabControl1->addTab(TabItem1, QStringLiteral("Pictures"));
    TabControl1->addTab(TabItem2, QStringLiteral("Favorites"));
    TabControl1->addTab(TabItem3, QStringLiteral("Slide Show Selections"));

    OKBtn = hinted(named<QPushButton>("OKBtn", QStringLiteral("OK"), this), QStringLiteral("Print Photo"));
    CancelBtn = hinted(named<QPushButton>("CancelBtn", QStringLiteral("Cancel"), this),
                       QStringLiteral("Close Photo Print Window"));
    HelpBtn = hinted(named<QPushButton>("HelpBtn", QStringLiteral("Help"), this),
                     QStringLiteral("Help with Printing Photos"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &PrintWindow::OKBtnClick);
    // Only hides the window. A job under way belongs to the window and carries on, and jobEnded()
    // still reports how it ended.
    connect(CancelBtn, &QPushButton::clicked, this, &PrintWindow::hide);
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        if (services_.showHelp) {
            services_.showHelp();
        }
    });
    // Comes last because FormResize() uses the widgets of all three tabs without testing for null.
    resize(372, 477);
}

PrintWindow::~PrintWindow() = default;

QWidget* PrintWindow::buildPicturesTab() {
    auto* page = named<QWidget>("TabItem1");
    Panel1 = named<QFrame>("Panel1", page);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(kPanelLeft, kPanelTop, 267, 317);
    Panel1->setAutoFillBackground(true);
    Label7 = textLabel("Label7", QString(), Panel1, QRect(8, 4, 249, 16));
    Image1 = hinted(named<QLabel>("Image1", Panel1), QStringLiteral("Photo Postion on Paper"));
    Image1->setGeometry(8, 22, 249, 265);
    Image1->setScaledContents(true); // the picture is stretched over the preview, as it is printed
    Image1->setFrameShape(QFrame::Box);
    Label9 = textLabel("Label9", QString(), Panel1, QRect(8, 289, 249, 16));

    HScrollBar = named<QScrollBar>("HScrollBar", Qt::Horizontal, page);
    // The bars run in percent of their own length, which FormShow() stores in WKWIDTH and
    // WKHEIGHT.
    HScrollBar->setRange(0, 100);
    HScrollBar->setValue(96);
    HScrollBar->setGeometry(kPanelLeft, kPanelTop + 319, 282, 16);
    VScrollBar = named<QScrollBar>("VScrollBar", Qt::Vertical, page);
    VScrollBar->setRange(0, 100);
    VScrollBar->setValue(90);
    VScrollBar->setGeometry(282, kPanelTop, 16, 317);
    // Connected after the starting values are set, so that those values do not resize the preview
    // while the window is being built.
    connect(HScrollBar, &QScrollBar::valueChanged, this, &PrintWindow::HScrollBarChange);
    connect(VScrollBar, &QScrollBar::valueChanged, this, &PrintWindow::VScrollBarChange);

    GroupBox1 = hinted(named<QGroupBox>("GroupBox1", QStringLiteral(" Select "), page),
                       QStringLiteral("Select Photo Size or Position on Paper to Move or Enlarge"));
    GroupBox1->setGeometry(262, 340, 90, 64);
    RDSIZE = named<QRadioButton>("RDSIZE", QStringLiteral("Size"), GroupBox1);
    RDSIZE->setGeometry(10, 20, 76, 18);
    // Both buttons share GroupBox1 as parent, so Qt keeps exactly one of them checked, and sizing
    // is the mode at first.
    RDSIZE->setChecked(true);
    RDPOS = named<QRadioButton>("RDPOS", QStringLiteral("Place"), GroupBox1);
    RDPOS->setGeometry(10, 40, 76, 18);

    textLabel("Label1", QStringLiteral("Enter Picture Title:"), page, QRect(12, 338, 200, 15));
    Edit1 = named<QLineEdit>("Edit1", page);
    Edit1->setGeometry(12, 353, 172, 22);
    textLabel("Label2", QStringLiteral("Enter Picture Description:"), page, QRect(12, 376, 200, 15));
    Edit2 = named<QLineEdit>("Edit2", page);
    Edit2->setGeometry(12, 391, 172, 22);
    // Edit1Change and Edit2Change: the preview's texts follow the fields.
    connect(Edit1, &QLineEdit::textChanged, Label7, &QLabel::setText);
    connect(Edit2, &QLineEdit::textChanged, Label9, &QLabel::setText);
    return page;
}

QWidget* PrintWindow::buildFavoritesTab() {
    auto* page = named<QWidget>("TabItem2");
    textLabel("Label3", QStringLiteral("Select Photo Album:"), page, QRect(12, 16, 240, 16));
    CMBALBUMS = named<QComboBox>("CMBALBUMS", page);
    CMBALBUMS->setGeometry(12, 36, 132, 24);
    // Kept in tabTexts_ so that FormResize() can widen the wrapped texts of the list tabs
    // together.
    tabTexts_.append(textLabel("Label4", QStringLiteral("Click OK to Print a List of Favorite Pictures"),
                               page, QRect(12, 76, 242, 36), true));
    return page;
}

QWidget* PrintWindow::buildSlideShowTab() {
    auto* page = named<QWidget>("TabItem3");
    textLabel("Label5", QStringLiteral("Select Slide Show of List to Print:"), page, QRect(12, 16, 240, 16));
    CMBSLS = named<QComboBox>("CMBSLS", page);
    CMBSLS->setGeometry(12, 36, 132, 24);
    tabTexts_.append(textLabel("Label6",
                               QStringLiteral("Double Click Field above to locate Slide Show to Print."),
                               page, QRect(12, 66, 242, 36), true));
    tabTexts_.append(
        textLabel("Label8", QStringLiteral("Click OK to Print a List of Pictures and Music for Slide Shows"),
                  page, QRect(12, 110, 242, 36), true));
    return page;
}

void PrintWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Skipping them keeps the texts, selections and placement the user had.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void PrintWindow::FormShow() {
    // Taken once per showing. A later resize of the window changes the bars but not these lengths,
    // so a bar value keeps standing for the same number of pixels until the window is shown again.
    WKHEIGHT = VScrollBar->height();
    WKWIDTH = HScrollBar->width();

    CMBALBUMS->clear();
    CMBALBUMS->addItems(services_.albumNames ? services_.albumNames() : QStringList());
    // Adding items to an empty combo box selects the first one. Index -1 undoes that, so the user
    // has to choose, and PrintFavoritesList() and PrintSlideShowList() warn when nothing is
    // chosen.
    CMBALBUMS->setCurrentIndex(-1);
    CMBSLS->clear();
    CMBSLS->addItems(services_.showNames ? services_.showNames() : QStringList());
    CMBSLS->setCurrentIndex(-1);

    loadPreview();

    const QString label = services_.pathLabel ? services_.pathLabel() : QString();
    // Sets Label7 and Label9 as well, through the textChanged connections. Whatever was typed at
    // an earlier showing is replaced.
    Edit1->setText(QStringLiteral("Picture of ") + label);
    Edit2->setText(label + QStringLiteral(" Description"));
}

void PrintWindow::loadPreview() {
    // The stored file, not the editor's unsaved picture. Its size comes from the header at once; the
    // picture itself is decoded aside, small.
    const QString path = services_.currentPath ? services_.currentPath() : QString();
    pictureSize_ = QSize();
    if (!path.isEmpty()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        pictureSize_ = reader.size();
        // size() gives the stored size, before the orientation is applied. The flag tested is part
        // of each transformation with a quarter turn, 270 degrees included, so a photo stored as
        // 4000 x 3000 and shown upright becomes 3000 x 4000.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
            pictureSize_.transpose();
        }
    }
    preview_ = QImage();
    Image1->clear();
    // Done before the decode, since the header's size is enough to lay out the preview. The
    // picture fills the label when it arrives.
    FitPrintPreview();
    if (path.isEmpty() || !pictureSize_.isValid()) {
        return;
    }
    // Tells overlapping decodes apart: with requests 4 and 5 under way, the result of 4 is dropped
    // even if it arrives last.
    const quint64 request = ++previewRequest_;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        if (request != previewRequest_) {
            return; // shown again since: a newer picture is on its way
        }
        preview_ = watcher->result();
        Image1->setPixmap(QPixmap::fromImage(preview_));
    });
    // The worker holds only its copy of the path. If the window goes first, the watcher goes with
    // it as its child, and the decode ends without anyone to call.
    watcher->setFuture(QtConcurrent::run([path] {
        // 300 "dots" per inch of a 600-pixel box at 300 dpi: the picture fitted into 600 x 600.
        return decodeForPrint(path, QSize(kPreviewSide, kPreviewSide), kPrintPixelsPerInch, true);
    }));
}

// Shrinks Image1 to the picture's own size where the picture is smaller, then centres it in the
// panel. A 200 x 100 picture in a 252 x 317 panel, with Image1 232 x 265 before, becomes 200 x 100
// at (26, 108). It never enlarges: it starts from the present geometry, so a larger picture leaves
// the size as it was.
void PrintWindow::FitPrintPreview() {
    SKIP_FLG = true;
    QRect image = Image1->geometry();
    if (pictureSize_.isValid()) {
        if (pictureSize_.height() < image.height()) {
            // A size of 0 still counts as valid for QSize, hence the floor of 1.
            image.setHeight(std::max(1, pictureSize_.height()));
        }
        if (pictureSize_.width() < image.width()) {
            image.setWidth(std::max(1, pictureSize_.width()));
        }
    }
    image.moveTo((Panel1->width() - image.width()) / 2, (Panel1->height() - image.height()) / 2);
    Image1->setGeometry(image);
    placeDescription();
    SKIP_FLG = false;
}

bool PrintWindow::sizeMode() const {
    // The radio buttons alone say which mode is on, so the choice holds across showings.
    return RDSIZE->isChecked();
}

void PrintWindow::HScrollBarChange(int value) {
    if (SKIP_FLG) {
        return;
    }
    // With WKWIDTH 267, a value of 50 gives 133: the new width when sizing, the new left edge when
    // moving.
    const int n = WKWIDTH * value / 100;
    QRect image = Image1->geometry();
    if (sizeMode()) {
        image.setWidth(std::max(1, n));
    } else {
        image.moveLeft(n);
    }
    Image1->setGeometry(image);
    placeDescription();
}

void PrintWindow::VScrollBarChange(int value) {
    // With WKHEIGHT 317, a value of 90 gives 285 - 25 = 260. Low values go negative, 5 giving -10,
    // which is why the height below has a floor of 1.
    const int n = WKHEIGHT * value / 100 - 25;
    QRect image = Image1->geometry();
    if (sizeMode()) {
        image.setHeight(std::max(1, n));
    } else {
        image.moveTop(n);
    }
    // A picture moved out of the panel comes back into it. Only moves can take it out: sizing keeps the
    // top left corner where it is, even where the centred preview starts close to the edge.
    if (!sizeMode()) {
        if (image.left() > Panel1->width() || image.left() < kPanelLeft) {
            image.moveLeft(20);
        }
        // With WKHEIGHT 317, a value of 9 gives a top of 3, above the limit of 4, so the picture
        // jumps to 44. A value of 10 gives 6 and stays.
        if (image.top() > Panel1->height() || image.top() < kPanelTop) {
            image.moveTop(44);
        }
    }
    Image1->setGeometry(image);
    placeDescription();
}

void PrintWindow::placeDescription() {
    // The description follows the picture's lower left corner, where it is printed.
    const QRect image = Image1->geometry();
    // QRect::bottom() is the last row inside, top + height - 1, so the 1 steps past the picture
    // and the 2 is the gap. A preview at 22 that is 265 high puts the label at 289. The label
    // never goes above 212, however small or high up the picture is.
    const int top = image.bottom() + 1 + 2;
    Label9->move(image.left(), top < 212 ? 212 : top);
}

void PrintWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

// Lays everything out from the window's width and height alone, so repeated calls do not add up.
// The floors keep sizes positive in a very small window. At the starting width of 372 the buttons
// stand at 96, 186 and 276, and the panel is 252 wide.
void PrintWindow::FormResize() {
    const int W = width();
    const int H = height();
    TabControl1->setGeometry(0, 0, W, std::max(1, H - 34));
    const int buttonTop = std::max(0, H - 31);
    OKBtn->setGeometry(std::max(0, W - 276), buttonTop, 80, 26);
    CancelBtn->setGeometry(std::max(0, W - 186), buttonTop, 80, 26);
    HelpBtn->setGeometry(std::max(0, W - 96), buttonTop, 80, 26);

    const auto atLeastOne = [](int n) { return std::max(1, n); };
    GroupBox1->move(W - GroupBox1->width() - 20, GroupBox1->y());
    Panel1->resize(atLeastOne(W - 120), Panel1->height());
    // Image1's width is set from the panel here, replacing one chosen with the scroll bar, and its
    // height is kept. As PrintPicture() reads this geometry, the printed width follows.
    Image1->resize(atLeastOne(Panel1->width() - 20), Image1->height());
    // Both bars are placed from the panel's width, so the panel has to be resized first.
    VScrollBar->move(Panel1->width() + 15, VScrollBar->y());
    HScrollBar->resize(atLeastOne(Panel1->width() + 15), HScrollBar->height());
    Label7->resize(atLeastOne(Panel1->width() - 16), Label7->height());
    Label9->resize(atLeastOne(Panel1->width() - 16), Label9->height());
    for (QLineEdit* edit : {Edit1, Edit2}) {
        edit->resize(atLeastOne(W - 200), edit->height());
    }
    for (QLabel* text : std::as_const(tabTexts_)) {
        text->resize(atLeastOne(W - 130), text->height());
    }
    for (QComboBox* list : {CMBALBUMS, CMBSLS}) {
        list->resize(atLeastOne(W - 240), list->height());
    }
}

void PrintWindow::OKBtnClick() {
    if (job_ && job_->running()) {
        return; // one run at a time; OK is disabled meanwhile
    }
    switch (TabControl1->currentIndex()) {
    case 0:
        PrintPicture();
        break;
    case 1:
        PrintFavoritesList();
        break;
    case 2:
        PrintSlideShowList();
        break;
    default:
        break;
    }
}

void PrintWindow::PrintPicture() {
    const QString path = services_.currentPath ? services_.currentPath() : QString();
    if (path.isEmpty()) {
        services_.prompter->warn(QStringLiteral("Open a picture to print first."));
        return;
    }
    const QRect image = Image1->geometry();
    // Doubles, so that the divisions below keep their fractions. The floor of 1 rules out a
    // division by zero.
    const double panelWidth = std::max(1, Panel1->width());
    const double panelHeight = std::max(1, Panel1->height());
    // The preview serves as a scale model of the page. An image at (26, 108) of 200 x 100 in a 252
    // x 317 panel gives about 0.10, 0.34, 0.79 and 0.32, whatever the paper or resolution.
    const QRectF fractions(image.left() / panelWidth, image.top() / panelHeight, image.width() / panelWidth,
                           image.height() / panelHeight);
    run(pictureDocument(Edit1->text(), Edit2->text(), path, fractions, HeaderTexts::at(services_.now())));
}

void PrintWindow::PrintFavoritesList() {
    if (CMBALBUMS->currentIndex() < 0) {
        services_.prompter->warn(QStringLiteral("Select a Photo Album to Print."));
        return;
    }
    const QString album = CMBALBUMS->currentText();
    // Stays empty when the album file is missing or its table cannot be read. The user is warned,
    // and the document is then made without rows.
    QList<FavoriteRow> rows;
    try {
        if (const auto read = readFavoriteRows(services_.albumFile, album)) {
            rows = *read;
        } else {
            services_.prompter->warn(
                QStringLiteral("Cannot find the album file %1.").arg(services_.albumFile));
        }
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
    }
    run(favoritesDocument(album, rows, HeaderTexts::at(services_.now())));
}

void PrintWindow::PrintSlideShowList() {
    if (CMBSLS->currentIndex() < 0) {
        services_.prompter->warn(QStringLiteral("Select a Slide Show to Print."));
        return;
    }
    CURRENT_SLIDESHOW = CMBSLS->currentText();
    QList<ShowRow> pictures;
    QList<ShowRow> music;
    QStringList problems;
    // Reads one table into its list. A failure adds a line to problems and leaves the list empty,
    // so a missing music file does not keep the pictures from being listed, and the user gets one
    // message for both.
    const auto read = [&](const QString& file, bool ofPictures, QList<ShowRow>& into) {
        try {
            if (const auto rows = readShowRows(file, CURRENT_SLIDESHOW, ofPictures)) {
                into = *rows;
            } else {
                problems.append(QStringLiteral("Cannot find the slide show file %1.").arg(file));
            }
        } catch (const TableError& error) {
            problems.append(error.message());
        }
    };
    read(services_.showPicturesFile, true, pictures);
    read(services_.showAudioFile, false, music);
    if (!problems.isEmpty()) {
        services_.prompter->warn(problems.join(u'\n'));
    }
    run(slideShowDocument(CURRENT_SLIDESHOW, pictures, music, HeaderTexts::at(services_.now())));
}

void PrintWindow::run(PrintDocument document) {
    QString pdfFile;
    if (!services_.printerAvailable()) {
        // No printer is set up: the pages can still be kept as a PDF file.
        FileDialogRequest request;
        request.title = QStringLiteral("No Printer Set Up: Save the Pages as a PDF File");
        request.nameFilters = {QStringLiteral("PDF Files (*.pdf)")};
        request.defaultSuffix = QStringLiteral("pdf");
        // Copied before the document is moved into the job below. Characters that file names may
        // not hold become underscores: "Trip: 2/3" turns into "Trip_ 2_3".
        QString name = document.title;
        name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
        request.initialPath =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                .filePath((name.trimmed().isEmpty() ? QStringLiteral("Print") : name.trimmed()) +
                          QStringLiteral(".pdf"));
        const FileDialogAnswer answer = services_.dialogs->saveFile(this, request);
        if (answer.cancelled()) {
            // Nothing has changed yet: the previous job and its result stay available, and OK
            // stays enabled.
            return;
        }
        pdfFile = answer.files.first();
    }
    // The last job is kept until here so that job() can still give its result. Its destructor
    // waits for its workers, and deleting null before the first run does nothing.
    delete job_;
    job_ = new PrintJob(std::move(document), pdfFile, this);
    // Connected before start(), so that no ending can be missed. jobEnded() is also what enables
    // OK again.
    connect(job_, &PrintJob::finished, this, &PrintWindow::jobEnded);
    OKBtn->setEnabled(false);
    job_->start();
}

void PrintWindow::jobEnded() {
    OKBtn->setEnabled(true);
    // The two reports are independent: a document can succeed, with no error text, and still have
    // pictures that could not be read.
    const PrintResult& result = job_->result();
    if (!result.error.isEmpty()) {
        services_.prompter->warn(result.error);
    }
    if (!result.failedPictures.isEmpty()) {
        services_.prompter->warn(QStringLiteral("These pictures could not be read and were printed without "
                                                "their picture:\n") +
                                 result.failedPictures.join(u'\n'));
    }
    Q_EMIT printFinished();
}

} // namespace lumetra
