#pragma once

#include "filters/Filter.h"
#include "slideshow/ShowPlaySettings.h"
#include "slideshow/ShowSequence.h"
#include "slideshow/SlideCanvas.h"

#include <QWidget>

#include <memory>
#include <optional>

class QSlider;
class QToolButton;
class QVariantAnimation;

namespace lumetra {

class Session;
class ShowMusic;
class ShowTicker;
class SlideLoader;

// The flat slide-show window: the show's pictures one after another in a borderless window, each
// brought in by its transition with the frames drawn over it, the show's music behind, closed by
// Escape, the Exit button, or a key or click once the show has ended.
class FlatShowPlayer : public QWidget {
    Q_OBJECT
public:
    // music: null for the window's own MusicPlayer. ticker: null for a QTimer.
    FlatShowPlayer(Session& session, const ShowPlaySettings& settings, ShowMusic* music = nullptr,
                   std::unique_ptr<ShowTicker> ticker = nullptr, QWidget* parent = nullptr);
    ~FlatShowPlayer() override;

    // Shows a new player for the show and returns at once; it frees itself when closed.
    static FlatShowPlayer* start(Session& session, const ShowPlaySettings& settings, QWidget* parent);
    // Plays the show modally: returns once the window has closed.
    static void run(Session& session, const ShowPlaySettings& settings, QWidget* parent);

    // The window's place for a size choice (-1 none, 0 to 3 for 25 to 100 percent); 100 percent is
    // then maximised.
    static QRect geometryFor(int sizeChoice);

    const ShowSequence& sequence() const { return sequence_; }
    QVariantAnimation* transitionAnimation() const { return TransitionAni; }
    QVariantAnimation* fadeAnimation() const { return BitmapAnimation1; }
    // The picture on screen (or coming in), empty before the first.
    const QString& shownPath() const { return shownPath_; }
    SlideFit fit() const;
    bool transitionRunning() const { return inTransition_; }
    // A tick asked for a picture that is still decoding.
    bool waitingForPicture() const { return !pendingPath_.isEmpty(); }
    bool framesShown() const { return framesOn_; }
    // Paints of the picture so far, and whether the last one showed any picture.
    int paintCount() const { return paints_; }
    bool lastPaintShowedPicture() const { return lastPaintShowed_; }
    const SlideLoader& loader() const { return *loader_; }

Q_SIGNALS:
    // A picture has started to come on screen (fade, transition or switch).
    void pictureShown(const QString& path);
    // A picture could not be shown: the previous one stays.
    void pictureSkipped(const QString& path);
    // The picture area has been painted (see lastPaintShowedPicture()).
    void framePainted();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    class SlideView;
    friend class SlideView;

    SlideCanvasSpec canvasSpec(QSize logicalSize) const;
    void NextSlide();
    void showPending();
    void startTransition(const SlideImages& incoming, const QString& name);
    void TrackBar1Change(int value);
    void RenderTransition();
    void transitionFinished();
    void pictureLoaded(const QString& path);
    void decodeAhead();
    void paintSlide(QPainter& painter, const QRect& rect);
    void DrawOuterFrame(QPainter& painter, const QRect& rect) const;
    void DrawInnerFrame(QPainter& painter, const QRect& rect) const;
    void Image1Click();
    void Image1DblClick();
    void ExitBtnClick();
    void finish();

    Session& session_;
    ShowPlaySettings settings_;
    ShowMusic* music_;
    std::unique_ptr<ShowTicker> ticker_;
    ShowSequence sequence_;
    ShowStep firstStep_;
    SlideLoader* loader_;

    SlideView* Image1;
    QSlider* TrackBar1;
    QToolButton* ExitBtn;
    QVariantAnimation* TransitionAni;
    QVariantAnimation* BitmapAnimation1; // the first picture's fade-in

    SlideFit fit_ = SlideFit::Fitted;
    QString HLDPATH;       // the picture record shown last
    QString shownPath_;    // the picture on screen
    SlideImages current_;  // on screen; its transition canvas is the next transition's input
    SlideImages incoming_; // the target of the running transition
    QString pendingPath_;  // the picture a tick asked for, while it decodes
    QString pendingTransition_;
    std::optional<Filter> TranFilter;
    QImage frame_; // the transition frame on screen
    int renderedProgress_ = -1;
    bool inTransition_ = false;
    bool framesOn_ = false;
    bool fadeStarted_ = false;
    bool shownOnce_ = false;
    bool finished_ = false;
    double opacity_ = 1.0;
    int paints_ = 0;
    bool lastPaintShowed_ = false;
};

} // namespace lumetra
