#pragma once

#include "slideshow/ShowPlaySettings.h"
#include "slideshow/SlideCanvas.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QPropertyAnimation;
class QSlider;
class QVariantAnimation;

namespace lumetra {

class Prompter;
class Session;
class ShowMusic;
class ShowSequence;
class ShowTicker;
class SolidScene;
class TransitionRenderer;
class SlideLoader;

// What the 3-D player uses from outside; each left empty is made by the player (the music player, a
// timer, message boxes). Tests hand in their own.
struct SolidShowServices {
    ShowMusic* music = nullptr;
    ShowTicker* ticker = nullptr;
    Prompter* prompter = nullptr;
};

// The 3-D slide show: the show's pictures on the surface of a turning cube, sphere, cone or cylinder,
// each brought in by its transition rendered into the solid's texture, with the show's music behind.
class SolidShowPlayer : public QWidget {
    Q_OBJECT
public:
    SolidShowPlayer(Session& session, const ShowPlaySettings& settings, SolidShowServices services = {},
                    QWidget* parent = nullptr);
    ~SolidShowPlayer() override;

    // Plays the show in a new window and returns once the window has closed. Questions and warnings
    // go to the prompter given, or to message boxes.
    static void run(Session& session, const ShowPlaySettings& settings, QWidget* parent,
                    Prompter* prompter = nullptr);

    // The scene; null when this computer has no OpenGL.
    SolidScene* scene() const { return scene_; }
    QVariantAnimation* turnAnimation() const { return turn_; }
    // CLOSE_FLG: the show has reached its end.
    bool closeFlag() const;
    // The picture the solid carries now (the last transition frame during a transition).
    QImage texturePicture() const { return onTexture_; }

    QSlider* TrackBar1 = nullptr; // transition progress, 0 to 100
    QPropertyAnimation* TransitionAni = nullptr;

    // The picture canvas on the solid: pictures are fitted into it, the window's colour around them.
    static constexpr QSize kTextureSize{1024, 768};
    SlideCanvasSpec textureCanvas() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyGeometry();
    void Form3DShow();
    void NextSolidSlide();
    void bringIn(const QString& path, const QString& transition);
    void bringInWanted();
    void showPicture(const QImage& picture);
    void startTransition(const QString& transition, const QImage& incoming);
    void RenderTextureTransition(int progress);
    void setCaptionFor(const QString& recordPath);
    void handleKey(int key);
    void reportNoOpenGL();

    Session& session_;
    ShowPlaySettings settings_;
    Prompter* prompter_;
    std::unique_ptr<Prompter> ownPrompter_;
    std::unique_ptr<ShowMusic> ownMusic_;
    std::unique_ptr<ShowTicker> ownTicker_;
    ShowMusic* music_;
    ShowTicker* ticker_;
    std::unique_ptr<ShowSequence> sequence_;
    std::unique_ptr<SlideLoader> loader_;
    std::unique_ptr<TransitionRenderer> renderer_;

    SolidScene* scene_ = nullptr;
    QVariantAnimation* turn_ = nullptr;
    bool started_ = false;
    bool closed_ = false;

    QImage current_;     // the last picture brought in, whole: the outgoing picture of the next transition
    QImage onTexture_;   // what the texture holds
    QString wantedPath_; // the picture a tick asked for while it is being decoded
    QString wantedTransition_; // and the transition that brings it in
};

} // namespace lumetra
