/*
 * Draws one picture on a turning cube, or on a flat rectangle that imitates the turn when OpenGL
 * is not used. CubeView holds the state (picture, background, angle, cube size), and its child
 * CubeGL reads it back while painting. A new picture only raises flags and asks for a repaint; the
 * next frame uploads or paints it and then reports through textureDrawn, which emits textureShown
 * once.
 */
#include "sharing/CubeView.h"

#include "slideshow/LitPictureShader.h"
#include "slideshow/SolidMeshes.h"
#include "slideshow/SolidScene.h"

#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace lumetra {

namespace {

// Lit from the viewer's upper left, so the faces read as a solid while the picture keeps its colours.
const char* const kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D picture;
varying mediump vec2 pictureCoord;
varying mediump vec3 viewNormal;
void main() {
    vec3 n = normalize(viewNormal);
    if (!gl_FrontFacing)
        n = -n;
    float light = 0.75 + 0.25 * max(dot(n, normalize(vec3(-0.3, 0.4, 1.0))), 0.0);
    gl_FragColor = vec4(texture2D(picture, pictureCoord).rgb * light, 1.0);
}
)";

constexpr float kFieldOfView = 30.0f;

} // namespace

// The OpenGL half of the view.
class CubeGL : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    explicit CubeGL(CubeView* view)
        : QOpenGLWidget(view)
        , view_(view) {}
    ~CubeGL() override {
        if (isValid()) {
            makeCurrent();
            release();
            doneCurrent();
        }
    }

    // Only raises a flag, because a texture can be created only while the context is current, as
    // it is in paintGL. Several calls before the next frame cost a single upload, of the newest
    // picture.
    void pictureChanged() {
        pictureChanged_ = true;
        update();
    }
    std::function<void()> drawn; // after a frame that showed a new texture

protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        program_ = std::make_unique<QOpenGLShaderProgram>();
        if (!program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kLitPictureVertexShader) ||
            !program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) ||
            !program_->link()) {
            // A null program_ is what paintGL tests for: it then shows the plain background and
            // stops.
            program_.reset();
            return;
        }
        // allocate copies the data into the GL buffers, so the mesh may go at the end of this
        // method; only the index count is kept for drawCube.
        const SolidMesh mesh = makeSolidMesh(SolidKind::Cube);
        vertices_.create();
        vertices_.bind();
        vertices_.allocate(mesh.vertices.data(),
                           static_cast<int>(mesh.vertices.size() * sizeof(SolidVertex)));
        indices_.create();
        indices_.bind();
        indices_.allocate(mesh.indices.data(), static_cast<int>(mesh.indices.size() * sizeof(quint16)));
        indexCount_ = static_cast<int>(mesh.indices.size());
        // A new context holds no texture yet, so the picture is uploaded again from view_. The
        // extra call of drawn this causes is harmless: textureDrawn ignores it unless a picture is
        // waiting.
        pictureChanged_ = true;
        connect(
            context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { release(); },
            Qt::DirectConnection);
    }

    void paintGL() override {
        const QColor background = view_->background();
        glClearColor(float(background.redF()), float(background.greenF()), float(background.blueF()), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!program_) {
            return;
        }
        // Remembered before the flag is cleared, so that drawn is called only after the cube has
        // been painted with the new texture.
        const bool newPicture = pictureChanged_;
        if (pictureChanged_) {
            pictureChanged_ = false;
            // The old texture goes even when the new picture is null; the view then shows only the
            // background.
            texture_.reset();
            if (!view_->texture().isNull()) {
                // No mipmaps: building them for a 2048-pixel picture costs more than the upload, and the
                // face is rarely drawn at less than half the picture's size.
                texture_ =
                    std::make_unique<QOpenGLTexture>(view_->texture(), QOpenGLTexture::DontGenerateMipMaps);
                texture_->setMinificationFilter(QOpenGLTexture::Linear);
                texture_->setMagnificationFilter(QOpenGLTexture::Linear);
                texture_->setWrapMode(QOpenGLTexture::ClampToEdge);
            }
        }
        if (texture_) {
            drawCube();
        }
        if (newPicture && drawn) {
            drawn();
        }
    }

