#include "sharing/CloudPanel.h"

#include "app/FileDialogs.h"
#include "app/IoError.h"
#include "app/Named.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "files/SafeFile.h"
#include "filetypes/DialogFilters.h"
#include "sharing/CloudPages.h"
#include "sharing/CloudPreview.h"
#include "sharing/FittedPicture.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "sharing/CloudClients.h"

namespace lumetra {

namespace {

constexpr int kDropboxPage = 3;
constexpr int kPictureBoxHeight = 150;

FittedPicture* pictureBox(const char* name, const QString& hint) {
    auto* box = hinted(named<FittedPicture>(name), hint);
    box->setMinimumSize(80, 60);
    box->setMaximumHeight(kPictureBoxHeight);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    box->setAutoFillBackground(true);
    box->setBackgroundRole(QPalette::Base);
    return box;
}

// The image format of bytes, as the reader names it ("jpeg", "png" …); empty when not a picture.
QByteArray formatOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

QByteArray formatForSuffix(const QString& suffix) {
    const QByteArray lower = suffix.toLower().toLatin1();
    if (lower == "jpg" || lower == "jpeg") {
        return "jpeg";
    }
    if (lower == "tif" || lower == "tiff") {
        return "tiff";
    }
    return lower;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

CloudPanel::CloudPanel(Session& session, CloudPanelServices services, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , services_(std::move(services)) {
    setObjectName(QStringLiteral("Panel14"));
    cloud::registerCloudTypes();
    buildControls();
    layOut();
    connectControls();
    connectServices();
}

CloudPanel::~CloudPanel() {
    if (!tempCopy_.isEmpty()) {
        QFile::remove(tempCopy_);
    }
}

void CloudPanel::buildControls() {
    TabControl3 = named<QTabWidget>("TabControl3");
    google = new GooglePage;
    flickr = new FlickrPage;
    facebook = new FacebookPage;
    dropbox = new DropboxPage;
    TabControl3->addTab(google, QStringLiteral("Google"));
    TabControl3->addTab(flickr, QStringLiteral("flickr"));
    TabControl3->addTab(facebook, QStringLiteral("Facebook"));
    TabControl3->addTab(dropbox, QStringLiteral("DropBox"));

    Label43 = named<QLabel>("Label43", QStringLiteral("Photo to Send"));
    Image13 = pictureBox("Image13", QStringLiteral("Photo to Send"));
    Edit13C = hinted(named<QLineEdit>("Edit13C"), QStringLiteral("Name of Photo to Send"));
    Label44 = named<QLabel>("Label44", QStringLiteral("Received Photo"));
    Image14 = pictureBox("Image14", QStringLiteral("Photo Received from Selected Cloud Service"));
    Edit14 = hinted(named<QLineEdit>("Edit14"), QStringLiteral("Name of Photo Received"));

    ToolBar7 = named<QToolBar>("ToolBar7");
    CldOpenBtn = hinted(named<QToolButton>("CldOpenBtn"), QStringLiteral("Open Photo or Multimedia File"));
    CldOpenBtn->setText(QStringLiteral("Open"));
    CMBALBUMS2 = hinted(named<QComboBox>("CMBALBUMS2"), QStringLiteral("Add Photo Received to Photo Album"));
    CAddAlbBtn = named<QToolButton>("CAddAlbBtn");
    CAddAlbBtn->setText(QStringLiteral("Add"));
    CMBSLS2 =
        hinted(named<QComboBox>("CMBSLS2"), QStringLiteral("Add Photo Received to Slide Show Selected"));
    CAddSlsBtn = named<QToolButton>("CAddSlsBtn");
    CAddSlsBtn->setText(QStringLiteral("Add"));
    for (QComboBox* chooser : {CMBALBUMS2, CMBSLS2}) {
        chooser->setMinimumContentsLength(8);
        chooser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    ToolBar7->addWidget(CldOpenBtn);
    ToolBar7->addSeparator();
    ToolBar7->addWidget(CMBALBUMS2);
    ToolBar7->addWidget(CAddAlbBtn);
    ToolBar7->addSeparator();
    ToolBar7->addWidget(CMBSLS2);
    ToolBar7->addWidget(CAddSlsBtn);

    GrpCld = named<QGroupBox>("GrpCld");
    RDPHOTOCLD = hinted(named<QRadioButton>("RDPHOTOCLD", QStringLiteral("Download Photo Only")),
                        QStringLiteral("Download One Photo Selected"));
    RDALBUMCLD = hinted(named<QRadioButton>("RDALBUMCLD", QStringLiteral("Download Selected Album")),
                        QStringLiteral("Download entire Photo Album Selected"));
    RDPHOTOCLD->setChecked(true);
    for (QRadioButton* choice : {RDPHOTOCLD, RDALBUMCLD}) {
        choice->setMinimumWidth(60); // never the reason the window is wider
    }
}

void CloudPanel::layOut() {
    auto* choice = new QHBoxLayout(GrpCld);
    choice->setContentsMargins(6, 2, 6, 2);
    choice->addWidget(RDPHOTOCLD);
    choice->addWidget(RDALBUMCLD);
    choice->addStretch(1);

    auto* photos = new QGridLayout;
    photos->setContentsMargins(0, 0, 0, 0);
    photos->setHorizontalSpacing(8);
    photos->setVerticalSpacing(2);
    photos->addWidget(Label43, 0, 0);
    photos->addWidget(Image13, 1, 0);
    photos->addWidget(Edit13C, 2, 0);
    photos->addWidget(Label44, 0, 1);
    photos->addWidget(Image14, 1, 1);
    photos->addWidget(Edit14, 2, 1);
    photos->setColumnStretch(0, 1);
    photos->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(ToolBar7);
    layout->addWidget(TabControl3, 3);
    layout->addLayout(photos, 1); // the pictures grow too, up to their height
    layout->addSpacing(2);        // the choice 5 below the names
    layout->addWidget(GrpCld);
}

void CloudPanel::connectControls() {
    connect(TabControl3, &QTabWidget::currentChanged, this, &CloudPanel::TabControl3Change);
    connect(facebook->FBFeedBtn, &QPushButton::clicked, this, &CloudPanel::FBFeedBtnClick);
    connect(CldOpenBtn, &QToolButton::clicked, this, &CloudPanel::CldOpenBtnClick);
    connect(CAddAlbBtn, &QToolButton::clicked, this, &CloudPanel::CAddAlbBtnClick);
    connect(CAddSlsBtn, &QToolButton::clicked, this, &CloudPanel::CAddSlsBtnClick);
    connect(google->CldHelpBtn, &QPushButton::clicked, this, &CloudPanel::CldHelpBtnClick);
    connect(flickr->CldFlHelpBtn, &QPushButton::clicked, this, &CloudPanel::CldHelpBtnClick);
}

QList<QTreeWidget*> CloudPanel::lists() const {
    return {google->ListVewAlbs,     google->ListVewPhots,     flickr->ListVewSets,
            flickr->ListVewPhots2,   facebook->CloudListView1, facebook->CloudListView3,
            facebook->CloudListView4};
}

void CloudPanel::TabControl3Change() {
    const bool drive = TabControl3->currentIndex() == kDropboxPage;
    RDALBUMCLD->setEnabled(!drive);
    if (drive && RDALBUMCLD->isChecked()) {
        RDPHOTOCLD->setChecked(true); // a disabled choice must not stay the one in force
    }
}

void CloudPanel::FBFeedBtnClick() {
    FacebookPage& page = *facebook;
    if (!page.CloudListView3->isHidden()) {
        if (hasClients()) {
            ListFacebookFeed();
        }
        page.CloudListView1->show();
        page.CloudListView3->hide();
        page.FBFeedBtn->setText(QStringLiteral("Albums"));
    } else {
        page.CloudListView3->show();
        page.CloudListView1->hide();
        page.FBFeedBtn->setText(QStringLiteral("Load Feed"));
    }
}

void CloudPanel::warn(const QString& text) {
    services_.prompter->warn(text);
}

bool CloudPanel::loadPhotoToSend(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kPreviewAllocationLimitMiB);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        warn(QStringLiteral("%1 could not be read as a picture: %2").arg(path, reader.errorString()));
        return false;
    }
    Image13->setPicture(picture);
    Edit13C->setText(QFileInfo(path).fileName());
    photoToSend_ = path;
    return true;
}

void CloudPanel::CldOpenBtnClick() {
    session_.WKFILTER = PICTURE_DIALOG_FILTER;
    FileDialogRequest request;
    request.nameFilters = toQtNameFilters(session_.WKFILTER);
    const int index = services_.openFilterIndex ? services_.openFilterIndex() : 1;
    request.filterIndex = qtFilterIndex(index, static_cast<int>(request.nameFilters.size()));
    request.initialPath = session_.HLDPATH2;
    const FileDialogAnswer answer = services_.dialogs->openFile(this, request);
    if (answer.cancelled()) {
        return;
    }
    loadPhotoToSend(answer.files.first());
}

void CloudPanel::CldHelpBtnClick() {
    session_.FRMCLOUD_FLG = true;
    if (services_.showHelp) {
        services_.showHelp();
    }
}

void CloudPanel::showReceived(cloud::Request request, const QByteArray& bytes, const QString& name,
                              const QString& description) {
    receivedBytes_ = bytes;
    Edit14->setText(description);
    if (services_.showStatus && !name.isEmpty()) {
        services_.showStatus(name);
    }
    const QSize box = Image14->size().expandedTo(QSize(320, 240));
    decodePreview(this, bytes, box, [this, request](const QImage& picture) {
        if (request != previewRequest_) {
            return; // another row was chosen meanwhile
        }
        Image14->setPicture(picture);
        Q_EMIT previewShown(request);
    });
}

cloud::Request CloudPanel::showPicture(const QByteArray& bytes, const QString& name,
                                       const QString& description) {
    previewRequest_ = nextRequest();
    showReceived(previewRequest_, bytes, name, description);
    return previewRequest_;
}

QString CloudPanel::fileForReceived(const QString& path) const {
    if (!QFileInfo::exists(path) || readFile(path) == receivedBytes_) {
        return path;
    }
    const QFileInfo info(path);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate =
            info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate) || readFile(candidate) == receivedBytes_) {
            return candidate;
        }
    }
}

