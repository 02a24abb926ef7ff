// The files the editor and the MultiMedia tab's Capture write and read, where real disks and stored
// paths go wrong: saves on a nearly full disk (a small tmpfs; mounting it needs root, the tests skip
// otherwise) and a stored last picture that is a FIFO.
#include "Fakes.h"
#include "FullDisk.h"
#include "WindowPaths.h"

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "app/OptionsTable.h"
#include "app/Session.h"
#include "editor/EditSession.h"
#include "editor/EditTab.h"
#include "editor/PictureView.h"
#include "filetypes/DialogFilters.h"
#include "media/MediaTab.h"
#include "media/MediaView.h"
#include "store/Table.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lumetra;

namespace {

// Grain compresses badly, so the encoded picture is about as large as its pixels.
QImage noise(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
        }
    }
    return image;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 encodedSize(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes.size();
}

// Free space left on the disk: none, one page, half the picture, just short of it, or room for it
// (-1, the check that the save itself works there).
void freeSpaceRows(const QString& format) {
    for (const char* room : {"none", "one page", "half", "just short", "room"}) {
        QTest::newRow(qPrintable(format + u' ' + QLatin1String(room))) << format << QString::fromLatin1(room);
    }
}

qint64 freeBytesFor(const QString& room, qint64 needed) {
    if (room == QLatin1String("none")) {
        return 0;
    }
    if (room == QLatin1String("one page")) {
        return 4096;
    }
    if (room == QLatin1String("half")) {
        return needed / 2;
    }
    if (room == QLatin1String("just short")) {
        return needed - 8192;
    }
    return -1;
}

} // namespace

class EditorFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;

    // Whatever the disk has left, the save either replaces the original whole or leaves it
    // byte-identical with no temporary file, and the user is told the system's reason.
    void checkFailedWrite(const test::FullDisk& disk, const QString& target, const QByteArray& before) {
        QCOMPARE(prompter_.warnings.size(), 1);
        const QString& warning = prompter_.warnings.first();
        QVERIFY2(warning.contains(QStringLiteral("No space left on device")), qPrintable(warning));
        QVERIFY2(warning.contains(target), qPrintable(warning));
        QVERIFY(readAll(target) == before);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".filler"), QFileInfo(target).fileName()}));
    }

private Q_SLOTS:
    void editSaveOnAFullDisk_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("room");
        for (const char* format : {"png", "bmp", "tif", "jpg"}) {
            freeSpaceRows(QString::fromLatin1(format));
        }
    }

    void editSaveOnAFullDisk() {
        QFETCH(QString, format);
        QFETCH(QString, room);
        if (!QImageWriter::supportedImageFormats().contains(format.toLatin1())) {
            QSKIP("no encoder for this format");
        }
        test::FullDisk disk(4096);
        if (!disk.isMounted()) {
            QSKIP("needs root to mount a small tmpfs");
        }
        AppPaths paths;
        paths.rootPath = dir_.path();
        paths.createDataFolders();
        Session session(paths);
        session.WKFILTER = PICTURE_DIALOG_FILTER;
        EditSession edit(session);
        EditTab tab(session, edit, prompter_, dialogs_, [](const QString&) { return false; });

        const QString target = disk.filePath(QStringLiteral("photo.") + format);
        QVERIFY(noise(400, 300, 1).save(target));
        const QByteArray before = readAll(target);
        QVERIFY(tab.openPicture(target));
        const QImage edited = noise(400, 300, 2);
        edit.Image1 = edited;

        const qint64 free = freeBytesFor(room, encodedSize(edited, qPrintable(format)));
        QVERIFY(disk.leaveFree(free < 0 ? disk.freeBytes() : free));
        prompter_.warnings.clear();
        dialogs_.answers = {{target}};
        tab.SaveBtnClick();
        if (free >= 0) {
            checkFailedWrite(disk, target, before);
        } else {
            QVERIFY2(prompter_.warnings.isEmpty(), qPrintable(prompter_.warnings.join(u'\n')));
            const QImage written(target);
            QCOMPARE(written.size(), edited.size());
            if (format != QLatin1String("jpg")) {
                QCOMPARE(written.convertToFormat(QImage::Format_RGB32), edited);
            }
        }
        edit.ClearUndoImages();
    }

    void captureOnAFullDisk_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("room");
        freeSpaceRows(QStringLiteral("bmp"));
    }

    void captureOnAFullDisk() {
        QFETCH(QString, room);
        test::FullDisk disk(4096);
        if (!disk.isMounted()) {
            QSKIP("needs root to mount a small tmpfs");
        }
        Session session(pathsFor(disk.path()));
        QImage copied;
        MediaServices services;
        services.prompter = &prompter_;
        services.copyToEditor = [&](const QImage& picture) { copied = picture; };
        MediaTab tab(session, services);
        const QImage frame = noise(320, 240, 3);
        tab.MediaPlayerControl2->hide();
        tab.Image11->setBitmap(frame);
        tab.Image11->show();

        const QString target = disk.filePath(QStringLiteral("a.bmp"));
        QVERIFY(noise(320, 240, 4).save(target)); // the frame captured last time
        const QByteArray before = readAll(target);
        const qint64 free = freeBytesFor(room, encodedSize(frame, "bmp"));
        QVERIFY(disk.leaveFree(free < 0 ? disk.freeBytes() : free));
        prompter_.warnings.clear();
        tab.CaptureBtnClick();
        if (free >= 0) {
            checkFailedWrite(disk, target, before);
            QVERIFY(copied.isNull()); // nothing half-written reaches the editor
        } else {
            QVERIFY2(prompter_.warnings.isEmpty(), qPrintable(prompter_.warnings.join(u'\n')));
            QCOMPARE(QImage(target).convertToFormat(QImage::Format_RGB32), frame);
            QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), frame);
        }
    }

    // A FIFO stored as the last picture: opening it would wait for a writer for ever.
    void aFifoAsTheLastPictureDoesNotHoldTheStart() {
        QTemporaryDir root;
        for (int start = 0; start < 2; ++start) { // the second start stores the options record
            MainWindow window(pathsFor(root.path()), &dialogs_, &prompter_);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.close();
        }
        const QString fifo = root.filePath(QStringLiteral("last.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        {
            Table table(optionsTableSchema());
            table.setFileName(root.filePath(QStringLiteral("Options.cds")));
            table.open();
            QVERIFY(!table.isEmpty());
            table.edit();
            table.setValue(QStringLiteral("LastPicture"), fifo);
            table.post();
        }
        prompter_.warnings.clear();
        MainWindow window(pathsFor(root.path()), &dialogs_, &prompter_);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(100);
        QVERIFY(window.editTab()->Image1->picture().isNull());
        QVERIFY2(prompter_.warnings.isEmpty(), qPrintable(prompter_.warnings.join(u'\n')));
        window.close();
    }
};

QTEST_MAIN(EditorFilesTest)
#include "tst_editorfiles.moc"
