#include "slideshow/FlatShowPlayer.h"

#include "app/Session.h"
#include "filters/FilterRegistry.h"
#include "media/MusicPlayer.h"
#include "slideshow/ShowTicker.h"
#include "slideshow/SlideLoader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace lumetra {

namespace {

constexpr int kTransitionMs = 3000;
constexpr int kFadeInMs = 2000;
// Transition frames render at most this long on their long side and are scaled up on paint.
constexpr int kTransitionLongSide = 1280;
constexpr int kExitInset = 35;

bool isTransition(const QString& name) {
    const std::optional<FilterDescription> description = FilterRegistry::instance().describe(name);
    return description && description->category == QLatin1String("Transition");
}

// The same pixels read as premultiplied ARGB, which an opaque RGB32 picture already is: the filter
// then takes its target as it is, without a copy per frame. Valid while image lives.
QImage premultipliedView(const QImage& image) {
    if (image.format() != QImage::Format_RGB32) {
        return image;
    }
    return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Image1: the picture, filling the window; clicks and double clicks on it.
class FlatShowPlayer::SlideView : public QWidget {
public:
    explicit SlideView(FlatShowPlayer* player)
        : QWidget(player)
        , player_(player) {
        setObjectName(QStringLiteral("Image1"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        player_->paintSlide(painter, rect());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            player_->Image1Click();
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            player_->Image1DblClick();
        }
    }

private:
    FlatShowPlayer* player_;
};

FlatShowPlayer::FlatShowPlayer(Session& session, const ShowPlaySettings& settings, ShowMusic* music,
                               std::unique_ptr<ShowTicker> ticker, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , session_(session)
    , settings_(settings)
    , music_(music ? music : new MusicPlayer(this))
    , ticker_(ticker ? std::move(ticker) : std::make_unique<TimerTicker>())
    , sequence_(*music_, ShowSequence::kFlatFirstExtraMs, isTransition)
    , loader_(new SlideLoader(this)) {
    // FormCreate
    setObjectName(QStringLiteral("TSSRun1"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    session_.SLIDESHOW_FLG = true;

    Image1 = new SlideView(this);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setGeometry(4, 4, 1, 19);
    TrackBar1->setRange(0, 100);
    TrackBar1->setFocusPolicy(Qt::NoFocus);
    TrackBar1->hide(); // carries the progress only
    for (const char* name : {"Label1", "Label2"}) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->hide();
    }
    ExitBtn = new QToolButton(this);
    ExitBtn->setObjectName(QStringLiteral("ExitBtn"));
    ExitBtn->setFixedSize(28, 28);
    ExitBtn->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    ExitBtn->setAutoRaise(true);
    ExitBtn->setFocusPolicy(Qt::NoFocus);

    auto* transition = new QPropertyAnimation(TrackBar1, "value", this);
    transition->setObjectName(QStringLiteral("TransitionAni"));
    transition->setStartValue(0);
    transition->setEndValue(100);
    transition->setDuration(5000);
    transition->setLoopCount(1);
    TransitionAni = transition;
    BitmapAnimation1 = new QVariantAnimation(this);
    BitmapAnimation1->setObjectName(QStringLiteral("BitmapAnimation1"));
    BitmapAnimation1->setStartValue(0.0);
    BitmapAnimation1->setEndValue(1.0);
    BitmapAnimation1->setDuration(kFadeInMs);

    connect(TrackBar1, &QSlider::valueChanged, this, &FlatShowPlayer::TrackBar1Change);
    connect(TransitionAni, &QAbstractAnimation::finished, this, &FlatShowPlayer::transitionFinished);
    // The next picture is decoded once the screen is still, not while frames are being rendered.
    connect(TransitionAni, &QAbstractAnimation::finished, this, &FlatShowPlayer::decodeAhead);
    connect(BitmapAnimation1, &QAbstractAnimation::finished, this, &FlatShowPlayer::decodeAhead);
    connect(BitmapAnimation1, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        Image1->update();
    });
    connect(ExitBtn, &QToolButton::clicked, this, &FlatShowPlayer::ExitBtnClick);
    connect(loader_, &SlideLoader::loaded, this, &FlatShowPlayer::pictureLoaded);
    ticker_->setOnTick([this] { NextSlide(); });

    // FormShow. The window's colour; Image1 covers the window and paints it.
    QPalette fill = palette();
    fill.setColor(QPalette::Window, QColor::fromRgb(settings_.backColor | 0xFF000000u));
    setPalette(fill);
    fit_ = settings_.stretch ? SlideFit::Stretched : SlideFit::Fitted;
    setGeometry(geometryFor(settings_.sizeChoice));
    QSize expected = size();
    if (settings_.sizeChoice == 3) {
        // Maximised; placed on the whole screen as well, for a desktop whose window manager does
        // not maximise (or that has none).
        if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
            setGeometry(screen->availableGeometry());
            expected = size();
        }
        setWindowState(Qt::WindowMaximized);
    }
    loader_->setSpec(canvasSpec(expected));
    // The first picture decodes while the music starts and the window comes up.
    QList<ShowSlide> pictures = ShowSequence::readPictures(settings_.picturesFile, settings_.show);
    if (!pictures.isEmpty()) {
        loader_->request(pictures.first().path, true);
    }
    firstStep_ =
        sequence_.start(std::move(pictures), ShowSequence::readMusic(settings_.audioFile, settings_.show));
    HLDPATH = firstStep_.recordPath;
    pendingPath_ = firstStep_.path;
}

FlatShowPlayer::~FlatShowPlayer() {
    finish();
}

FlatShowPlayer* FlatShowPlayer::start(Session& session, const ShowPlaySettings& settings, QWidget* parent) {
    auto* player = new FlatShowPlayer(session, settings, nullptr, nullptr, parent);
    player->setWindowModality(Qt::ApplicationModal);
    player->show();
    return player;
}

void FlatShowPlayer::run(Session& session, const ShowPlaySettings& settings, QWidget* parent) {
    QPointer<FlatShowPlayer> player = start(session, settings, parent);
    QEventLoop loop;
    connect(player, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (player) {
        loop.exec();
    }
}

QRect FlatShowPlayer::geometryFor(int sizeChoice) {
    switch (sizeChoice) {
    case 0:
        return {250, 150, 400, 225};
    case 1:
        return {150, 150, 800, 450};
    case 2:
        return {80, 80, 1200, 675};
    case 3:
        return {0, 0, 1600, 900};
    default:
        return {350, 150, 800, 800};
    }
}

SlideFit FlatShowPlayer::fit() const {
    // With "Stretch Photo" the picture stays stretched whatever a double click chose.
    return settings_.stretch ? SlideFit::Stretched : fit_;
}

SlideCanvasSpec FlatShowPlayer::canvasSpec(QSize logicalSize) const {
    SlideCanvasSpec spec;
    const qreal ratio = devicePixelRatioF();
    spec.size = QSize(static_cast<int>(std::lround(logicalSize.width() * ratio)),
                      static_cast<int>(std::lround(logicalSize.height() * ratio)));
    spec.transitionSize = limitLongSide(spec.size, kTransitionLongSide);
    spec.fit = fit();
    spec.background = settings_.backColor | 0xFF000000u;
    return spec;
}

// ---------------------------------------------------------------------------------------------
// The run

void FlatShowPlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        ticker_->start(firstStep_.intervalMs);
        setFocus();
        showPending();
    }
}

void FlatShowPlayer::NextSlide() {
    const ShowStep step = sequence_.next();
    if (step.close) {
        close();
        return;
    }
    ticker_->start(step.intervalMs);
    if (!step.recordPath.isEmpty()) {
        HLDPATH = step.recordPath;
    }
    if (step.path.isEmpty()) {
        if (!step.recordPath.isEmpty()) {
            Q_EMIT pictureSkipped(step.recordPath);
        }
        decodeAhead();
        return;
    }
    pendingPath_ = step.path;
    pendingTransition_ = step.transition;
    showPending();
}

void FlatShowPlayer::showPending() {
    if (pendingPath_.isEmpty() || !shownOnce_) {
        return;
    }
    const SlideImages* images = loader_->ready(pendingPath_);
    if (!images) {
        loader_->request(pendingPath_, true);
        return;
    }
    const QString path = std::exchange(pendingPath_, QString());
    const QString transition = std::exchange(pendingTransition_, QString());
    const bool first = !fadeStarted_;
    fadeStarted_ = true;
    if (!images->ok()) {
        Q_EMIT pictureSkipped(path);
        decodeAhead();
        return;
    }
    if (first) {
        // The first picture fades in from nothing.
        current_ = *images;
        opacity_ = 0;
        BitmapAnimation1->start();
    } else if (!transition.isEmpty()) {
        startTransition(*images, transition);
    } else {
        if (inTransition_) {
            TransitionAni->stop();
            transitionFinished();
        }
        current_ = *images;
        framesOn_ = false;
        Image1->update();
    }
    shownPath_ = path;
    Q_EMIT pictureShown(path);
    if (!inTransition_ && BitmapAnimation1->state() != QAbstractAnimation::Running) {
        decodeAhead();
    }
}

void FlatShowPlayer::startTransition(const SlideImages& incoming, const QString& name) {
    if (inTransition_) {
        TransitionAni->stop();
        transitionFinished();
    }
    BitmapAnimation1->stop();
    opacity_ = 1;
    TranFilter = FilterRegistry::instance().create(name);
    if (!TranFilter) {
        // Not a transition this engine knows: the picture switches at once, without frames.
        current_ = incoming;
        framesOn_ = false;
        Image1->update();
        return;
    }
    incoming_ = incoming;
    if (incoming_.transition.isNull()) {
        incoming_.transition = transitionCanvas(incoming_.still, incoming_.spec); // not made ahead
    }
    // The picture on screen goes out: its own transition canvas, made when it came in.
    QImage input = current_.transition;
    if (input.isNull() && current_.ok()) {
        const SlideImages* made = loader_->ready(shownPath_);
        input = made && made->spec == current_.spec && !made->transition.isNull()
                    ? made->transition
                    : transitionCanvas(current_.still, current_.spec);
    }
    if (input.isNull()) {
        input = emptySlideCanvas(incoming_.transition.size(), incoming_.spec.background);
    }
    if (input.size() != incoming_.transition.size()) {
        input = input.scaled(incoming_.transition.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    TranFilter->setInput(QStringLiteral("Input"), input);
    TranFilter->setInput(QStringLiteral("Target"), premultipliedView(incoming_.transition));
    inTransition_ = true;
    framesOn_ = true;
    frame_ = input;
    renderedProgress_ = 0;
    {
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setValue(0);
    }
    TransitionAni->setDuration(kTransitionMs);
    TransitionAni->start();
    Image1->update();
}

void FlatShowPlayer::TrackBar1Change(int) {
    // RenderTransition runs when the frame is painted: progress steps that no paint shows are skipped.
    if (inTransition_) {
        Image1->update();
    }
}

void FlatShowPlayer::RenderTransition() {
    const int progress = TrackBar1->value();
    if (!TranFilter || progress == renderedProgress_) {
        return;
    }
    TranFilter->setFloat(QStringLiteral("Progress"), progress);
    frame_ = TranFilter->output();
    renderedProgress_ = progress;
}

void FlatShowPlayer::transitionFinished() {
    if (!inTransition_) {
        return;
    }
    inTransition_ = false;
    TranFilter.reset();
    frame_ = QImage();
    current_ = std::move(incoming_);
    incoming_ = SlideImages();
    // The canvas may have changed under the transition (a resize, a double click).
    if (const SlideImages* fresh = loader_->ready(shownPath_); fresh && fresh->ok()) {
        current_ = *fresh;
    }
    Image1->update();
}

void FlatShowPlayer::pictureLoaded(const QString& path) {
    if (path == pendingPath_) {
        showPending();
    } else if (path == shownPath_ && !inTransition_) {
        if (const SlideImages* fresh = loader_->ready(path); fresh && fresh->ok()) {
            current_ = *fresh;
            Image1->update();
        }
    }
}

void FlatShowPlayer::decodeAhead() {
    const QString upcoming = sequence_.upcomingPath();
    loader_->keepOnly({shownPath_, pendingPath_, upcoming});
    loader_->request(upcoming);
}

// ---------------------------------------------------------------------------------------------
// Painting

void FlatShowPlayer::paintSlide(QPainter& painter, const QRect& rect) {
    ++paints_;
    lastPaintShowed_ = false;
    painter.fillRect(rect, QColor::fromRgb(settings_.backColor | 0xFF000000u));
    if (inTransition_) {
        RenderTransition();
        if (!frame_.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect), frame_);
            lastPaintShowed_ = true;
        }
    } else if (current_.ok() && opacity_ > 0) {
        painter.setOpacity(opacity_);
        QImage still = current_.still;
        const qreal ratio = devicePixelRatioF();
        if (still.size() == (QSizeF(rect.size()) * ratio).toSize()) {
            still.setDevicePixelRatio(ratio);
            painter.drawImage(rect.topLeft(), still);
        } else {
            // Resized, the picture for the new size still decoding.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect), still);
        }
        painter.setOpacity(1);
        lastPaintShowed_ = true;
    }
    if (framesOn_) {
        DrawOuterFrame(painter, rect);
        DrawInnerFrame(painter, rect);
    }
    Q_EMIT framePainted();
}

void FlatShowPlayer::DrawOuterFrame(QPainter& painter, const QRect& rect) const {
    // A pen of width 0 would still draw a hairline.
    if (settings_.outerFrameSize <= 0) {
        return;
    }
    QPen pen(QColor::fromRgba(settings_.outerFrameColor), settings_.outerFrameSize);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawRect(QRectF(0, 0, rect.width(), rect.height()));
}

void FlatShowPlayer::DrawInnerFrame(QPainter& painter, const QRect& rect) const {
    if (settings_.innerFrameSize <= 0) {
        return;
    }
    const int o = settings_.outerFrameSize;
    const int shrink = static_cast<int>(std::lround(o * 1.9));
    painter.setPen(QPen(QColor::fromRgba(settings_.innerFrameColor), settings_.innerFrameSize));
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawRoundedRect(QRectF(o, o, rect.width() - shrink, rect.height() - shrink), 5, 5);
}

// ---------------------------------------------------------------------------------------------
// The window

void FlatShowPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Image1->setGeometry(rect());
    ExitBtn->move(width() - kExitInset, height() - kExitInset);
    ExitBtn->raise();
    const SlideCanvasSpec spec = canvasSpec(size());
    if (spec != loader_->spec()) {
        loader_->setSpec(spec);
        loader_->request(shownPath_, true);
        loader_->request(pendingPath_, true);
        decodeAhead();
    }
}

bool FlatShowPlayer::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        // FormActivate: the active window's height below 900 or width below 1600 is taken over.
        if (const QWidget* active = QApplication::activeWindow()) {
            if (active->height() < 900) {
                resize(width(), active->height());
            }
            if (active->width() < 1600) {
                resize(active->width(), height());
            }
        }
    }
    return QWidget::event(event);
}

void FlatShowPlayer::keyPressEvent(QKeyEvent* event) {
    if (sequence_.closesOnKey(event->key())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FlatShowPlayer::Image1Click() {
    if (sequence_.closesOnClick()) {
        close();
    }
}

void FlatShowPlayer::Image1DblClick() {
    fit_ = fit_ == SlideFit::Unscaled ? SlideFit::Stretched : SlideFit::Unscaled;
    const SlideCanvasSpec spec = canvasSpec(size());
    if (spec != loader_->spec()) {
        loader_->setSpec(spec);
        loader_->request(shownPath_, true);
        loader_->request(pendingPath_, true);
        decodeAhead();
    }
}

void FlatShowPlayer::ExitBtnClick() {
    sequence_.requestClose();
    close();
}

void FlatShowPlayer::closeEvent(QCloseEvent* event) {
    finish();
    event->accept();
}

void FlatShowPlayer::finish() {
    // FormClose
    if (finished_) {
        return;
    }
    finished_ = true;
    ticker_->stop();
    TransitionAni->stop();
    BitmapAnimation1->stop();
    music_->stop();
    session_.SLIDESHOW_FLG = false;
}

} // namespace lumetra
