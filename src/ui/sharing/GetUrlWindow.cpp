/*
 * Runs a dialog in which the user picks a web address from a list or types one, sees its picture
 * on the turning cube, and hands the address back with Select. Addresses go through FetchPicture
 * to the fetcher, whose answers arrive in pictureFetched or fetchFailedWith. Select may have to
 * wait for such an answer, and selectWaiting_ with selectAddress_ carries that wait between the
 * methods. Showing the window loads the list and marks the session as cancelled; done, through
 * which the dialog closes, stops the fetch and saves the list.
 */
#include "sharing/GetUrlWindow.h"

#include "app/IoError.h"
#include "app/Named.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "sharing/CubeView.h"
#include "sharing/WebAddresses.h"
#include "web/PictureFetcher.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

namespace lumetra {

namespace {

constexpr int kTurnMs = 8000; // one way
constexpr double kFullTurn = 359;
const QColor kDimGrey(105, 105, 105);

double outExpo(double t) {
    static const QEasingCurve curve(QEasingCurve::OutExpo);
    return curve.valueForProgress(t);
}

// Forth and back in one run of the animation: the first half turns out with the easing, the second
// half comes back along the same curve, time reversed.
qreal forthAndBack(qreal progress) {
    // Both halves give 0.5 in the middle, where startAnimation sets its outer angle. The easing is
    // quick at first: at progress 0.25 the value is already about 0.485, and at 0.75 it is still
    // about 0.515, so the cube lingers near the full turn.
    return progress <= 0.5 ? outExpo(2 * progress) / 2 : 1 - outExpo(2 - 2 * progress) / 2;
}

// The picture shown until the first fetch, when the shipped one is missing.
QImage drawnStockPicture() {
    QImage image(256, 256, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 256, 256);
    gradient.setColorAt(0, QColor(40, 90, 170));
    gradient.setColorAt(1, QColor(240, 170, 60));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// The file name is appended to bmpPath as it stands, so the path must bring its own separator. A
// file that is missing, unreadable or larger than 64 MiB when decoded gives a null image and so
// the drawn picture.
QImage stockPicture(const AppPaths& paths) {
    QImageReader reader(paths.bmpPath + QStringLiteral("WebCube.jpg"));
    reader.setAllocationLimit(64);
    const QImage image = reader.read();
    return image.isNull() ? drawnStockPicture() : image;
}

} // namespace

// color_ is set before setColor runs, so that call finds no change: it makes the swatch without
// emitting colorChanged.
ColorPanel::ColorPanel(const QColor& color, QWidget* parent)
    : QToolButton(parent)
    , color_(color) {
    setFixedSize(40, 26);
    setColor(color);
    connect(this, &QToolButton::clicked, this, &ColorPanel::choose);
}

void ColorPanel::setColor(const QColor& color) {
    // Compared before the assignment; the signal comes last, when color() and the swatch already
    // show the new value.
    const bool changed = color != color_;
    color_ = color;
    QPixmap swatch(28, 16);
    swatch.fill(color_);
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
    if (changed) {
        Q_EMIT colorChanged(color_);
    }
}

void ColorPanel::choose() {
    const QColor chosen = QColorDialog::getColor(color_, this, toolTip());
    // A cancelled dialog returns an invalid colour, and the old one stays.
    if (chosen.isValid()) {
        setColor(chosen);
    }
}

// session and prompter are kept as references and must outlive the window, while paths is copied.
// The fetcher is a child and goes with the window.
GetUrlWindow::GetUrlWindow(const AppPaths& paths, Session& session, Prompter& prompter,
                           std::function<void()> showHelp, QWidget* parent)
    : QDialog(parent)
    , paths_(paths)
    , session_(session)
    , prompter_(prompter)
    , showHelp_(std::move(showHelp))
    , fetcher_(new web::PictureFetcher(this)) {
    setObjectName(QStringLiteral("TGetUrl1"));
    setWindowTitle(QStringLiteral("Get Photos and Multimedia Files over the Internet"));
    resize(900, 600);

    SelectBtn = hinted(named<QPushButton>("SelectBtn", QStringLiteral("Select")),
                       QStringLiteral("Select Photo to View or Edit"));
    HelpBtn = hinted(named<QPushButton>("HelpBtn", QStringLiteral("Help")),
                     QStringLiteral("Help with View Photo on the Internet"));
    CloseBtn =
        hinted(named<QPushButton>("CloseBtn", QStringLiteral("Close")), QStringLiteral("Close Window"));
    // Enter belongs to the address field: no button may take it as the dialog's default.
    for (QPushButton* button : {SelectBtn, HelpBtn, CloseBtn}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    ColorPanel1 = hinted(named<ColorPanel>("ColorPanel1", Qt::white), QStringLiteral("Background Color"));
    CMBURL = hinted(named<QComboBox>("CMBURL"),
                    QStringLiteral("List of Photos on line select or enter new correct URL and press Enter"));
    CMBURL->setEditable(true);
    // Enter would otherwise add the text to the combo box's own list; addresses belong in
    // ListBox1, where CMBURLKeyDown puts them.
    CMBURL->setInsertPolicy(QComboBox::NoInsert);
    CMBURL->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    ListBox1 = named<QListWidget>("ListBox1");
    Splitter1 = named<QSplitter>("Splitter1", Qt::Horizontal);
    Viewport3D1 = named<CubeView>("Viewport3D1", true);
    Label2 = named<QLabel>("Label2");
    // Addresses are typed or read from a file, so they are shown literally and not interpreted as
    // rich text.
    Label2->setTextFormat(Qt::PlainText);
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* bar = new QHBoxLayout;
    bar->addWidget(SelectBtn);
    bar->addWidget(HelpBtn);
    bar->addWidget(CloseBtn);
    bar->addWidget(ColorPanel1);
    bar->addWidget(CMBURL, 1);

    Splitter1->addWidget(ListBox1);
    Splitter1->addWidget(Viewport3D1);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({265, 635});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(Label2);

    // shownAddress_ stays empty for this picture, so Select fetches a picture address before
    // handing it over.
    TextureMaterialSource1 = stockPicture(paths_);
    Viewport3D1->setTexture(TextureMaterialSource1);

    FloatAnimation1 = new QPropertyAnimation(Viewport3D1, "angle", this);
    FloatAnimation1->setObjectName(QStringLiteral("FloatAnimation1"));
    // One loop covers both ways, 16 seconds in all, and the loop count of -1 repeats it until it
    // is stopped.
    FloatAnimation1->setDuration(2 * kTurnMs);
    FloatAnimation1->setLoopCount(-1);
    QEasingCurve easing;
    easing.setCustomType(forthAndBack);
    FloatAnimation1->setEasingCurve(easing);

    connect(SelectBtn, &QPushButton::clicked, this, &GetUrlWindow::SelectBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &GetUrlWindow::HelpBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &GetUrlWindow::CloseBtnClick);
    connect(ColorPanel1, &ColorPanel::colorChanged, this, &GetUrlWindow::ColorPanel1Change);
    connect(ListBox1, &QListWidget::itemClicked, this, &GetUrlWindow::ListBox1Click);
    connect(CMBURL->lineEdit(), &QLineEdit::returnPressed, this, &GetUrlWindow::CMBURLKeyDown);
    // The list widget has no signal for the Delete key, so eventFilter catches it.
    ListBox1->installEventFilter(this);
    connect(fetcher_, &web::PictureFetcher::fetched, this, &GetUrlWindow::pictureFetched);
    connect(fetcher_, &web::PictureFetcher::failed, this, &GetUrlWindow::fetchFailedWith);
}

GetUrlWindow::~GetUrlWindow() = default;

void GetUrlWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) {
        // Restored from the task bar: the window was never closed, so the list stays as the user
        // left it (reading the file again would drop the addresses added since it was shown).
        startAnimation();
        return;
    }
    FormShow();
}

void GetUrlWindow::hideEvent(QHideEvent* event) {
    // Nothing turns while nobody looks.
    FloatAnimation1->stop();
    QDialog::hideEvent(event);
}

void GetUrlWindow::FormShow() {
    ListBox1->clear();
    ListBox1->addItems(AddressListFile(paths_).read());
    Viewport3D1->setBackground(kDimGrey);
    // Cancelled is the starting state, so leaving by Escape or the title bar counts as a cancel;
    // finishSelect is where it is turned off.
    session_.CANCEL_FLG = true;
    startAnimation();
}

// Does nothing while the cube is turning, so a click in the list does not restart the movement.
void GetUrlWindow::startAnimation() {
    if (FloatAnimation1->state() == QAbstractAnimation::Running) {
        return;
    }
    // From the angle the cube stands at, out to a full turn and back to it.
    const double from = std::fmod(Viewport3D1->angle(), 360.0);
    // Start and end are the same angle, so the loops join without a jump: a cube stopped at 120
    // degrees goes to 359 and back to 120.
    FloatAnimation1->setStartValue(from);
    FloatAnimation1->setKeyValueAt(0.5, kFullTurn);
    FloatAnimation1->setEndValue(from);
    FloatAnimation1->start();
}

// accept, reject and the title bar's close button all come through here, so the list is saved
// whichever way the dialog is closed.
void GetUrlWindow::done(int result) {
    FormClose();
    QDialog::done(result);
}

void GetUrlWindow::FormClose() {
    // The fetch and the waiting Select are dropped first, so that a late picture does not select
    // anything in a closed window.
    fetcher_->cancel();
    selectWaiting_ = false;
    QStringList addresses;
    for (int i = 0; i < ListBox1->count(); ++i) {
        addresses.append(ListBox1->item(i)->text());
    }
    // A failed write is only reported; done still closes the window.
    try {
        AddressListFile(paths_).write(addresses);
    } catch (const IoError& error) {
        prompter_.warn(QStringLiteral("The address list could not be saved: ") + error.message());
    }
}

bool GetUrlWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        ListBox1KeyDown();
        // The key is used up here and does not reach the list widget itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void GetUrlWindow::FetchPicture(const QString& address) {
    if (!isPictureAddress(address)) {
        return;
    }
    selectWaiting_ = false; // a Select waiting for an older fetch is given up
    fetcher_->fetch(address);
}

