#include "media/MediaTab.h"

#include "app/AppPaths.h"
#include "app/Helpers.h"
#include "app/IoError.h"
#include "app/Named.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "files/SafeFile.h"
#include "filters/FilterRegistry.h"
#include "media/MediaPlayer.h"
#include "media/MediaView.h"
#include "organizer/AlbumTreeBuilder.h"
#include "sharing/WebAddresses.h"
#include "store/FilterExpression.h"
#include "store/TableError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lumetra {

namespace {

const QString NORMAL_VIDEO = QStringLiteral("setpts=1.0*PTS");
const QString NORMAL_AUDIO = QStringLiteral("atempo=1.0");
constexpr int TRANSITION_MS = 5000;

QPushButton* button(const char* name, const QString& text, const QString& hint = QString()) {
    return hinted(named<QPushButton>(name, text), hint);
}

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setContentsMargins(0, 6, 0, 0);
    return label;
}

} // namespace

MediaTab::MediaTab(Session& session, MediaServices services, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , services_(std::move(services)) {
    setObjectName(QStringLiteral("TabMedia"));
    MediaPlayer2 = new MediaPlayer(this);
    MediaPlayer2->setObjectName(QStringLiteral("MediaPlayer2"));
    MediaPlayer2->setVolume(1.0);

    MediaPlayerControl2 = named<MediaView>("MediaPlayerControl2");
    MediaPlayerControl2->setSmoothing(false);
    MediaPlayerControl2->setPlayer(MediaPlayer2);
    Image11 = named<MediaView>("Image11");
    Image11->setSmoothing(true);
    Image11->hide();

    TreeView3 = named<QTreeWidget>("TreeView3");
    TreeView3->setHeaderHidden(true);
    TreeView3->setToolTip(QStringLiteral("Select Video, Muisc or List to Play"));

    PlayBtn = button("PlayBtn", QStringLiteral("Play"));
    StopBtn = button("StopBtn", QStringLiteral("Stop"));
    StepFrwdBtn = button("StepFrwdBtn", QStringLiteral("Step Next"));
    SlowBtn = button("SlowBtn", QStringLiteral("Slower"));
    FastBtn = button("FastBtn", QStringLiteral("Faster"));
    CaptureBtn = button("CaptureBtn", QStringLiteral("Capture"));
    CHKLOOP = named<QCheckBox>("CHKLOOP", QStringLiteral("Loop"));
    CHKLOOP->setToolTip(QStringLiteral("Show Video Again"));

    TrackBar10 = named<QSlider>("TrackBar10", Qt::Horizontal);
    TrackBar10->setRange(0, 0);
    TrackBar10->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The value is 1 - volume in hundredths, so that 0, full volume, sits at the top.
    TrackBar11 = named<QSlider>("TrackBar11", Qt::Vertical);
    TrackBar11->setRange(0, VOLUME_STEPS);
    TrackBar11->setInvertedAppearance(true);
    TrackBar11->setInvertedControls(true);
    TrackBar11->setValue(0);
    TrackBar11->setToolTip(QStringLiteral("Volume"));
    // Only the album transition moves it. It is never shown: a slider merely placed out of sight is
    // still reached by Tab, and an arrow key would then step the transition.
    TrackBar12 = new QSlider(Qt::Horizontal, this);
    TrackBar12->setObjectName(QStringLiteral("TrackBar12"));
    TrackBar12->setRange(0, 100);
    TrackBar12->setFocusPolicy(Qt::NoFocus);
    TrackBar12->hide();
    TransitionAni2 = new QPropertyAnimation(TrackBar12, "value", TrackBar12);
    TransitionAni2->setObjectName(QStringLiteral("TransitionAni2"));
    TransitionAni2->setStartValue(0);
    TransitionAni2->setEndValue(100);
    TransitionAni2->setDuration(TRANSITION_MS);
    TransitionAni2->setLoopCount(1);

    CMBALBUMS = named<QComboBox>("CMBALBUMS");
    CMBALBUMS->setEditable(true);
    CMBALBUMS->setInsertPolicy(QComboBox::NoInsert);
    CMBALBUMS->setToolTip(QStringLiteral("Select Photo Album to Display with MP3 or instead of Video"));
    CMBTIME2 = named<QComboBox>("CMBTIME2");
    for (const int seconds : {3, 4, 5, 6, 7, 8, 9, 10, 15, 30}) {
        CMBTIME2->addItem(QString::number(seconds) + QStringLiteral(" Seconds"));
    }
    CMBTIME2->setCurrentIndex(2);
    CMBTIME2->setToolTip(QStringLiteral("Select Time for Photo to Show"));
    ListBox12 = named<QListWidget>("ListBox12");
    ListBox12->setToolTip(QStringLiteral("Select Transition between Photos"));
    ShowAlbumBtn =
        button("ShowAlbumBtn", QStringLiteral("Show"), QStringLiteral("Start Show over with new Options"));

    ToolBar2 = named<QToolBar>("ToolBar2");
    for (QWidget* control : std::initializer_list<QWidget*>{PlayBtn, StopBtn, StepFrwdBtn, SlowBtn, FastBtn,
                                                            CaptureBtn, CHKLOOP, TrackBar10}) {
        ToolBar2->addWidget(control);
    }

    // The video and the album picture share one place; the picture covers the video when shown.
    auto* screen = new QWidget;
    auto* stack = new QGridLayout(screen);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(MediaPlayerControl2, 0, 0);
    stack->addWidget(Image11, 0, 0);
    auto* screenRow = new QHBoxLayout;
    screenRow->setContentsMargins(0, 0, 0, 0);
    screenRow->addWidget(screen, 1);
    screenRow->addWidget(TrackBar11);
    auto* view = new QWidget;
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->addLayout(screenRow, 1);
    viewLayout->addWidget(ToolBar2);

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(TreeView3, 1);
    sideLayout->addWidget(caption(QStringLiteral("Photo Album")));
    sideLayout->addWidget(CMBALBUMS);
    sideLayout->addWidget(caption(QStringLiteral("Photo Time")));
    sideLayout->addWidget(CMBTIME2);
    sideLayout->addWidget(caption(QStringLiteral("Transition")));
    sideLayout->addWidget(ListBox12);
    sideLayout->addWidget(ShowAlbumBtn);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(view);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({900, 300});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(TreeView3, &QTreeWidget::itemClicked, this, &MediaTab::TreeView3Click);
    connect(TreeView3, &QTreeWidget::itemDoubleClicked, this, &MediaTab::TreeView3DblClick);
    connect(PlayBtn, &QPushButton::clicked, this, &MediaTab::PlayBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &MediaTab::StopBtnClick);
    connect(StepFrwdBtn, &QPushButton::clicked, this, &MediaTab::StepFrwdBtnClick);
    connect(SlowBtn, &QPushButton::clicked, this, &MediaTab::SlowBtnClick);
    connect(FastBtn, &QPushButton::clicked, this, &MediaTab::FastBtnClick);
    connect(CaptureBtn, &QPushButton::clicked, this, &MediaTab::CaptureBtnClick);
    connect(ShowAlbumBtn, &QPushButton::clicked, this, &MediaTab::ShowAlbumBtnClick);
    connect(TrackBar10, &QSlider::valueChanged, this, &MediaTab::TrackBar10Change);
    connect(TrackBar11, &QSlider::valueChanged, this, &MediaTab::TrackBar11Change);
    connect(TrackBar12, &QSlider::valueChanged, this, &MediaTab::TrackBar12Change);
    connect(CMBTIME2, &QComboBox::currentIndexChanged, this, &MediaTab::CMBTIME2Change);
    connect(ListBox12, &QListWidget::currentRowChanged, this, &MediaTab::ListBox12Click);
    // A file that opened but gives no picture or sound has been closed by the player: say why.
    connect(MediaPlayer2, &MediaPlayer::errorOccurred, this,
            [this](const QString& message) { services_.prompter->warn(message); });
}

MediaTab::~MediaTab() {
    // The player's threads stop before the views they feed go away.
    TransitionAni2->stop();
    MediaPlayerControl2->setPlayer(nullptr);
    delete MediaPlayer2;
    MediaPlayer2 = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lists

void MediaTab::fillTransitions() {
    ListBox12->clear();
    ListBox12->addItems(FilterRegistry::instance().filtersIn(QStringLiteral("Transition")));
    ListBox12->setCurrentRow(0);
}

void MediaTab::fillPlayLists(const QList<AlbumNode>& lists, EntryPictures& pictures) {
    fillAlbumTree(*TreeView3, lists, {&AlbumStore::playListLabel, 22}, pictures, session_.fileTypes);
}

QTreeWidgetItem* MediaTab::selectedItem() const {
    return TreeView3->topLevelItemCount() > 0 ? TreeView3->currentItem() : nullptr;
}

void MediaTab::tabShown() {
    MediaPlayerControl2->setVisible(!PLAY_MLIST_FLG);
    Image11->setVisible(PLAY_MLIST_FLG);
}

void MediaTab::TreeView3Click() {
    QTreeWidgetItem* item = selectedItem();
    if (!item) {
        return;
    }
    static const QStringList codes = {QStringLiteral("DA"), QStringLiteral("DV"), QStringLiteral("DM")};
    session_.CURR_PHOTOALBUM = item->parent() ? item->data(0, AlbumStyleNameRole).toString()
                                              : item->data(0, AlbumTextTagRole).toString();
    session_.CURR_TYPE = codes.value(item->data(0, AlbumKindRole).toInt());
}

void MediaTab::TreeView3DblClick() {
    QTreeWidgetItem* item = selectedItem();
    if (!item) {
        return;
    }
    const int kind = item->data(0, AlbumKindRole).toInt();
    if (!item->parent()) {
        if (kind == 1) {
            MediaPlayerControl2->show();
            Image11->hide();
        } else if (kind == 2) {
            MediaPlayerControl2->hide();
            Image11->show();
        }
        LoadPlayList();
        return;
    }
    session_.CURR_TYPE = kind == 2 ? QStringLiteral("DM") : QStringLiteral("DV");
    session_.CURRENT_PATH = item->data(0, AlbumTextTagRole).toString().trimmed();
    QString path;
    try {
        Table& table = services_.albums->table();
        // An album show leaves the table filtered to its pictures.
        table.setFilter(QString());
        table.setOrdering(QStringLiteral("RecordType;Path"));
        if (!table.locate(QStringLiteral("RecordType;Path"), {session_.CURR_TYPE, session_.CURRENT_PATH})) {
            return;
        }
        path = table.value(QStringLiteral("Path")).toString();
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
        return;
    }
    if (QFileInfo::exists(path)) {
        playFile(path);
    }
}

void MediaTab::LoadPlayList() {
    QTreeWidgetItem* item = selectedItem();
    if (!item) {
        return;
    }
    if (item->parent()) {
        item = item->parent();
    }
    // Only the list's own kind of entry: a photo album or a header may carry the same link name.
    const QString code =
        item->data(0, AlbumKindRole).toInt() == 2 ? QStringLiteral("DM") : QStringLiteral("DV");
    const QString list = item->data(0, AlbumTextTagRole).toString();
    PLAY_VLIST_FLG = false;
    PLAY_MLIST_FLG = false;
    QStringList paths;
    try {
        Table& table = services_.albums->table();
        table.setOrdering(QStringLiteral("LinkName;Name"));
        table.setFilter(QStringLiteral("[RecordType] = ") + quotedFilterValue(code) +
                        QStringLiteral(" AND [LinkName] = ") + quotedFilterValue(list));
        for (table.first(); !table.eof() && paths.size() < MEDIA_MAX; table.next()) {
            const QString path = table.value(QStringLiteral("Path")).toString();
            if (!path.trimmed().isEmpty()) {
                paths.append(path);
            }
        }
        table.setFilter(QString());
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
        return;
    }
    MEDIA_ARR = paths;
    MPLAY_CTN = 0;
    PLYLSTLOOP_FLG = false;
    session_.MEDIA_CTN = std::max(0, static_cast<int>(MEDIA_ARR.size()) - 1);
    if (MEDIA_ARR.isEmpty()) {
        // An empty list plays nothing; what played before stops with it.
        if (MediaPlayer2->isOpen()) {
            MediaPlayer2->Pause();
            MediaPlayer2->CloseMovie();
            showPosition(true);
        }
        return;
    }
    session_.CURRENT_PATH = MEDIA_ARR.first();
    PlayMediaFile(session_.CURRENT_PATH);
}

void MediaTab::openFiles(const QStringList& files) {
    if (files.isEmpty()) {
        return;
    }
    if (files.size() == 1) {
        playFile(files.first());
        return;
    }
    MEDIA_ARR = files.mid(0, MEDIA_MAX);
    MPLAY_CTN = 0;
    PLYLSTLOOP_FLG = false;
    session_.CURRENT_PATH = MEDIA_ARR.first();
    session_.MEDIA_CTN = static_cast<int>(MEDIA_ARR.size()) - 1;
    PlayMediaFile(session_.CURRENT_PATH);
}

// ---------------------------------------------------------------------------------------------
// Playing

bool MediaTab::openMovie(const QString& path) {
    if (MediaPlayer2->isOpen()) {
        MediaPlayer2->Pause();
        MediaPlayer2->CloseMovie();
    }
    MediaPlayer2->setOptions(QString());
    if (!MediaPlayer2->OpenMovie(path, 0, true)) {
        MediaPlayerControl2->setBitmap(QImage());
        showPosition(true);
        services_.prompter->warn(QStringLiteral("Could not play ") + path + QStringLiteral(": ") +
                                 MediaPlayer2->errorString());
        return false;
    }
    // Every file starts at normal speed.
    MediaPlayer2->setVideoFilters(NORMAL_VIDEO);
    MediaPlayer2->setAudioFilters(NORMAL_AUDIO);
    MediaPlayerControl2->setBitmap(MediaPlayer2->currentFrame());
    showPosition(true);
    return true;
}

bool MediaTab::PlayMediaFile(const QString& path) {
    if (!openMovie(path)) {
        return false;
    }
    services_.activate();
    TrackBar11->setValue(qRound((1.0 - MediaPlayer2->Volume()) * VOLUME_STEPS));
    services_.showCaption(path);
    MediaPlayer2->Play();
    return true;
}

bool MediaTab::playFile(const QString& path) {
    MEDIA_ARR.clear();
    MPLAY_CTN = 0;
    PLYLSTLOOP_FLG = false;
    session_.MEDIA_CTN = 0;
    session_.CURRENT_PATH = path;
    return PlayMediaFile(path);
}

void MediaTab::playAddress(const QString& address) {
    MEDIA_ARR.clear();
    MPLAY_CTN = 0;
    PLYLSTLOOP_FLG = false;
    session_.MEDIA_CTN = 0;
    session_.CURRENT_PATH = address;
    services_.activate();
    services_.showCaption(address);
    startAddress(address);
}

void MediaTab::startAddress(const QString& address) {
    if (MediaPlayer2->isOpen()) {
        MediaPlayer2->Pause();
        MediaPlayer2->CloseMovie();
    }
    MediaPlayerControl2->setBitmap(QImage());
    MediaPlayer2->OpenAddress(address, [this, address](bool ok) {
        if (!ok) {
            showPosition(true);
            services_.prompter->warn(QStringLiteral("Could not play ") + address + QStringLiteral(": ") +
                                     MediaPlayer2->errorString());
            return;
        }
        MediaPlayer2->setVideoFilters(NORMAL_VIDEO);
        MediaPlayer2->setAudioFilters(NORMAL_AUDIO);
        MediaPlayerControl2->setBitmap(MediaPlayer2->currentFrame());
        showPosition(true);
        TrackBar11->setValue(qRound((1.0 - MediaPlayer2->Volume()) * VOLUME_STEPS));
        MediaPlayer2->Play();
    });
}

void MediaTab::startFile(const QString& path) {
    // A web address played again (Loop) opens aside with the network's bounds, like the first time.
    if (isWebAddress(path)) {
        services_.showTitle(path);
        startAddress(path);
        return;
    }
    if (!openMovie(path)) {
        return;
    }
    services_.showTitle(path);
    MediaPlayer2->Play();
}

void MediaTab::closePlayer() {
    TransitionAni2->stop();
    if (MediaPlayer2->Playing()) {
        MediaPlayer2->Pause();
        MediaPlayer2->CloseMovie();
    }
}

void MediaTab::PlayBtnClick() {
    MediaPlayer2->Play();
}

void MediaTab::StopBtnClick() {
    MediaPlayer2->Pause();
}

void MediaTab::StepFrwdBtnClick() {
    MediaPlayer2->StepForward();
}

void MediaTab::SlowBtnClick() {
    setSpeed(QStringLiteral("setpts=2.0*PTS"), QStringLiteral("atempo=0.5"));
}

void MediaTab::FastBtnClick() {
    setSpeed(QStringLiteral("setpts=0.5*PTS"), QStringLiteral("atempo=2.0"));
}

void MediaTab::setSpeed(const QString& videoFilter, const QString& audioFilter) {
    const double held = MediaPlayer2->Position();
    MediaPlayer2->setVideoFilters(videoFilter);
    MediaPlayer2->setAudioFilters(audioFilter);
    if (MediaPlayer2->isOpen()) {
        MediaPlayer2->setPosition(held);
    }
    showPosition(true);
}

// The slider shows playing time: at half speed a file takes twice as long, so it gets twice the range.
void MediaTab::showPosition(bool range) {
    QScopedValueRollback tag(trackBar10Tag_, 1);
    const double factor = MediaPlayer2->speedFactor();
    if (range) {
        TrackBar10->setMaximum(qRound(MediaPlayer2->Duration() * factor));
    }
    // A slider the user holds stays under the pointer.
    if (!TrackBar10->isSliderDown()) {
        TrackBar10->setValue(qRound(MediaPlayer2->Position() * factor));
    }
}

void MediaTab::updatePosition() {
    if (MediaPlayer2->isOpen()) {
        showPosition(false);
    }
}

void MediaTab::TrackBar10Change() {
    if (trackBar10Tag_ == 1 || !MediaPlayer2->isOpen()) {
        return;
    }
    MediaPlayer2->setPosition(TrackBar10->value() / MediaPlayer2->speedFactor());
}

void MediaTab::TrackBar11Change() {
    MediaPlayer2->setVolume(1.0 - double(TrackBar11->value()) / VOLUME_STEPS);
}

bool MediaTab::reachedEnd() const {
    // An entry that could not be opened counts as played, so a list goes on past it.
    if (!MediaPlayer2->isOpen()) {
        return true;
    }
    const double duration = MediaPlayer2->Duration();
    return MediaPlayer2->Position() >= duration - duration * 0.005;
}

void MediaTab::Timer2Timer() {
    // A message about a file that cannot be played waits for the user; ticks meanwhile are skipped.
    if (inTimer2_) {
        return;
    }
    QScopedValueRollback busy(inTimer2_, true);
    if (session_.MEDIA_CTN > 0) {
        if (CHKLOOP->isChecked() && PLYLSTLOOP_FLG && reachedEnd()) {
            MPLAY_CTN = 0;
            startFile(MEDIA_ARR.value(0));
            PLYLSTLOOP_FLG = false;
        }
        if (reachedEnd() && MPLAY_CTN < session_.MEDIA_CTN) {
            ++MPLAY_CTN;
            const QString entry = MEDIA_ARR.value(MPLAY_CTN);
            if (!entry.isEmpty()) {
                session_.CURRENT_PATH = entry;
                startFile(entry);
            }
            if (MPLAY_CTN == session_.MEDIA_CTN) {
                PLYLSTLOOP_FLG = true;
            }
        }
    } else if (CHKLOOP->isChecked() && MediaPlayer2->isOpen() && reachedEnd()) {
        // The file that plays, not CURRENT_PATH: other tabs move that on.
        startFile(MediaPlayer2->fileName());
    }
    if (PLAY_MLIST_FLG) {
        NextAlbumPicture();
    }
}

// ---------------------------------------------------------------------------------------------
// Capture

void MediaTab::CaptureBtnClick() {
    QImage shot;
    if (!MediaPlayerControl2->isHidden()) {
        shot = MediaPlayerControl2->bitmap();
    } else if (!Image11->isHidden()) {
        shot = Image11->bitmap();
    }
    if (shot.isNull()) {
        return;
    }
    const QString path = session_.paths().rootPath + FILE_DELIM + QStringLiteral("a.bmp");
    try {
        // Whole or not at all: on a full disk the last frame stays and the user learns why.
        saveImageSafely(shot, path, "bmp");
    } catch (const IoError& error) {
        services_.prompter->warn(error.message());
        return;
    }
    const QImage saved(path);
    Image11->setBitmap(saved);
    Image11->show();
    Image11->raise();
    if (!session_.NEEDSAVE_FLG) {
        services_.copyToEditor(saved);
    }
}

// ---------------------------------------------------------------------------------------------
// Album show

int MediaTab::leadingSeconds(const QString& timeItem) {
    return timeItem.left(2).trimmed().toInt();
}

void MediaTab::CMBTIME2Change() {
    if (CMBTIME2->currentIndex() < 0) {
        return;
    }
    CURRTIME = CMBTIME2->currentText();
    CURRTIME2 = leadingSeconds(CURRTIME);
    services_.setTimer2Interval(CURRTIME2 * 1000 + 2000);
}

void MediaTab::ListBox12Click() {
    if (QListWidgetItem* item = ListBox12->currentItem()) {
        CURRTRAN = item->text();
    }
}

void MediaTab::ShowAlbumBtnClick() {
    if (CMBALBUMS->count() == 0 || !ListBox12->currentItem() || CMBTIME2->currentIndex() < 0) {
        return;
    }
    const int album = CMBALBUMS->findText(CMBALBUMS->currentText(), Qt::MatchExactly);
    if (album < 0) {
        services_.prompter->warn(QStringLiteral("Please Select a Photo Album to View"));
        return;
    }
    QTreeWidgetItem* list = selectedItem();
    if (!list || list->parent()) {
        services_.prompter->warn(QStringLiteral("Please Select a Music or Video Play List to View"));
        return;
    }
    if (MediaPlayer2->Playing() && !MediaPlayer2->Paused()) {
        services_.prompter->warn(QStringLiteral("Please Stop Video Player before starting Slide Show."));
        return;
    }
    CURR_ALBUM = CMBALBUMS->itemText(album);
    CURRTRAN = ListBox12->currentItem()->text();
    const QString time = CMBTIME2->currentText();
    CURRTIME2 = leadingSeconds(time);
    CURRTIME = time.section(u' ', 0, 0);

    TransitionAni2->stop();
    TransitionAni2->setStartValue(0);
    TransitionAni2->setEndValue(100);
    TransitionAni2->setDuration(TRANSITION_MS);
    TransitionAni2->setLoopCount(1);

    LoadPlayList();

    // Every picture of the show is fitted on black into one size, the screen's, so transitions
    // neither stretch a picture nor work on more pixels than are shown. The transitions render on
    // this thread about twenty times a second: past 1280 x 800 the slowest take too long for that.
    const QSize screen = (QSizeF(Image11->parentWidget()->size()) * devicePixelRatioF()).toSize();
    canvas_ = screen.expandedTo(QSize(640, 480));
    if (canvas_.width() > 1280 || canvas_.height() > 800) {
        canvas_.scale(1280, 800, Qt::KeepAspectRatio);
    }
    try {
        Table& table = services_.albums->table();
        table.setOrdering(QStringLiteral("RecordType;LinkName"));
        table.setFilter(QStringLiteral("[RecordType] = ") + quotedFilterValue(QStringLiteral("DA")) +
                        QStringLiteral(" AND [LinkName] = ") + quotedFilterValue(CURR_ALBUM));
        table.first();
        if (table.locate(QStringLiteral("RecordType;LinkName"), {QStringLiteral("DA"), CURR_ALBUM})) {
            services_.setTimer2Interval(CURRTIME2 * 1000 + 2000);
            const QString path = table.value(QStringLiteral("Path")).toString();
            Image11->setBitmap(loadAlbumPicture(path));
            if (session_.HLDPATH.isEmpty()) {
                session_.HLDPATH = path;
            }
            Image11->show();
            NextAlbumPicture();
            PLAY_MLIST_FLG = true;
        }
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
    }
    PLAY_VLIST_FLG = false;
    MediaPlayerControl2->hide();
    Image11->show();
    Image11->raise();
}

QImage MediaTab::loadAlbumPicture(const QString& path) const {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > canvas_.width() || size.height() > canvas_.height())) {
        reader.setScaledSize(size.scaled(canvas_, Qt::KeepAspectRatio));
    }
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return {};
    }
    QImage fitted(canvas_, QImage::Format_ARGB32_Premultiplied);
    fitted.fill(Qt::black);
    const QSize shown = picture.size().scaled(canvas_, Qt::KeepAspectRatio);
    QPainter painter(&fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRect(QPoint((canvas_.width() - shown.width()) / 2, (canvas_.height() - shown.height()) / 2), shown),
        picture);
    return fitted;
}

