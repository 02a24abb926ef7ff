#include "app/AppPaths.h"
#include "app/IoError.h"
#include "app/Session.h"
#include "editor/EditSession.h"
#include "editor/PictureFile.h"
#include "filetypes/FileTypes.h"

#include "FullDisk.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lumetra;

namespace {

QImage picture(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void drawFigure(QImage& image, int n) {
    QPainter painter(&image);
    painter.fillRect(QRect(5 + 10 * n, 5, 6, 6), Qt::black);
}

// Grain that a lossy format cannot keep exactly.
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

// The check sum of PNG chunks.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

bool same(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

class EditSessionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<EditSession> edit_;

    QString save(const QString& name, const QImage& image) {
        const QString path = dir_.filePath(name);
        image.save(path);
        return path;
    }

    void open(const QString& path) {
        session_->HLDPATH = session_->CURRENT_PATH;
        session_->CURRENT_PATH = path;
        edit_->loadFile(path);
        edit_->LoadPicture();
    }

private Q_SLOTS:
    void init() {
        AppPaths paths;
        paths.rootPath = dir_.path();
        paths.createDataFolders();
        QDir(paths.dataPath(QStringLiteral("Temp"))).removeRecursively();
        QDir().mkdir(paths.dataPath(QStringLiteral("Temp")));
        session_ = std::make_unique<Session>(paths);
        edit_ = std::make_unique<EditSession>(*session_);
    }

    void snapshotNames_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("name");
        QTest::newRow("upper extension") << "Beach.JPG" << 3 << "Beach@3.JPG";
        QTest::newRow("two dots") << "a.b.png" << 12 << "a.b@12.png";
        QTest::newRow("no dot") << "README" << 1 << "README@1";
    }

    void snapshotNames() {
        QFETCH(QString, file);
        QFETCH(int, n);
        QFETCH(QString, name);
        QCOMPARE(EditSession::snapshotName(file, n), name);
    }

    // A with two figures, then B, then four Undos.
    void undoWalksBackAcrossPictures() {
        const QString a = save(QStringLiteral("A.png"), picture(60, 40, Qt::yellow));
        const QString b = save(QStringLiteral("B.png"), picture(50, 30, Qt::cyan));
        open(a);
        const QImage loadedA = edit_->Image1;
        drawFigure(edit_->Image1, 1);
        edit_->SaveUndoImage();
        const QImage oneFigure = edit_->Image1;
        drawFigure(edit_->Image1, 2);
        edit_->SaveUndoImage();
        const QImage twoFigures = edit_->Image1;
        open(b);
        QCOMPARE(session_->IMAGE_ARRPOS, 4);
        const QString temp = session_->PICTFOLDER;
        edit_->waitForSnapshotFiles();
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("B@4.png")));

