#pragma once

#include "slideshow/SolidMeshes.h"

#include <QColor>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>

#include <memory>

class QOpenGLShaderProgram;
class QOpenGLTexture;

namespace lumetra {

// One textured solid turning about its vertical axis on a plain background. The picture is kept in
// one texture that is overwritten in place while its size stays the same.
class SolidScene : public QOpenGLWindow, protected QOpenGLFunctions {
    Q_OBJECT
public:
    // The largest texture side: the window shows the solid at a fraction of its own size.
    static constexpr int kMaxTextureSide = 1024;

    SolidScene();
    ~SolidScene() override;

    // Whether this computer can give an OpenGL context at all (none on the offscreen platform).
    static bool openGLAvailable();

    void setSolid(SolidKind kind, bool stretch);
    SolidKind solid() const { return kind_; }
    void setBackground(const QColor& color);
    // Degrees about the Y axis.
    void setAngle(double degrees);
    double angle() const { return angle_; }
    // The picture on the solid's surface, shown at the next frame. A picture larger than the texture
    // allows is shrunk.
    void setPicture(const QImage& picture);
    // Whether the last frame drawn showed a picture (not only the background).
    bool pictureDrawn() const { return pictureDrawn_; }

Q_SIGNALS:
    // The context works but the scene cannot be drawn with it (no shaders, for instance).
    void unavailable();
    void keyPressed(int key);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void uploadMesh();
    void uploadPicture();
    void releaseGL();

    SolidKind kind_ = SolidKind::Cube;
    bool stretch_ = false;
    QColor background_ = Qt::black;
    double angle_ = 0;
    QImage picture_;
    bool pictureChanged_ = false;
    bool meshChanged_ = true;
    bool ready_ = false;
    bool pictureDrawn_ = false;
    int indexCount_ = 0;

    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unique_ptr<QOpenGLTexture> textures_[2];
    int shownTexture_ = 0;
    QOpenGLBuffer vertexBuffer_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indexBuffer_{QOpenGLBuffer::IndexBuffer};
};

} // namespace lumetra
