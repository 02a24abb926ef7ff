#include "app/AppPaths.h"
#include "app/IoError.h"
#include "app/Session.h"
#include "editor/EditSession.h"
#include "filetypes/FileTypes.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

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
        QVERIFY(QFileInfo::exists(temp + QStringLiteral("B@4.png")));

        edit_->UndoImage();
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

    void historyStopsAt301() {
        open(save(QStringLiteral("small.png"), picture(4, 4, Qt::red)));
        for (int i = 0; i < 305; ++i) {
            edit_->Image1.setPixel(0, 0, qRgb(i % 256, 0, 0));
            edit_->SaveUndoImage();
        }
        QCOMPARE(session_->IMAGE_ARRPOS, 301);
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