private:
    void drawCube() {
        // With culling off, the depth test alone keeps the far faces from painting over the near
        // ones.
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE); // two-sided
        const float w = float(std::max(1, width()));
        const float h = float(std::max(1, height()));
        // The viewer stands where kPixelsPerUnit pixels make one unit on the face turned to it.
        const float visibleUnits = h / float(CubeView::kPixelsPerUnit);
        // Half the visible height over the tangent of half the angle: a view 600 pixels high shows
        // 33.3 units, so the distance is 16.67 / tan(15°), about 62.2.
        const float distance = visibleUnits / 2 / std::tan(qDegreesToRadians(kFieldOfView / 2));
        const QVector3D size = view_->cubeSize();
        // Two of the longest sides before and behind hold the cube at any angle. In a 900 by 600
        // view the longest side is 41.67, so 62.2 - 83.3 is negative and the near plane becomes
        // 0.1; a perspective needs it above zero.
        const float reach = std::max({size.x(), size.y(), size.z()});
        QMatrix4x4 projection;
        projection.perspective(kFieldOfView, w / h, std::max(0.1f, distance - 2 * reach),
                               distance + 2 * reach);
        QMatrix4x4 model;
        // The centre lies half the depth beyond the distance, which puts the front face exactly
        // where 18 pixels make a unit. Each call multiplies on the right, so vertices are scaled
        // first, then turned, then moved; scaling after the turn would skew the cube.
        model.translate(0, 0, -distance - size.z() / 2);
        model.rotate(float(view_->angle()), 0, 1, 0);
        model.scale(size);

        program_->bind();
        program_->setUniformValue("modelViewProjection", projection * model);
        program_->setUniformValue("normalMatrix", model.normalMatrix());
        program_->setUniformValue("picture", 0);
        texture_->bind(0);
        // The buffers must be bound before the calls below: setAttributeBuffer takes its offsets
        // in the bound vertex buffer, and the null pointer given to glDrawElements means the start
        // of the bound index buffer.
        vertices_.bind();
        indices_.bind();
        const int stride = sizeof(SolidVertex);
        program_->enableAttributeArray("position");
        program_->enableAttributeArray("normal");
        program_->enableAttributeArray("texCoord");
        program_->setAttributeBuffer("position", GL_FLOAT, offsetof(SolidVertex, position), 3, stride);
        program_->setAttributeBuffer("normal", GL_FLOAT, offsetof(SolidVertex, normal), 3, stride);
        program_->setAttributeBuffer("texCoord", GL_FLOAT, offsetof(SolidVertex, texCoord), 2, stride);
        glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_SHORT, nullptr);
        program_->disableAttributeArray("position");
        program_->disableAttributeArray("normal");
        program_->disableAttributeArray("texCoord");
        texture_->release();
        program_->release();
    }

    // Leaves null pointers and destroyed buffers behind, so a second call finds nothing to free.
    void release() {
        texture_.reset();
        program_.reset();
        vertices_.destroy();
        indices_.destroy();
    }

    // The view is also the parent. Its QWidget base deletes this child after CubeView's own
    // members are gone, so the destructor must not read it.
    CubeView* view_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unique_ptr<QOpenGLTexture> texture_;
    QOpenGLBuffer vertices_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indices_{QOpenGLBuffer::IndexBuffer};
    int indexCount_ = 0;
    bool pictureChanged_ = true;
};

CubeView::CubeView(bool withOpenGL, QWidget* parent)
    : QWidget(parent) {
    if (withOpenGL && SolidScene::openGLAvailable()) {
        gl_ = new CubeGL(this);
        gl_->drawn = [this] { textureDrawn(); };
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(gl_);
    }
    setMinimumSize(50, 50);
}

CubeView::~CubeView() = default;

// The depth equals the width, so a side face is as wide as the front one. A 900 by 600 view gives
// 41.67 by 25 by 41.67 units; one 160 pixels wide would give 0.56 and is raised to 1.
QVector3D CubeView::cubeSizeFor(const QSize& view) {
    // Scene units need not be whole: the cube grows smoothly with the view.
    const float width = std::max(1.0f, float(view.width() - 150) / kPixelsPerUnit);
    const float height = std::max(1.0f, float(view.height() - 150) / kPixelsPerUnit);
    return {width, height, width};
}

void CubeView::setTexture(const QImage& picture) {
    texture_ = picture;
    textureWaiting_ = true;
    if (gl_) {
        gl_->pictureChanged();
    } else {
        update();
    }
}

// With OpenGL the update has to go to gl_, since paintEvent of this widget draws nothing then.
// setAngle follows the same rule.
void CubeView::setBackground(const QColor& color) {
    background_ = color;
    gl_ ? gl_->update() : update();
}

void CubeView::setAngle(double degrees) {
    angle_ = degrees;
    gl_ ? gl_->update() : update();
}

// Both ways render a frame, so a waiting picture counts as drawn and textureShown may be emitted
// during this call.
QImage CubeView::grabView() {
    return gl_ ? gl_->grabFramebuffer() : grab().toImage();
}

// Runs after repaints for a new angle or size too; the flag limits the signal to the first frame
// after setTexture.
void CubeView::textureDrawn() {
    if (textureWaiting_) {
        textureWaiting_ = false;
        Q_EMIT textureShown();
    }
}

void CubeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Viewport3D1Resize.
    cubeSize_ = cubeSizeFor(event->size());
}

void CubeView::paintEvent(QPaintEvent*) {
    if (gl_) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    if (!texture_.isNull()) {
        // The front face as the cube turns: as wide as the cube when it faces the viewer, narrowing
        // to an edge at a quarter turn.
        const QSizeF face(cubeSize_.x() * kPixelsPerUnit, cubeSize_.y() * kPixelsPerUnit);
        // In a 900 by 600 view the face is 750 by 450 pixels, so a 1000 by 500 picture becomes 750
        // by 375. At 60 degrees it is drawn 375 wide, and at 90 the width is held at 1.
        const QSizeF fitted = QSizeF(texture_.size()).scaled(face, Qt::KeepAspectRatio);
        const double turn = std::abs(std::cos(qDegreesToRadians(angle_)));
        const QSizeF shown(std::max(1.0, fitted.width() * turn), fitted.height());
        QRectF target(QPointF(0, 0), shown);
        target.moveCenter(QRectF(rect()).center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, texture_);
    }
    // Painting ends before the signal goes out, so receivers do not run while a painter is active
    // on this widget.
    painter.end();
    textureDrawn();
}

} // namespace lumetra