void CloudPanel::writeReceived(const QString& path) {
    if (QFileInfo::exists(path) && readFile(path) == receivedBytes_) {
        return; // the same photo is there already
    }
    const QByteArray wanted = formatForSuffix(QFileInfo(path).suffix());
    if (!receivedBytes_.isEmpty() && formatOf(receivedBytes_) == wanted) {
        writeFileSafely(path, receivedBytes_); // the service's bytes, metadata and all
        return;
    }
    QImage picture = receivedBytes_.isEmpty() ? Image14->picture() : QImage::fromData(receivedBytes_);
    if (picture.isNull()) {
        throw IoError(QStringLiteral("There is no received photo to save."));
    }
    saveImageSafely(picture, path, wanted.isEmpty() ? QByteArray("jpeg") : wanted);
}

bool CloudPanel::SavePhotoAs(const QString& title) {
    if (receivedBytes_.isEmpty() && Image14->picture().isNull()) {
        return false;
    }
    FileDialogRequest request;
    request.title = title;
    request.nameFilters =
        toQtNameFilters(session_.WKFILTER.isEmpty() ? PICTURE_DIALOG_FILTER : session_.WKFILTER);
    request.filterIndex = qtFilterIndex(3, static_cast<int>(request.nameFilters.size()));
    request.initialPath = session_.WKDWNLD_PATH + Edit14->text() + QStringLiteral(".jpg");
    const FileDialogAnswer answer = services_.dialogs->saveFile(this, request);
    if (answer.cancelled()) {
        return false;
    }
    QString name = answer.files.first().trimmed();
    if (!QFileInfo(name).fileName().contains(u'.')) {
        name += QStringLiteral(".jpg");
    }
    session_.WKDWNLD_PATH = QFileInfo(name).absolutePath() + QDir::separator();
    try {
        writeReceived(name);
    } catch (const IoError& error) {
        warn(error.message());
        return false;
    }
    if (services_.showStatus) {
        services_.showStatus(name);
    }
    return true;
}

