#include "slideshow/SolidScene.h"

#include "slideshow/LitPictureShader.h"

#include <QKeyEvent>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLPixelTransferOptions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

namespace lumetra {

namespace {

// Slightly lit from the viewer's upper left, so the solid reads as round while the picture keeps
// most of its brightness.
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
    float light = 0.72 + 0.28 * max(dot(n, normalize(vec3(-0.3, 0.4, 1.0))), 0.0);
    vec4 colour = texture2D(picture, pictureCoord);
    gl_FragColor = vec4(colour.rgb * light, 1.0);
}
)";

// The viewer stands this far in front of the origin; with the field of view below the largest solid
// fills about two thirds of the window's shorter side.
constexpr float kViewDistance = 25.0f;
// The vertical angle in degrees while the window is at least as wide as it is high.
constexpr float kFieldOfView = 45.0f;

// Keeps the proportions: 2048 x 1536 becomes 1024 x 768. A picture within the limit, or a null
// one, is passed on sharing its pixels.
QImage pictureForTexture(const QImage& picture) {
    QImage image = picture;
    if (image.width() > SolidScene::kMaxTextureSide || image.height() > SolidScene::kMaxTextureSide) {
        image = image.scaled(SolidScene::kMaxTextureSide, SolidScene::kMaxTextureSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

SolidScene::SolidScene() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    // The format has to be set before the window creates its context; the depth buffer is what
    // hides the far side of the solid.
    format.setDepthBufferSize(24);
    setFormat(format);
}

SolidScene::~SolidScene() {
    if (isValid()) {
        // The OpenGL objects can be deleted only while their context is current.
        makeCurrent();
        releaseGL();
        doneCurrent();
    }
}

bool SolidScene::openGLAvailable() {
    // Asked once: whether the platform gives a context does not change while the program runs.
    static const bool available = [] {
        QOpenGLContext context;
        if (!context.create()) {
            return false;
        }
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        // A context may be created and still refuse to become current, so both are tried. The
        // surface takes the context's own format, as the two must be compatible.
        const bool current = surface.isValid() && context.makeCurrent(&surface);
        if (current) {
            context.doneCurrent();
        }
        return current;
    }();
    return available;
}

void SolidScene::setSolid(SolidKind kind, bool stretch) {
    kind_ = kind;
    stretch_ = stretch;
    // The stretch flag affects the placement alone, which is read anew at each frame.
    meshChanged_ = true;
    update();
}

void SolidScene::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void SolidScene::setAngle(double degrees) {
    angle_ = degrees;
    update();
}

void SolidScene::setPicture(const QImage& picture) {
    // Calls that come faster than frames replace each other here, and just the last picture is
    // uploaded.
    picture_ = pictureForTexture(picture);
    pictureChanged_ = true;
    update();
}

void SolidScene::initializeGL() {
    initializeOpenGLFunctions();
    program_ = std::make_unique<QOpenGLShaderProgram>();
    const bool built = program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kLitPictureVertexShader) &&
                       program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) &&
                       program_->link();
    if (!built) {
        program_.reset();
        Q_EMIT unavailable();
        return;
    }
    vertexBuffer_.create();
    indexBuffer_.create();
    meshChanged_ = true;
    pictureChanged_ = !picture_.isNull();
    ready_ = true;
    // The context may go with the window before this object does.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &SolidScene::releaseGL,
            Qt::DirectConnection);
}

// Called by the destructor and by the context's signal; whichever comes second finds ready_ false
// and returns.
void SolidScene::releaseGL() {
    if (!ready_) {
        return;
    }
    ready_ = false;
    textures_[0].reset();
    textures_[1].reset();
    program_.reset();
    vertexBuffer_.destroy();
    indexBuffer_.destroy();
}

// Nothing to do, because paintGL works out the viewport and projection from the current size at
// each frame.
void SolidScene::resizeGL(int, int) {}

// allocate copies the data, so the mesh can go at the end of the function. The count is kept for
// the draw call; for the sphere it is 64 x 32 x 6 = 12288.
void SolidScene::uploadMesh() {
    const SolidMesh mesh = makeSolidMesh(kind_);
    vertexBuffer_.bind();
    vertexBuffer_.allocate(mesh.vertices.data(),
                           static_cast<int>(mesh.vertices.size() * sizeof(SolidVertex)));
    indexBuffer_.bind();
    indexBuffer_.allocate(mesh.indices.data(), static_cast<int>(mesh.indices.size() * sizeof(quint16)));
    indexCount_ = static_cast<int>(mesh.indices.size());
    meshChanged_ = false;
}