void MediaTab::NextAlbumPicture() {
    QString path;
    try {
        Table& table = services_.albums->table();
        const bool onAlbum = !table.eof() && table.value(QStringLiteral("RecordType")).toString() == u"DA" &&
                             table.value(QStringLiteral("LinkName")).toString() == CURR_ALBUM;
        if (!onAlbum) {
            // Past the last picture, or another part of the program moved the table: the album's first
            // picture is next. Other operations may have changed the filter meanwhile.
            table.setOrdering(QStringLiteral("RecordType;LinkName"));
            table.setFilter(QStringLiteral("[RecordType] = ") + quotedFilterValue(QStringLiteral("DA")) +
                            QStringLiteral(" AND [LinkName] = ") + quotedFilterValue(CURR_ALBUM));
            table.locate(QStringLiteral("RecordType;LinkName"), {QStringLiteral("DA"), CURR_ALBUM});
            return;
        }
        path = table.value(QStringLiteral("Path")).toString();
        table.next();
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
        return;
    }
    const QImage incoming = loadAlbumPicture(path);
    if (incoming.isNull()) {
        // A missing or unreadable picture is passed over.
        return;
    }
    // The outgoing picture is usually the one that came in last time: no need to read it again.
    Image8 =
        session_.HLDPATH == image9Path_ && !Image9.isNull() ? Image9 : loadAlbumPicture(session_.HLDPATH);
    Image9 = incoming;
    image9Path_ = path;
    if (Image8.isNull()) {
        // The held path need not be a picture (it follows other tabs too): go on from what is shown.
        Image8 = Image11->bitmap().isNull() ? incoming : Image11->bitmap();
    }
    const QSize size = Image11->bitmap().isNull() ? Image9.size() : Image11->bitmap().size();
    if (Image8.size() != size) {
        Image8 = Image8.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    TranFilter = FilterRegistry::instance().create(CURRTRAN);
    if (TranFilter) {
        TranFilter->setInput(QStringLiteral("Input"), Image8);
        TranFilter->setInput(QStringLiteral("Target"), Image9);
    }
    TransitionAni2->stop();
    TransitionAni2->setDuration(TRANSITION_MS);
    TransitionAni2->start();
    session_.HLDPATH = path;
}

void MediaTab::TrackBar12Change() {
    RenderAlbumTransition();
}

void MediaTab::RenderAlbumTransition() {
    if (!TranFilter) {
        return;
    }
    TranFilter->setFloat(QStringLiteral("Progress"), TrackBar12->value());
    const QImage output = TranFilter->output();
    if (!output.isNull()) {
        Image11->setBitmap(output);
    }
}

// ---------------------------------------------------------------------------------------------
// Toolbar

void MediaTab::SaveBtnClick() {
    if (!MediaPlayer2->Playing()) {
        return;
    }
    try {
        services_.addToAlbum(session_.CURR_TYPE);
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
    }
}

void MediaTab::FavoriteBtnClick() {
    if (!services_.prompter->askYesNo(QStringLiteral("Do you want to Add this Media File to - ") +
                                      session_.CURRENT_PHOTOALBUMFILE + QStringLiteral(" ?"))) {
        return;
    }
    try {
        services_.addToAlbum(session_.CURR_TYPE);
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
    }
}

void MediaTab::DeleteBtnClick() {
    QTreeWidgetItem* item = selectedItem();
    if (!item || !item->parent()) {
        return;
    }
    const QString path = item->data(0, AlbumTextTagRole).toString();
    const int slash = InStrRev(path, FILE_DELIM2);
    const QString fileName = slash > 0 ? path.mid(slash) : path;
    const QString list = item->data(0, AlbumStyleNameRole).toString();
    if (!services_.prompter->askYesNo(QStringLiteral("Do you want to Delete this Video - ") + fileName +
                                      QStringLiteral(" from Video List - ") + list + QStringLiteral(" ?"))) {
        return;
    }
    try {
        services_.albums->DeleteEntry(item->data(0, AlbumIdRole).toInt());
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
        return;
    }
    delete item;
    services_.rebuildTrees();
}

} // namespace lumetra
