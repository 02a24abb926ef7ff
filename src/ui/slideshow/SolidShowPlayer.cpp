/*
 * Plays a slide show on a turning solid in its own window. The ticker asks the sequence for the
 * next step, the loader decodes its picture, and the picture goes to the scene at once or through
 * a transition whose frames the renderer supplies. Two animations run independently: one turns the
 * solid, the other drives a hidden slider whose value is the transition's progress. The step's
 * picture may arrive late, so wantedPath_ remembers what is awaited, and closed_ stops late
 * arrivals once the window is closing.
 */
#include "slideshow/SolidShowPlayer.h"

#include "app/MessageBoxPrompter.h"
#include "app/Session.h"
#include "filters/FilterRegistry.h"
#include "media/MusicPlayer.h"
#include "slideshow/ShowSequence.h"
#include "slideshow/ShowTicker.h"
#include "slideshow/SlideLoader.h"
#include "slideshow/SolidScene.h"
#include "slideshow/TransitionRenderer.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace lumetra {

namespace {

const QString kNoOpenGL = QStringLiteral("3-D display is not available on this computer.");

// One turn about the vertical axis takes this long, whatever the pictures do.
constexpr int kTurnMs = 20000;
constexpr int kTransitionMs = 3000;

// The range is checked before the cast: 3 gives the cone, while 0 or 7 falls back to the cube.
SolidKind solidFor(int geomDisp) {
    return geomDisp >= 1 && geomDisp <= 4 ? static_cast<SolidKind>(geomDisp) : SolidKind::Cube;
}

// The category counts as well as the name, so a registered filter that is not a transition is
// refused. The sequence receives this function as its test.
bool knownTransition(const QString& name) {
    const std::optional<FilterDescription> description = FilterRegistry::instance().describe(name);
    return description && description->category == QStringLiteral("Transition");
}

} // namespace

SolidShowPlayer::SolidShowPlayer(Session& session, const ShowPlaySettings& settings,
                                 SolidShowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , session_(session)
    , settings_(settings)
    , prompter_(services.prompter)
    , music_(services.music)
    , ticker_(services.ticker) {
    setObjectName(QStringLiteral("TSLSRun2"));
    setWindowTitle(QStringLiteral("Slide Show 3D"));
    // Closing destroys the player, which is what ends the event loop in run().
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    session_.SLIDESHOW2_FLG = true;

    // A service the caller left out is created here and owned by the player. The rest of the code
    // uses the plain pointers and need not know who owns the object.
    if (!prompter_) {
        ownPrompter_ = std::make_unique<MessageBoxPrompter>(this);
        prompter_ = ownPrompter_.get();
    }
    if (!music_) {
        auto music = std::make_unique<MusicPlayer>();
        music_ = music.get();
        ownMusic_ = std::move(music);
    }
    if (!ticker_) {
        ownTicker_ = std::make_unique<TimerTicker>();
        ticker_ = ownTicker_.get();
    }
    // The handler captures this; the destructor takes it away again because a ticker passed in may
    // outlive the player.
    ticker_->setOnTick([this] { NextSolidSlide(); });
    sequence_ = std::make_unique<ShowSequence>(*music_, ShowSequence::kSolidFirstExtraMs, knownTransition);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, settings_.pickerColor);
    setPalette(colours);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (SolidScene::openGLAvailable()) {
        scene_ = new SolidScene;
        scene_->setSolid(solidFor(settings_.geomDisp), settings_.stretch);
        scene_->setBackground(settings_.pickerColor);
        // The container takes ownership of the scene's window and lets it sit in the layout like a
        // widget.
        QWidget* container = QWidget::createWindowContainer(scene_, this);
        container->setObjectName(QStringLiteral("Viewport3D"));
        container->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(container);
        // The scene is a native window of its own and can receive the keys in place of this
        // widget, so it passes them on.
        connect(scene_, &SolidScene::keyPressed, this, &SolidShowPlayer::handleKey);
        // Queued because the signal is emitted while the scene is initialising: the warning and
        // the closing wait until that has returned.
        connect(scene_, &SolidScene::unavailable, this, &SolidShowPlayer::reportNoOpenGL,
                Qt::QueuedConnection);
    }

    // The slider is never seen; it turns the animation into whole steps from 0 to 100.
    // valueChanged comes only when the number differs, so over 3000 ms a frame is rendered about
    // every 30 ms at most.
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(0, 100);
    TrackBar1->setGeometry(0, 0, 1, 17);
    TrackBar1->hide();
    TransitionAni = new QPropertyAnimation(TrackBar1, "value", this);
    TransitionAni->setObjectName(QStringLiteral("TransitionAni"));
    TransitionAni->setStartValue(0);
    TransitionAni->setEndValue(100);
    TransitionAni->setDuration(kTransitionMs);
    TransitionAni->setLoopCount(1);
    connect(TrackBar1, &QSlider::valueChanged, this, &SolidShowPlayer::RenderTextureTransition);

    // Repeats without end at 18 degrees a second, so 5 seconds make a quarter turn. 360 and 0 are
    // the same position, and the restart does not show.
    turn_ = new QVariantAnimation(this);
    turn_->setObjectName(QStringLiteral("TurnAnimation"));
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(kTurnMs);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
        if (scene_) {
            scene_->setAngle(angle.toDouble());
        }
    });

    loader_ = std::make_unique<SlideLoader>();
    loader_->setSpec(textureCanvas());
    connect(loader_.get(), &SlideLoader::loaded, this, [this](const QString& path) {
        // Pictures decoded ahead of time, or ones replaced by a newer request, also arrive here
        // and must not appear on the solid.
        if (path == wantedPath_) {
            bringInWanted();
        }
    });
    renderer_ = std::make_unique<TransitionRenderer>();
    connect(renderer_.get(), &TransitionRenderer::frameReady, this, [this](const QImage& frame, int) {
        onTexture_ = frame;
        if (scene_) {
            scene_->setPicture(frame);
        }
    });

    applyGeometry();
}

