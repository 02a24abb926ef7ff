#pragma once

#include <QImage>
#include <QWidget>

namespace lumetra {

// Image4: the picture chosen in the show tree, fitted into the widget with its shape kept. Pictures
// are read off the UI thread, shrunk to the widget's size while they are decoded; a file that is
// not a regular file, is missing or too large, or is not a picture leaves the preview empty.
class ShowPreview : public QWidget {
    Q_OBJECT
public:
    explicit ShowPreview(QWidget* parent = nullptr);

    // Starts reading the picture at path; a picture asked for earlier and not shown yet is dropped.
    // Once it has arrived, the preview shows itself when it holds a picture.
    void showPicture(const QString& path);
    const QImage& picture() const { return picture_; }
    // The path of the picture last asked for.
    const QString& path() const { return path_; }

    QSize sizeHint() const override { return {320, 180}; }

    // Reads the picture at path shrunk to fit box (device pixels); a null image when it cannot be
    // shown. Never opens anything but a regular file, and checks the declared size before decoding.
    static QImage readFitted(const QString& path, QSize box);

Q_SIGNALS:
    // The picture last asked for has arrived, or has turned out unreadable.
    void pictureArrived();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QString path_;
    quint64 generation_ = 0;
};

} // namespace lumetra