void CloudPanel::CAddAlbBtnClick() {
    if (CMBALBUMS2->currentIndex() < 0 || CMBALBUMS2->currentText().isEmpty()) {
        return;
    }
    if (receivedBytes_.isEmpty() && Image14->picture().isNull()) {
        return; // nothing received yet
    }
    const QString wanted = session_.WKDWNLD_PATH + Edit14->text() + QStringLiteral(".jpg");
    const QString path = fileForReceived(wanted);
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeReceived(path);
    } catch (const IoError& error) {
        warn(error.message());
        return;
    }
    session_.CURR_TYPE = QStringLiteral("DA");
    session_.CURRENT_PATH = path;
    session_.CURR_PHOTOALBUM = CMBALBUMS2->currentText().left(50);
    if (services_.addToAlbum) {
        services_.addToAlbum();
    }
}

void CloudPanel::CAddSlsBtnClick() {
    if (CMBSLS2->currentIndex() < 0 || CMBSLS2->currentText().isEmpty()) {
        return;
    }
    if (receivedBytes_.isEmpty() && Image14->picture().isNull()) {
        return;
    }
    const QString path = fileForReceived(session_.WKDWNLD_PATH + Edit14->text() + QStringLiteral(".jpg"));
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeReceived(path);
    } catch (const IoError& error) {
        warn(error.message());
        return;
    }
    session_.CURRENT_PATH = path;
    session_.CURRENT_SLIDESHOW = CMBSLS2->currentText();
    if (services_.addToShow) {
        services_.addToShow(path);
    }
}

} // namespace lumetra