// The flag is cleared here too, for a player destroyed without having been closed.
SolidShowPlayer::~SolidShowPlayer() {
    ticker_->setOnTick({});
    session_.SLIDESHOW2_FLG = false;
}

// Blocks the caller until the player is gone, while events are still handled. Music and ticker are
// left null, so the player makes its own.
void SolidShowPlayer::run(Session& session, const ShowPlaySettings& settings, QWidget* parent,
                          Prompter* prompter) {
    SolidShowServices services;
    services.prompter = prompter;
    QPointer<SolidShowPlayer> player = new SolidShowPlayer(session, settings, services, parent);
    player->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(player, &QObject::destroyed, &loop, &QEventLoop::quit);
    player->show();
    // If the player was already destroyed during show(), its signal has passed and the loop would
    // never end.
    if (player) {
        loop.exec();
    }
}

bool SolidShowPlayer::closeFlag() const {
    return sequence_->closeFlag();
}

void SolidShowPlayer::applyGeometry() {
    // "Stretch Photo" asks for the large window; otherwise the size choice, from a square default.
    if (settings_.stretch) {
        setGeometry(0, 0, 1600, 900);
        return;
    }
    QRect frame(400, 50, 800, 800);
    bool maximise = false;
    // An unknown choice keeps the 800 x 800 square.
    switch (settings_.sizeChoice) {
    case 0:
        frame = QRect(400, 250, 400, 225);
        break;
    case 1:
        frame = QRect(400, 250, 800, 450);
        break;
    case 2:
        frame = QRect(200, 150, 1200, 675);
        break;
    case 3:
        // The moved frame is the size the window has if no screen is known; otherwise the next
        // step replaces it.
        frame.moveTo(0, 50);
        maximise = true;
        break;
    default:
        break;
    }
    setGeometry(frame);
    if (maximise) {
        // Without a window manager nothing would maximise the window: take the screen's room too.
        if (const QScreen* screen = this->screen()) {
            setGeometry(screen->availableGeometry());
        }
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void SolidShowPlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown again after being hidden; the show must start just once.
    if (started_) {
        return;
    }
    started_ = true;
    if (!scene_) {
        // Put off until the event loop runs, so that the window is not closed from within its own
        // show event.
        QTimer::singleShot(0, this, &SolidShowPlayer::reportNoOpenGL);
        return;
    }
    Form3DShow();
}

// Takes the first step from the sequence and starts the clock and the turning. The turn goes on
// whether or not a first picture was found.
void SolidShowPlayer::Form3DShow() {
    session_.SLIDESHOW2_FLG = true;
    const ShowStep first = sequence_->start(settings_.picturesFile, settings_.audioFile, settings_.show);
    if (!first.path.isEmpty()) {
        bringIn(first.path, {}); // the first picture comes without its transition
    }
    setCaptionFor(first.recordPath);
    ticker_->start(first.intervalMs);
    turn_->start();
}

// One tick of the ticker. Steps may differ in length, so the ticker is started anew with each
// one's interval; a step without a picture leaves the old one on the solid while the caption moves
// on.
void SolidShowPlayer::NextSolidSlide() {
    const ShowStep step = sequence_->next();
    if (step.close) {
        close();
        return;
    }
    ticker_->start(step.intervalMs);
    if (!step.path.isEmpty()) {
        bringIn(step.path, step.transition);
    }
    setCaptionFor(step.recordPath);
}

void SolidShowPlayer::setCaptionFor(const QString& recordPath) {
    setWindowTitle(settings_.show + QStringLiteral(" - ") + recordPath);
}

// One canvas size for all slides lets the scene overwrite its textures instead of allocating new
// ones.
SlideCanvasSpec SolidShowPlayer::textureCanvas() const {
    SlideCanvasSpec spec;
    spec.size = kTextureSize;
    spec.fit = SlideFit::Fitted;
    spec.background = settings_.pickerColor.rgb();
    return spec;
}

// A call replaces a picture still being waited for; when that one arrives, its path no longer
// matches and it is ignored. A picture decoded in advance is brought in without waiting.
void SolidShowPlayer::bringIn(const QString& path, const QString& transition) {
    wantedPath_ = path;
    wantedTransition_ = transition;
    loader_->request(path);
    if (loader_->ready(path)) {
        bringInWanted();
    }
}

void SolidShowPlayer::bringInWanted() {
    const SlideImages* slide = loader_->ready(wantedPath_);
    const QString transition = wantedTransition_;
    // Cleared at once, so a second arrival of the same path does not start the transition again.
    wantedPath_.clear();
    if (!slide || closed_) {
        return;
    }
    // The copy shares the pixels and keeps them alive whatever the loader drops in the calls
    // below.
    const QImage incoming = slide->still;
    // Only this picture and the next one stay decoded; the next one is decoded while this one shows.
    const QString upcoming = sequence_->upcomingPath();
    loader_->keepOnly({slide->path, upcoming});
    loader_->request(upcoming);
    if (incoming.isNull()) {
        return; // a picture that cannot be shown: the previous one stays
    }
    if (transition.isEmpty()) {
        // A transition still running would otherwise draw its next frame over the new picture.
        TransitionAni->stop();
        renderer_->end();
        current_ = incoming;
        showPicture(incoming);
        return;
    }
    startTransition(transition, incoming);
}

// onTexture_ follows what the solid should carry, even when there is no scene.
void SolidShowPlayer::showPicture(const QImage& picture) {
    onTexture_ = picture;
    if (scene_) {
        scene_->setPicture(picture);
    }
}

void SolidShowPlayer::startTransition(const QString& transition, const QImage& incoming) {
    // The running animation is stopped before the pictures change. If it was cut short, current_
    // is already its final picture, so the new transition starts from that one and not from a
    // half-mixed frame.
    TransitionAni->stop();
    QImage outgoing = current_;
    if (outgoing.isNull()) {
        // Nothing was shown yet (the first picture was missing): the transition starts from the empty
        // surface.
        outgoing = emptySlideCanvas(incoming.size(), settings_.pickerColor.rgb());
    }
    // Set before the animation starts, because the last step shows current_.
    current_ = incoming;
    // When the renderer cannot begin the transition, the picture appears directly.
    if (!renderer_->begin(transition, outgoing, incoming)) {
        showPicture(incoming);
        return;
    }
    TransitionAni->setDuration(kTransitionMs);
    TransitionAni->start();
}

// Progress is in percent: 50 comes halfway, after 1.5 seconds. Changes of the slider while no
// transition is active are ignored.
void SolidShowPlayer::RenderTextureTransition(int progress) {
    if (!renderer_->active()) {
        return;
    }
    if (progress >= 100) {
        // The last frame is the picture itself.
        renderer_->end();
        showPicture(current_);
        return;
    }
    renderer_->render(progress);
}

void SolidShowPlayer::keyPressEvent(QKeyEvent* event) {
    handleKey(event->key());
    event->accept();
}

void SolidShowPlayer::handleKey(int key) {
    if (sequence_->closesOnKey(key)) {
        close();
    }
}

void SolidShowPlayer::reportNoOpenGL() {
    // The call is delayed, by a timer or a queued signal, and the window may have closed in the
    // meantime.
    if (closed_) {
        return;
    }
    // Stopped first, so that no tick moves the show on while the warning is up.
    ticker_->stop();
    prompter_->warn(kNoOpenGL);
    close();
}

// closed_ is set before anything is stopped, so a picture arriving from now on is dropped in
// bringInWanted. Music and ticker are stopped explicitly because they may belong to the caller and
// live on after the player.
void SolidShowPlayer::closeEvent(QCloseEvent* event) {
    closed_ = true;
    ticker_->stop();
    TransitionAni->stop();
    turn_->stop();
    renderer_->end();
    music_->stop();
    session_.SLIDESHOW2_FLG = false;
    QWidget::closeEvent(event);
}

} // namespace lumetra
