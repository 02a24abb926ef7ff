/*
 * Builds test data for slide shows: rows in two table files of one folder, and picture files for
 * them to point at. addPicture() and addMusic() each open their file, append one row, post it and
 * close again, so the fixture holds no table open between calls. Rows of several shows share a
 * file and are told apart by Name.
 */
#pragma once

#include "slideshow/SlideShowTables.h"
#include "store/Table.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

namespace lumetra {

// Writes a show's records into the pictures and music table files the way the Slide Show tab does.
struct ShowFixture {
    QString picturesFile;
    QString audioFile;

    explicit ShowFixture(const QString& folder)
        : picturesFile(QDir(folder).filePath(QStringLiteral("SlideShows.cds")))
        , audioFile(QDir(folder).filePath(QStringLiteral("SlideShowsAUD.cds"))) {}

    void addPicture(const QString& show, const QString& path, const QString& tranTime,
                    const QString& tranEffect = {}) {
        Table table(slideShowPicturesSchema());
        openOrCreate(table, picturesFile);
        table.append();
        table.setValue(QStringLiteral("Name"), show);
        table.setValue(QStringLiteral("Path"), path);
        table.setValue(QStringLiteral("TranTime"), tranTime);
        table.setValue(QStringLiteral("TranEffect"), tranEffect);
        table.setValue(QStringLiteral("Type"), QStringLiteral("jpg"));
        table.post();
        table.close();
    }

    void addMusic(const QString& show, const QString& path) {
        Table table(slideShowAudioSchema());
        openOrCreate(table, audioFile);
        table.append();
        table.setValue(QStringLiteral("Name"), show);
        table.setValue(QStringLiteral("Path"), path);
        table.setValue(QStringLiteral("Type"), QStringLiteral("wav"));
        table.post();
        table.close();
    }

    // A picture of one colour with a darker band across its top, so orientation shows.
    static QString writePicture(const QString& path, QSize size, QColor color, const char* format = "JPG") {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        // The painter is a temporary that ends with this statement, so painting is over before the
        // image is saved. darker(300) divides the brightness by three. An image 80 high gets a
        // band of 10 rows, one lower than 8 gets none.
        QPainter(&image).fillRect(0, 0, size.width(), size.height() / 8, color.darker(300));
        image.save(path, format, 95);
        return path;
    }

private:
    static void openOrCreate(Table& table, const QString& file) {
        table.setFileName(file);
        // Only a missing file is created, so rows added by earlier calls stay.
        if (QFile::exists(file)) {
            table.open();
        } else {
            table.createEmpty();
        }
    }
};

} // namespace lumetra
