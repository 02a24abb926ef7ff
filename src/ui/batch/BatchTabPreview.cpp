// The Batch tab's preview picture and the adjustment previews of the Edit mode.
#include "batch/BatchTab.h"

#include "app/Session.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSlider>

namespace lumetra {

namespace {

// Previews are worked on a copy no larger than the screen: the result looks the same, and a slider
// stays quick on a photo of many megapixels.
QSize screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    return size.isValid() ? size : QSize(1920, 1080);
}

} // namespace

void BatchTab::loadPreview(const QString& path) {
    // Only a regular file: a pipe named in the list would block the tab for ever.
    if (!QFileInfo(path).isFile()) {
        image5_ = QImage();
        image10_ = image5_;
        showImage5();
        return;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const int side = std::max(screenSize().width(), screenSize().height());
    if (size.isValid() && (size.width() > side || size.height() > side)) {
        // The stored size, before turning: a square bound fits either way round.
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    }
    image5_ = reader.read();
    image10_ = image5_;
    showImage5();
}

void BatchTab::showImage5() {
    Image5->setScaledContents(stretched_);
    Image5->setPixmap(QPixmap::fromImage(image5_));
}

void BatchTab::sliderChanged(QSlider* slider) {
    if (resetting_ || image10_.isNull()) {
        return;
    }
    BatchAdjustments::Kind kind = BatchAdjustments::Kind::Blur;
    if (slider == TrackBar6) {
        kind = BatchAdjustments::Kind::Brightness;
    } else if (slider == TrackBar7) {
        kind = BatchAdjustments::Kind::Contrast;
    } else if (slider == TrackBar8) {
        kind = BatchAdjustments::Kind::Hue;
    }
    image5_ = BatchAdjustments::applyOne(image10_, kind, sliderValue(slider));
    showImage5();
}

void BatchTab::applyBoxChanged() {
    // What is shown now becomes the base of the next slider's preview.
    image10_ = image5_;
}

void BatchTab::Image5DblClick() {
    stretched_ = !stretched_;
    showImage5();
    if (services_.copyToEditor && !image5_.isNull()) {
        services_.copyToEditor(image5_);
    }
}

} // namespace lumetra