void SolidScene::uploadPicture() {
    pictureChanged_ = false;
    // A null picture uploads nothing, and the texture shown before stays on the solid.
    if (picture_.isNull()) {
        return;
    }
    // Desktop OpenGL takes Qt's 32-bit pixels as they lie in memory (BGRA), so the pictures and
    // transition frames go up without a copy; OpenGL ES wants RGBA. The pictures are opaque: whether
    // alpha is premultiplied changes nothing.
    const bool es = context()->isOpenGLES();
    QImage pixels = picture_;
    const QImage::Format format = pixels.format();
    if (es) {
        pixels = pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    } else if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32 &&
               format != QImage::Format_RGB32) {
        pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const auto sourceFormat = es ? QOpenGLTexture::RGBA : QOpenGLTexture::BGRA;
    // Two textures taken in turn: the one written was not used by the frame just drawn, so the upload
    // does not wait for that frame to finish.
    shownTexture_ = 1 - shownTexture_;
    std::unique_ptr<QOpenGLTexture>& texture = textures_[shownTexture_];
    // Allocated storage cannot change its size, so a picture of another size needs a new texture.
    // The two are checked on their own turns: after a change of size the first two uploads each
    // allocate, later ones overwrite.
    if (!texture || texture->width() != pixels.width() || texture->height() != pixels.height()) {
        texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
        texture->setSize(pixels.width(), pixels.height());
        texture->setMipLevels(1);
        texture->setMinificationFilter(QOpenGLTexture::Linear);
        texture->setMagnificationFilter(QOpenGLTexture::Linear);
        texture->setWrapMode(QOpenGLTexture::ClampToEdge);
        texture->allocateStorage(sourceFormat, QOpenGLTexture::UInt8);
    }
    QOpenGLPixelTransferOptions options;
    options.setAlignment(4);
    // Counted in pixels, not bytes: a row of 3200 bytes is 800 pixels of 4 bytes.
    options.setRowLength(static_cast<int>(pixels.bytesPerLine() / 4));
    // constBits does not detach, whereas bits() would copy the pixels shared with picture_.
    texture->setData(sourceFormat, QOpenGLTexture::UInt8, pixels.constBits(), &options);
}

void SolidScene::paintGL() {
    // The window's size is in logical pixels and the viewport's in physical ones: 800 wide at a
    // ratio of 1.5 makes 1200.
    const qreal ratio = devicePixelRatio();
    glViewport(0, 0, static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    glClearColor(static_cast<float>(background_.redF()), static_cast<float>(background_.greenF()),
                 static_cast<float>(background_.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Cleared before the early returns, so it becomes true only when the solid was really drawn.
    pictureDrawn_ = false;
    if (!ready_) {
        return;
    }
    if (meshChanged_) {
        uploadMesh();
    }
    if (pictureChanged_) {
        uploadPicture();
    }
    // Null until the first picture has been uploaded.
    QOpenGLTexture* texture = textures_[shownTexture_].get();
    if (!texture) {
        return;
    }

    // With culling off, the depth test alone keeps the far faces from covering the near ones.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE); // both faces: an open or inside view still shows the picture

    const float aspect = height() > 0 ? static_cast<float>(width()) / static_cast<float>(height()) : 1.0f;
    QMatrix4x4 projection;
    if (aspect >= 1) {
        projection.perspective(kFieldOfView, aspect, 1.0f, 100.0f);
    } else {
        // A tall window keeps the same view across its width.
        const float half = std::tan(qDegreesToRadians(kFieldOfView / 2)) / aspect;
        // At an aspect of 0.5, half is 0.414 / 0.5 = 0.828 and the vertical angle about 79
        // degrees; across the width that leaves 0.828 x 0.5 = 0.414, the same as 45 degrees.
        projection.perspective(qRadiansToDegrees(2 * std::atan(half)), aspect, 1.0f, 100.0f);
    }
    QMatrix4x4 view;
    view.lookAt({0, 0, kViewDistance}, {0, 0, 0}, {0, 1, 0});
    const SolidPlacement placement = solidPlacement(kind_, stretch_);
    QMatrix4x4 model;
    // The last call acts on a vertex first: it is scaled, turned about its own axis and then
    // moved. Moving before turning would swing an off-centre solid around the origin.
    model.translate(placement.position);
    model.rotate(static_cast<float>(angle_), 0, 1, 0);
    model.scale(placement.size);
    const QMatrix4x4 modelView = view * model;

    program_->bind();
    program_->setUniformValue("modelViewProjection", projection * modelView);
    // The inverse transpose keeps normals at right angles to the surface when width and height are
    // scaled differently, as for the cone and cylinder.
    program_->setUniformValue("normalMatrix", modelView.normalMatrix());
    program_->setUniformValue("picture", 0);
    texture->bind(0);

    vertexBuffer_.bind();
    indexBuffer_.bind();
    const int stride = sizeof(SolidVertex);
    program_->enableAttributeArray("position");
    program_->enableAttributeArray("normal");
    program_->enableAttributeArray("texCoord");
    // The offsets are relative to the vertex buffer bound above, so it must be bound before these
    // calls.
    program_->setAttributeBuffer("position", GL_FLOAT, offsetof(SolidVertex, position), 3, stride);
    program_->setAttributeBuffer("normal", GL_FLOAT, offsetof(SolidVertex, normal), 3, stride);
    program_->setAttributeBuffer("texCoord", GL_FLOAT, offsetof(SolidVertex, texCoord), 2, stride);
    // The null pointer means offset 0 in the bound index buffer; the index type must match the
    // mesh's quint16.
    glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_SHORT, nullptr);
    pictureDrawn_ = true;
    program_->disableAttributeArray("position");
    program_->disableAttributeArray("normal");
    program_->disableAttributeArray("texCoord");
    texture->release();
    program_->release();
}

void SolidScene::keyPressEvent(QKeyEvent* event) {
    Q_EMIT keyPressed(event->key());
    event->accept();
}

} // namespace lumetra
