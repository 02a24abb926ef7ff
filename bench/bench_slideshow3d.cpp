// The 3-D slide show on camera-sized photos (four 4000 x 3000 JPEGs, quality 90, made once into
// /tmp/lumetra-bench-slideshow3d-v1/), beside plain OpenGL work of the same kind in the same run,
// rounds interleaved, medians reported:
//
//   gl_pacing_720p      the real player (cube, 1280 x 720) for 12 s from its first frame, on a show of
//                       the four photos with blank times and RippleTransition, so that three pictures
//                       come in by transition while the cube turns. Against a bare textured cube
//                       turning in a QOpenGLWindow, driven by the same 60-Hz animation timer:
//                       frame rate at least 0.6 x the bare cube's; the share of missed 60-Hz frames
//                       at most 20 points above the bare cube's; no gap between frames over 250 ms.
//   first_picture_3d    from constructing the player (what the Run button does) until the first frame
//                       showing the first photo has been swapped, at 1280 x 720. Against the scaled
//                       decode of that photo to the texture's size plus a bare GL window's time from
//                       show to its first swapped frame (2.0x).
//
// Usage: bench_slideshow3d [ROUNDS]   (run under an X server: bench/run slideshow3d starts Xvfb)
#include "BenchSupport.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "slideshow/SlideShowTables.h"
#include "slideshow/SolidScene.h"
#include "slideshow/SolidShowPlayer.h"
#include "store/Table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLWindow>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace lumetra;

namespace {

constexpr int kPhotos = 4;
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr qint64 kPacingMs = 12000;
constexpr double kSlotMs = 1000.0 / 60;
const QSize kWindow(1280, 720);
const char* const kPhotoDir = "/tmp/lumetra-bench-slideshow3d-v1";
const QString kShow = QStringLiteral("Bench");
const QString kTransition = QStringLiteral("RippleTransition");

// ----- the photos -----

QString photoPath(int i) {
    return QStringLiteral("%1/photo%2.jpg").arg(QLatin1String(kPhotoDir)).arg(i);
}

// Smooth shading, blocks and grain: the size and entropy of a real photo, a different tint each.
void makePhoto(int index) {
    const QString path = photoPath(index);
    if (QFile::exists(path)) {
        return;
    }
    QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    uint32_t state = 2654435761u + index;
    const auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state & 31) - 16;
    };
    const int block = kPhotoWidth / 12;
    for (int y = 0; y < kPhotoHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int v = y * 255 / kPhotoHeight;
        for (int x = 0; x < kPhotoWidth; ++x) {
            const int u = x * 255 / kPhotoWidth;
            const bool patch = ((x / block + y / block + index) % 7) == 0;
            const int r = patch ? 230 - v / 2 : (u / 2 + v / 3 + 60 * index) % 256;
            const int g = patch ? 60 + u / 3 : 90 + (u * v) / 400;
            const int b = patch ? 40 : (200 - v / 2 + 50 * index) % 256;
            row[x] = qRgb(std::clamp(r + noise(), 0, 255), std::clamp(g + noise(), 0, 255),
                          std::clamp(b + noise(), 0, 255));
        }
    }
    const QString part = path + QStringLiteral(".part");
    if (image.save(part, "JPG", 90)) {
        QFile::rename(part, path);
    }
}

// The show's pictures table: the four photos, blank times, each brought in by the ripple.
QString writeShow(const QString& folder) {
    const QString file = QDir(folder).filePath(QStringLiteral("SlideShows.cds"));
    Table table(slideShowPicturesSchema());
    table.setFileName(file);
    table.createEmpty();
    for (int i = 0; i < kPhotos; ++i) {
        table.append();
        table.setValue(QStringLiteral("Name"), kShow);
        table.setValue(QStringLiteral("Path"), photoPath(i));
        table.setValue(QStringLiteral("TranTime"), QString());
        table.setValue(QStringLiteral("TranEffect"), kTransition);
        table.setValue(QStringLiteral("Type"), QStringLiteral("jpg"));
        table.post();
    }
    table.close();
    return file;
}

// ----- the bare cube -----

