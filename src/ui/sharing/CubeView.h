#pragma once

#include <QColor>
#include <QImage>
#include <QVector3D>
#include <QWidget>

namespace lumetra {

class CubeGL;

// Viewport3D1: a textured cube turning about its vertical axis on a plain background. Drawn with
// OpenGL where the platform gives a context; elsewhere (the offscreen platform, a machine without
// OpenGL) a flat picture that narrows and widens as the cube would turn, so the window still works.
//
// Scene units are 18 pixels on the face turned to the viewer: a cube of (width - 150) / 18 units leaves a
// margin of 75 pixels on either side while it faces the viewer.
class CubeView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double angle READ angle WRITE setAngle)
public:
    static constexpr int kPixelsPerUnit = 18;

    // withOpenGL false keeps to the flat picture even where OpenGL exists.
    explicit CubeView(bool withOpenGL, QWidget* parent = nullptr);
    ~CubeView() override;

    // Whether the cube is drawn with OpenGL.
    bool usesOpenGL() const { return gl_ != nullptr; }
    // Cube1's size (width, height, depth) for a view of the given size: at least 1 on every axis.
    static QVector3D cubeSizeFor(const QSize& view);
    QVector3D cubeSize() const { return cubeSize_; }

    // TextureMaterialSource1: the picture on every face.
    void setTexture(const QImage& picture);
    const QImage& texture() const { return texture_; }
    void setBackground(const QColor& color);
    QColor background() const { return background_; }
    // Degrees about the vertical axis.
    double angle() const { return angle_; }
    void setAngle(double degrees);

    // What the view shows now: the OpenGL frame buffer, or the flat picture.
    QImage grabView();

Q_SIGNALS:
    // A frame showing the newest texture has been drawn.
    void textureShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void textureDrawn();

    CubeGL* gl_ = nullptr;
    QImage texture_;
    QColor background_ = Qt::white;
    double angle_ = 0;
    QVector3D cubeSize_{8, 8, 8}; // until the view is first laid out
    bool textureWaiting_ = false; // a new texture has not been drawn yet
};

} // namespace lumetra
