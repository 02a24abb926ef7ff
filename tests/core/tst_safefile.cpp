#include "app/IoError.h"
#include "files/SafeFile.h"

#include "FullDisk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lumetra;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Noise compresses badly, so the encoded picture is about as large as its pixels.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
        }
    }
    return image;
}

class SafeFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacesWholeAndKeepsMode() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.bin"));
        writeFileSafely(path, "first");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        writeFileSafely(path, "second version");
        QCOMPARE(readAll(path), QByteArray("second version"));
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, 0640u);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("a.bin")});
    }

    void followsSymbolicLinks() {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.txt"));
        const QString link = dir.filePath(QStringLiteral("link.txt"));
        writeFileSafely(real, "old");
        QVERIFY(QFile::link(real, link));
        writeFileSafely(link, "new");
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(real), QByteArray("new"));
    }

    void missingFolderNamesTheReason() {
        QTemporaryDir dir;
        try {
            writeFileSafely(dir.filePath(QStringLiteral("no/such/folder/x.txt")), "x");
            QFAIL("no error");
        } catch (const IoError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("No such file or directory")),
                     qPrintable(error.message()));
        }
    }

    void uncommittedWriteLeavesNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keep.txt"));
        writeFileSafely(path, "original");
        {
            SafeFile file(path);
            file.write("half of it");
        }
        QCOMPARE(readAll(path), QByteArray("original"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("keep.txt")});
    }

    // On a disk with little room, a picture either replaces the original whole or the original stays
    // byte for byte, the error names the reason and no temporary file is left.
    void fullDisk_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("freeKiB");
        for (const char* format : {"png", "bmp", "tiff", "jpg"}) {
            for (int free : {0, 8, 64, 256}) {
                QTest::addRow("%s, %d KiB free", format, free) << QByteArray(format) << free;
            }
        }
    }

    void fullDisk() {
        QFETCH(QByteArray, format);
        QFETCH(int, freeKiB);
        test::FullDisk disk(2048);
        if (!disk.isMounted()) {
            QSKIP("mounting a tmpfs needs root");
        }
        const QString path = disk.filePath(QStringLiteral("photo.") + QString::fromLatin1(format));
        saveImageSafely(noise(64, 48), path);
        const QByteArray original = readAll(path);
        QVERIFY(!original.isEmpty());

        QVERIFY(disk.leaveFree(qint64(freeKiB) * 1024));
        const QImage bigger = noise(300, 200); // some 180 KiB as pixels, more than most of the sizes
        bool written = false;
        try {
            saveImageSafely(bigger, path);
            written = true;
            const QImage back(path);
            QCOMPARE(back.size(), bigger.size()); // it fitted: all of it is there
        } catch (const IoError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("No space left on device")),
                     qPrintable(error.message()));
            QCOMPARE(readAll(path), original);
        }
        if (freeKiB < 64) {
            QVERIFY(!written); // the small sizes must really have run out
        }
        const QStringList names = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(names, (QStringList{QStringLiteral(".filler"), QFileInfo(path).fileName()}));
    }

    void copyOnFullDiskKeepsTarget() {
        test::FullDisk disk(1024);
        if (!disk.isMounted()) {
            QSKIP("mounting a tmpfs needs root");
        }
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("big.bin"));
        writeFileSafely(source, QByteArray(600 * 1024, 'b'));
        const QString target = disk.filePath(QStringLiteral("copy.bin"));
        writeFileSafely(target, "old copy");
        QVERIFY(disk.leaveFree(100 * 1024));
        QVERIFY_THROWS_EXCEPTION(IoError, copyFileSafely(source, target));
        QCOMPARE(readAll(target), QByteArray("old copy"));
    }
};

} // namespace

QTEST_GUILESS_MAIN(SafeFileTest)
#include "tst_safefile.moc"