// A textured cube turning about its vertical axis, nothing else: what the machine's OpenGL gives.
class BareCube : public QOpenGLWindow, protected QOpenGLFunctions {
public:
    explicit BareCube(QImage picture)
        : picture_(std::move(picture)) {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setDepthBufferSize(24);
        setFormat(format);
    }
    ~BareCube() override {
        makeCurrent();
        texture_.reset();
        buffer_.destroy();
        doneCurrent();
    }
    void setAngle(double angle) {
        angle_ = angle;
        update();
    }

protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        program_.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                         "attribute highp vec3 p; attribute highp vec2 t;"
                                         "uniform highp mat4 m; varying highp vec2 c;"
                                         "void main() { c = t; gl_Position = m * vec4(p, 1.0); }");
        program_.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                         "uniform sampler2D s; varying highp vec2 c;"
                                         "void main() { gl_FragColor = texture2D(s, c); }");
        program_.link();
        // Six faces of two triangles, each carrying the whole picture.
        std::vector<float> data;
        const float faces[6][4][3] = {{{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},
                                      {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}},
                                      {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
                                      {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}, {-1, -1, 1}},
                                      {{-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},
                                      {{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (const auto& face : faces) {
            for (int corner : {0, 2, 1, 1, 2, 3}) {
                data.insert(data.end(), {face[corner][0] * 5, face[corner][1] * 5, face[corner][2] * 5,
                                         uv[corner][0], uv[corner][1]});
            }
        }
        buffer_.create();
        buffer_.bind();
        buffer_.allocate(data.data(), int(data.size() * sizeof(float)));
        texture_ = std::make_unique<QOpenGLTexture>(picture_);
        texture_->setMinificationFilter(QOpenGLTexture::Linear);
    }
    void paintGL() override {
        glClearColor(0.85f, 0.75f, 0.85f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        QMatrix4x4 matrix;
        matrix.perspective(45, float(width()) / float(height()), 1, 100);
        matrix.lookAt({0, 0, 25}, {0, 0, 0}, {0, 1, 0});
        matrix.rotate(float(angle_), 0, 1, 0);
        program_.bind();
        program_.setUniformValue("m", matrix);
        program_.setUniformValue("s", 0);
        texture_->bind(0);
        buffer_.bind();
        program_.enableAttributeArray("p");
        program_.enableAttributeArray("t");
        program_.setAttributeBuffer("p", GL_FLOAT, 0, 3, 5 * sizeof(float));
        program_.setAttributeBuffer("t", GL_FLOAT, 3 * sizeof(float), 2, 5 * sizeof(float));
        glDrawArrays(GL_TRIANGLES, 0, 36);
    }

private:
    QImage picture_;
    double angle_ = 0;
    QOpenGLShaderProgram program_;
    QOpenGLBuffer buffer_;
    std::unique_ptr<QOpenGLTexture> texture_;
};

// The bare cube in a window of its own, as the player shows its scene.
struct BareWindow {
    QWidget host;
    BareCube* cube;
    explicit BareWindow(const QImage& picture)
        : cube(new BareCube(picture)) {
        QWidget* container = QWidget::createWindowContainer(cube, &host);
        container->setGeometry(0, 0, kWindow.width(), kWindow.height());
        host.setGeometry(0, 0, kWindow.width(), kWindow.height());
    }
};

// ----- measuring -----

QImage scaledDecode(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setScaledSize(reader.size().scaled(SolidShowPlayer::kTextureSize, Qt::KeepAspectRatio));
    return reader.read();
}

struct Pacing {
    double fps = 0;
    double missedShare = 0; // of the 60-Hz frames the time held
    double longestGapMs = 0;
};

// Swap times for kPacingMs from the first swap of window.
Pacing measurePacing(QOpenGLWindow* window) {
    std::vector<qint64> swaps;
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(window, &QOpenGLWindow::frameSwapped, &loop, [&] {
        if (swaps.empty()) {
            clock.start();
        }
        swaps.push_back(clock.nsecsElapsed());
        if (clock.elapsed() >= kPacingMs) {
            loop.quit();
        }
    });
    QTimer::singleShot(kPacingMs + 20000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(window, &QOpenGLWindow::frameSwapped, &loop, nullptr);

    Pacing pacing;
    if (swaps.size() < 2) {
        return pacing;
    }
    double slotCount = 0;
    for (size_t i = 1; i < swaps.size(); ++i) {
        const double gap = double(swaps[i] - swaps[i - 1]) / 1e6;
        pacing.longestGapMs = std::max(pacing.longestGapMs, gap);
        slotCount += std::max(1.0, std::round(gap / kSlotMs));
    }
    const double spanS = double(swaps.back() - swaps.front()) / 1e9;
    const double frames = double(swaps.size() - 1);
    pacing.fps = frames / spanS;
    pacing.missedShare = (slotCount - frames) / slotCount;
    return pacing;
}

Pacing barePacing(const QImage& picture) {
    BareWindow window(picture);
    QVariantAnimation turn;
    turn.setStartValue(0.0);
    turn.setEndValue(360.0);
    turn.setDuration(20000);
    turn.setLoopCount(-1);
    QObject::connect(&turn, &QVariantAnimation::valueChanged, window.cube,
                     [&](const QVariant& angle) { window.cube->setAngle(angle.toDouble()); });
    window.host.show();
    turn.start();
    return measurePacing(window.cube);
}

ShowPlaySettings showSettings(const QString& picturesFile) {
    ShowPlaySettings settings;
    settings.show = kShow;
    settings.picturesFile = picturesFile;
    settings.audioFile = QFileInfo(picturesFile).dir().filePath(QStringLiteral("SlideShowsAUD.cds"));
    settings.geomDisp = 1;
    settings.sizeChoice = 2;
    return settings;
}

SolidShowPlayer* makePlayer(Session& session, const ShowPlaySettings& settings) {
    auto* player = new SolidShowPlayer(session, settings);
    player->setGeometry(0, 0, kWindow.width(), kWindow.height());
    return player;
}

void closePlayer(SolidShowPlayer* player) {
    QPointer<SolidShowPlayer> guard = player;
    player->close();
    while (guard) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

Pacing playerPacing(Session& session, const ShowPlaySettings& settings) {
    SolidShowPlayer* player = makePlayer(session, settings);
    player->show();
    const Pacing pacing = measurePacing(player->scene());
    closePlayer(player);
    return pacing;
}

// From the Run button's work to the first swapped frame that shows the first photo.
double playerFirstPicture(Session& session, const ShowPlaySettings& settings) {
    QElapsedTimer clock;
    clock.start();
    SolidShowPlayer* player = makePlayer(session, settings);
    QEventLoop loop;
    double ms = -1;
    QObject::connect(player->scene(), &QOpenGLWindow::frameSwapped, &loop, [&] {
        if (ms < 0 && player->scene()->pictureDrawn()) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    player->show();
    loop.exec();
    closePlayer(player);
    return ms;
}

double bareFirstSwap(const QImage& picture) {
    QElapsedTimer clock;
    clock.start();
    BareWindow window(picture);
    QEventLoop loop;
    double ms = -1;
    QObject::connect(window.cube, &QOpenGLWindow::frameSwapped, &loop, [&] {
        if (ms < 0) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    window.host.show();
    loop.exec();
    return ms;
}

double decodeMs(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    const QImage picture = scaledDecode(path);
    return picture.isNull() ? -1 : double(clock.nsecsElapsed()) / 1e6;
}

void printPacing(const std::vector<Pacing>& player, const std::vector<Pacing>& bare) {
    const auto field = [](const std::vector<Pacing>& runs, double Pacing::*member) {
        std::vector<double> values;
        for (const Pacing& p : runs) {
            values.push_back(p.*member);
        }
        return median(values);
    };
    const double fps = field(player, &Pacing::fps);
    const double fpsRef = field(bare, &Pacing::fps);
    const double missed = 100 * field(player, &Pacing::missedShare);
    const double missedRef = 100 * field(bare, &Pacing::missedShare);
    const double gap = field(player, &Pacing::longestGapMs);
    const double gapRef = field(bare, &Pacing::longestGapMs);
    std::printf("RESULT slideshow.gl_pacing_720p value=%.1ffps reference=%.1ffps ratio=%.2f bar=0.6x %s\n",
                fps, fpsRef, fps / fpsRef, fps >= 0.6 * fpsRef ? "PASS" : "FAIL");
    std::printf(
        "RESULT slideshow.gl_pacing_720p_missed value=%.1f%% reference=%.1f%% ratio=%.2f bar=+20points %s\n",
        missed, missedRef, missedRef > 0 ? missed / missedRef : 0.0,
        missed <= missedRef + 20 ? "PASS" : "FAIL");
    std::printf("RESULT slideshow.gl_pacing_720p_gap value=%.1fms reference=%.1fms ratio=%.2f bar=250ms %s\n",
                gap, gapRef, gap / gapRef, gap <= 250 ? "PASS" : "FAIL");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!SolidScene::openGLAvailable()) {
        std::fprintf(stderr, "no OpenGL: run under an X server (bench/run slideshow3d)\n");
        return 1;
    }
    QDir().mkpath(QLatin1String(kPhotoDir));
    onEveryCore(kPhotos, [](int i) { makePhoto(i); });

    QTemporaryDir folder;
    AppPaths paths;
    paths.rootPath = folder.path();
    Session session(paths);
    const ShowPlaySettings settings = showSettings(writeShow(folder.path()));
    const QImage texture = scaledDecode(photoPath(0));

    // First picture: a warm-up of each, then rounds interleaved.
    playerFirstPicture(session, settings);
    decodeMs(photoPath(0));
    bareFirstSwap(texture);
    std::vector<double> firstPicture, decode, firstSwap;
    for (int round = 0; round < 5; ++round) {
        firstPicture.push_back(playerFirstPicture(session, settings));
        decode.push_back(decodeMs(photoPath(0)));
        firstSwap.push_back(bareFirstSwap(texture));
    }
    std::printf("first picture: player %.1f ms, scaled decode %.1f ms, bare window %.1f ms (medians)\n",
                median(firstPicture), median(decode), median(firstSwap));
    printRatioResult("slideshow", "first_picture_3d", median(firstPicture),
                     median(decode) + median(firstSwap), 2.0);

    std::vector<Pacing> player, bare;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(barePacing(texture));
        player.push_back(playerPacing(session, settings));
        std::printf(
            "pacing round %d: player %.1f fps, %.1f%% missed, gap %.0f ms; bare %.1f fps, %.1f%% missed, "
            "gap %.0f ms\n",
            round + 1, player.back().fps, 100 * player.back().missedShare, player.back().longestGapMs,
            bare.back().fps, 100 * bare.back().missedShare, bare.back().longestGapMs);
        std::fflush(stdout);
    }
    printPacing(player, bare);
    return 0;
}