        edit_->UndoImage();
        edit_->waitForSnapshotFiles();
        QVERIFY(!QFileInfo::exists(temp + QStringLiteral("B@4.png")));
        QVERIFY(same(edit_->Image1, twoFigures));
        edit_->UndoImage();
        QVERIFY(same(edit_->Image1, oneFigure));
        edit_->UndoImage();
        QVERIFY(same(edit_->Image1, loadedA));
        QCOMPARE(session_->IMAGE_ARRPOS, 1);
        edit_->UndoImage();
        QVERIFY(same(edit_->Image1, loadedA)); // the first snapshot stays
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("A@1.png")));
        QVERIFY(same(edit_->Image6, edit_->Image1));
        QCOMPARE(session_->CURRENT_PATH, b); // undo does not change the current file
    }

    // Undo gives back exactly the recorded pixels, whether the snapshot is still in memory or has to
    // come back from its file (a budget of 0 keeps none in memory once written).
    void undoIsExact_data() {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("alpha"); // of the edited picture
        QTest::addColumn<QByteArray>("fileFormat");
        QTest::newRow("from memory") << SnapshotStore::kDefaultBudgetBytes << 255 << QByteArray("bmp");
        QTest::newRow("from the files") << qint64(0) << 255 << QByteArray("bmp");
        QTest::newRow("from the files, translucent") << qint64(0) << 128 << QByteArray("png");
    }

    void undoIsExact() {
        QFETCH(qint64, budget);
        QFETCH(int, alpha);
        QFETCH(QByteArray, fileFormat);
        edit_ = std::make_unique<EditSession>(*session_, budget);
        const QString path = dir_.filePath(QStringLiteral("grain.jpg"));
        QVERIFY(noise(120, 80, 1).save(path, "JPEG", 90));
        open(path);
        const QImage loaded = edit_->Image1;
        QImage edited = noise(120, 80, 2).convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < 40; ++x) {
            const QRgb pixel = edited.pixel(x, 5);
            edited.setPixel(x, 5, qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), alpha));
        }
        edited.convertTo(QImage::Format_ARGB32_Premultiplied); // as a filter leaves it
        edit_->Image1 = edited;
        edit_->SaveUndoImage();
        edit_->Image1 = noise(120, 80, 3);
        edit_->SaveUndoImage();
        edit_->waitForSnapshotFiles();
        if (budget == 0) {
            QCOMPARE(edit_->snapshots().heldCount(), 0);
        }
        // Named like the picture, written losslessly.
        const QString second = session_->PICTFOLDER + QStringLiteral("grain@2.jpg");
        QFile file(second);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QBuffer content; // no file name: the format comes from the bytes alone
        content.setData(file.readAll());
        content.open(QIODevice::ReadOnly);
        QCOMPARE(QImageReader::imageFormat(&content), fileFormat);

        edit_->UndoImage();
        QCOMPARE(edit_->Image1, edited); // format and every pixel
        QCOMPARE(edit_->Image6, edited);
        edit_->UndoImage();
        QCOMPARE(edit_->Image1, loaded);
        edit_->waitForSnapshotFiles();
        QVERIFY(!QFileInfo::exists(second));
    }

    // Pictures stay in memory within the budget; the newest are kept, the oldest read back from files.
    void memoryStaysWithinTheBudget() {
        const QImage one = noise(100, 100, 4);
        const qint64 budget = 3 * one.sizeInBytes();
        edit_ = std::make_unique<EditSession>(*session_, budget);
        open(save(QStringLiteral("b.png"), one));
        QList<QImage> recorded{edit_->Image1};
        for (int i = 0; i < 6; ++i) {
            edit_->Image1 = noise(100, 100, 10 + i);
            recorded.append(edit_->Image1);
            edit_->SaveUndoImage();
        }
        edit_->waitForSnapshotFiles();
        QVERIFY(edit_->snapshots().heldBytes() <= budget);
        QCOMPARE(edit_->snapshots().heldCount(), 3);
        for (int i = recorded.size() - 2; i >= 0; --i) {
            edit_->UndoImage();
            QCOMPARE(edit_->Image1, recorded[i]);
        }
    }

    // A snapshot file that cannot be written is reported with the system's reason; the snapshot
    // still undoes exactly from memory.
    void snapshotOnAFullDiskIsReported() {
        test::FullDisk disk(1024);
        if (!disk.isMounted()) {
            QSKIP("needs root to mount a small tmpfs");
        }
        const QString open1 = save(QStringLiteral("full.png"), noise(200, 150, 5));
        session_->PICTFOLDER = disk.path() + u'/';
        QSignalSpy failures(&edit_->snapshots(), &SnapshotStore::writeFailed);
        open(open1);
        const QImage loaded = edit_->Image1;
        edit_->waitForSnapshotFiles();
        QVERIFY(disk.leaveFree(0));
        edit_->Image1 = noise(200, 150, 6);
        edit_->SaveUndoImage();
        edit_->waitForSnapshotFiles();
        QCOMPARE(failures.size(), 1);
        const QString message = failures.first().first().toString();
        QVERIFY2(message.contains(QStringLiteral("No space left on device")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("full@2.png")), qPrintable(message));
        QCOMPARE(session_->IMAGE_ARRPOS, 2);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".filler"), QStringLiteral("full@1.png")}));
        edit_->UndoImage();
        QCOMPARE(edit_->Image1, loaded);
    }

    // Paths from stored data are read only when they name a regular file, and a picture that declares
    // more pixels than any decoder should allocate is refused; each error says why.
    void readingRefusesWhatIsNotAPicture_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "not a regular file";
        QTest::newRow("folder") << "folder"
                                << "Is a directory";
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
        QTest::newRow("huge PNG") << "huge"
                                  << "declares 60000 x 60000 pixels";
        QTest::newRow("unreadable") << "mode000"
                                    << "Permission denied";
    }

    void readingRefusesWhatIsNotAPicture() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = dir_.filePath(kind + QStringLiteral(".png"));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("huge")) {
            // A PNG header that declares 60000 x 60000: a few dozen bytes.
            QByteArray header;
            QBuffer buffer(&header);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG"));
            const auto put32 = [&](int at, quint32 value) {
                for (int i = 0; i < 4; ++i) {
                    header[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
                }
            };
            put32(16, 60000);
            put32(20, 60000);
            put32(29, crc32(header.mid(12, 17))); // the header chunk's check sum: type and data
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(header);
        } else if (kind == QLatin1String("mode000")) {
            if (::geteuid() == 0) {
                QSKIP("root reads every file");
            }
            save(kind + QStringLiteral(".png"), picture(4, 4, Qt::red));
            QVERIFY(QFile::setPermissions(path, {}));
        }
        try {
            readPictureFile(path);
            QFAIL("no error");
        } catch (const IoError& error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
    }

    // The content decides the format: a PNG named .jpg opens.
    void readingFollowsTheContent() {
        const QString path = dir_.filePath(QStringLiteral("really-a-png.jpg"));
        const QImage original = noise(30, 20, 7);
        QVERIFY(original.save(path, "PNG"));
        QCOMPARE(readPictureFile(path), original);
    }

    void historyStopsAt301() {
        open(save(QStringLiteral("small.png"), picture(4, 4, Qt::red)));
        for (int i = 0; i < 305; ++i) {
            edit_->Image1.setPixel(0, 0, qRgb(i % 256, 0, 0));
            edit_->SaveUndoImage();
        }
        QCOMPARE(session_->IMAGE_ARRPOS, 301);
        edit_->waitForSnapshotFiles();
        QCOMPARE(QDir(session_->PICTFOLDER).entryList(QDir::Files).size(), 301);
        edit_->UndoImage();
        QCOMPARE(session_->IMAGE_ARRPOS, 300);
        QCOMPARE(qRed(edit_->Image1.pixel(0, 0)), 298 % 256); // snapshot 300 was taken in round 298
        edit_->ClearUndoImages();
        QVERIFY(QDir(session_->PICTFOLDER).isEmpty());
    }

    void aspectRounding_data() {
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("heightForWidth");
        QTest::newRow("600 high") << QSize(1200, 800) << 600 << 900 << -1;
        QTest::newRow("601 wide") << QSize(1200, 800) << -1 << 601 << 401;
        QTest::newRow("half to even, down") << QSize(3, 2) << 3 << 4 << -1; // 4.5
        QTest::newRow("half to even, up") << QSize(3, 2) << 1 << 2 << -1;   // 1.5
    }

    void aspectRounding() {
        QFETCH(QSize, pictureSize);
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(int, heightForWidth);
        edit_->Image1 = picture(pictureSize.width(), pictureSize.height(), Qt::gray);
        if (height >= 0) {
            QCOMPARE(edit_->aspectWidthFor(height), width);
        } else {
            QCOMPARE(edit_->aspectHeightFor(width), heightForWidth);
        }
    }

    void geometryEdits() {
        QImage loaded = picture(40, 20, Qt::white);
        drawFigure(loaded, 0);
        edit_->Image1 = loaded;
        edit_->Image2 = loaded;
        edit_->rotateLoaded(90);
        QCOMPARE(edit_->Image1.size(), QSize(20, 40));
        edit_->rotateLoaded(45); // from the loaded picture, not 135
        QVERIFY(same(edit_->Image1, loaded.transformed(QTransform().rotate(45), Qt::SmoothTransformation)));

        edit_->Image1 = loaded;
        edit_->flip(false);
        QVERIFY(!same(edit_->Image1, loaded));
        edit_->flip(false);
        QVERIFY(same(edit_->Image1, loaded));
        QVERIFY(!session_->NEEDSAVE_FLG);

        QVERIFY(edit_->ApplyResize(QStringLiteral(" 10px"), QStringLiteral("+30")));
        QCOMPARE(edit_->Image1.size(), QSize(30, 10));
        QVERIFY(session_->NEEDSAVE_FLG);
        QVERIFY(same(edit_->Image6, loaded));
        QVERIFY(!edit_->ApplyResize(QStringLiteral("abc"), QStringLiteral("30")));
        QCOMPARE(edit_->Image1.size(), QSize(30, 10));
    }

    void saveDialogSettings_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("JPEG") << "/p/a.JPEG" << 4 << "JPEG";
        QTest::newRow("png") << "/p/a.png" << 5 << "PNG";
        QTest::newRow("Bmp") << "/p/a.Bmp" << 1 << "BMP";
        QTest::newRow("other keeps") << "/p/a.psd" << 7 << "PSD";
    }

    void saveDialogSettings() {
        QFETCH(QString, path);
        QFETCH(int, index);
        QFETCH(QString, suffix);
        QCOMPARE(EditSession::saveFilterIndexFor(path, 7), index);
        QCOMPARE(GetUpperExt(path), suffix);
    }

    // Leaving an edited picture asks once; agreeing writes it in its own format.
    void saveQuestionOnce() {
        const QString a = save(QStringLiteral("ask.jpg"), picture(30, 20, Qt::blue));
        open(a);
        drawFigure(edit_->Image1, 0);
        session_->NEEDSAVE_FLG = true;
        QStringList asked;
        const auto agree = [&](const QString& question) {
            asked.append(question);
            return true;
        };
        edit_->ChkSaveEdits(agree);
        edit_->ChkSaveEdits(agree);
        QCOMPARE(asked, QStringList{QStringLiteral("Do you want to Save Changes to the File - ask.jpg ?")});
        QVERIFY(!session_->NEEDSAVE_FLG);
        const QImage written(a);
        QCOMPARE(written.size(), QSize(30, 20));
        QVERIFY(qGray(written.pixel(7, 7)) < 60); // the figure is in the file

        QVERIFY_THROWS_EXCEPTION(IoError, edit_->loadFile(dir_.filePath(QStringLiteral("missing.png"))));
    }
};

} // namespace

QTEST_GUILESS_MAIN(EditSessionTest)
#include "tst_editsession.moc"