bool GetUrlWindow::FindAddress(const QString& address) const {
    for (int i = 0; i < ListBox1->count(); ++i) {
        if (ListBox1->item(i)->text().compare(address, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

void GetUrlWindow::ListBox1Click() {
    if (ListBox1->count() == 0) {
        return;
    }
    // The list can have rows but no current one; the first row is taken then, so currentItem is
    // not null below.
    if (!ListBox1->currentItem()) {
        ListBox1->setCurrentRow(0);
    }
    const QString address = ListBox1->currentItem()->text();
    FetchPicture(address);
    startAnimation();
    // Done for addresses that are not pictures too: nothing is fetched for them, but Select can
    // still take them from the field.
    Label2->setText(address);
    CMBURL->setEditText(address);
}

void GetUrlWindow::CMBURLKeyDown() {
    const QString address = CMBURL->currentText().trimmed();
    if (address.isEmpty()) {
        return;
    }
    FetchPicture(address);
    // The address is listed whatever becomes of the fetch, unless it is there already; one that
    // differs only in case counts as present.
    if (!FindAddress(address)) {
        ListBox1->addItem(address);
    }
}

void GetUrlWindow::ListBox1KeyDown() {
    const int row = ListBox1->currentRow();
    if (row >= 0) {
        // takeItem hands the item over to the caller, who has to delete it. The file changes only
        // when FormClose writes the list.
        delete ListBox1->takeItem(row);
    }
}

void GetUrlWindow::SelectBtnClick() {
    const QString address = CMBURL->currentText().trimmed();
    // A picture address that is not the one on the cube is fetched first: only its own picture
    // goes to the editor, and only when it arrives.
    if (isPictureAddress(address) && address != shownAddress_) {
        FetchPicture(address);
        // Set after FetchPicture, which clears the flag. If no fetch is running there is nothing
        // to wait for, and the window simply stays open.
        selectWaiting_ = fetcher_->busy();
        selectAddress_ = address;
        return;
    }
    finishSelect(address);
}

// The label and the flag are set before accept, because the caller reads them once the dialog has
// closed.
void GetUrlWindow::finishSelect(const QString& address) {
    selectWaiting_ = false;
    Label2->setText(address);
    session_.CANCEL_FLG = false;
    accept();
}

void GetUrlWindow::CloseBtnClick() {
    session_.CANCEL_FLG = true;
    reject();
}

void GetUrlWindow::HelpBtnClick() {
    if (showHelp_) {
        showHelp_();
    }
}

void GetUrlWindow::ColorPanel1Change() {
    Viewport3D1->setBackground(ColorPanel1->color());
}

// The label also follows clicks in the list, so the text is a choice only after Select has closed
// the window.
QString GetUrlWindow::chosenAddress() const {
    return Label2->text();
}

// The picture and its address are stored before pictureShown, so receivers read matching values.
// The signal means the cube has been given the picture, not that a frame has been drawn. The
// waiting Select comes last because it closes the window, and only for the address it asked for.
void GetUrlWindow::pictureFetched(quint64, const QString& address, const QImage& picture) {
    Image1 = picture;
    TextureMaterialSource1 = picture;
    shownAddress_ = address;
    Viewport3D1->setTexture(picture);
    Q_EMIT pictureShown(address);
    if (selectWaiting_ && address == selectAddress_) {
        finishSelect(address);
    }
}

void GetUrlWindow::fetchFailedWith(quint64, const QString& address, const QString& message) {
    // The wait ends and the window stays open with the old picture and shownAddress_, so pressing
    // Select again starts a new fetch.
    selectWaiting_ = false;
    prompter_.warn(message);
    Q_EMIT fetchFailed(address, message);
}

} // namespace lumetra
