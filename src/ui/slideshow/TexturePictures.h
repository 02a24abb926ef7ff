#pragma once

#include <QColor>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>

#include <functional>

namespace lumetra {

// The pictures of a 3-D show as the solid's texture takes them: decoded on a worker thread straight
// at the texture's size and fitted into it, the window's colour around. The next picture can be
// decoded ahead, so that it is ready when its tick comes.
class TexturePictures : public QObject {
    Q_OBJECT
public:
    TexturePictures(QSize size, QColor background, QObject* parent = nullptr);
    ~TexturePictures() override;

    // Calls done on this thread with the picture, or a null image when it cannot be decoded.
    void request(const QString& path, std::function<void(const QImage&)> done);
    // Starts decoding a picture that will be asked for soon.
    void prefetch(const QString& path);

    // The decode itself, on any thread.
    static QImage decode(const QString& path, QSize size, const QColor& background);

private:
    QFuture<QImage> futureFor(const QString& path);

    QSize size_;
    QColor background_;
    QHash<QString, QFuture<QImage>> decoding_; // at most the picture asked for and the one ahead
};

} // namespace lumetra
