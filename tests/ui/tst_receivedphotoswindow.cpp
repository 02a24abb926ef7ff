// The window of photos received over the LAN, with real pictures, real files and the dialogs answered
// by the test.
#include "Fakes.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "filetypes/DialogFilters.h"
#include "sharing/FittedPicture.h"
#include "sharing/LanNames.h"
#include "sharing/ReceivedPhotosWindow.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace lumetra;

namespace {

// A picture like a small photo: a sky, a ground and a sun, in colours that tell pictures apart.
QImage photo(QColor sky, QSize size = QSize(640, 427)) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky.lighter(150));
    gradient.setColorAt(1, sky);
    painter.fillRect(image.rect(), gradient);
    // All positions are fractions of the size, in whole numbers: for 640 by 427 the ground starts
    // at row 284, and the sun has its centre at 480, 106 and a radius of 53.
    painter.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3), QColor(60, 120, 40));
    painter.setBrush(QColor(250, 220, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(size.width() * 3 / 4, size.height() / 4), size.height() / 8,
                        size.height() / 8);
    return image;
}

// The mean difference of two pictures of one size, per channel.
double difference(const QImage& a, const QImage& b) {
    // A picture read back from a file may come in another pixel format, so both are brought to one
    // format before their pixels are compared.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) {
        // The largest mean that can occur, so a wrong size, or a file that could not be read,
        // fails every tolerance used here.
        return 255;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Three channels for each pixel: a single pixel that is off by 3, 0 and 6 gives 9 / 3 = 3.0.
    // Both pictures need at least one pixel, or this would divide by zero.
    return sum / (3.0 * x.width() * x.height());
}

// LAN, fourteen digits, an optional hyphen with a number, then .jpg. The anchors reject anything
// before or after, so a separator from a date or time format would fail the match.
const QRegularExpression RECEIVED_NAME(QStringLiteral("^LAN\\d{14}(-\\d+)?\\.jpg$"));

} // namespace

// Each test gets its own temporary folder, session and window. The fakes stand in for the user: a
// test first sets the answers, then clicks a button, then checks what was asked, what the window
// shows and which files exist.
class ReceivedPhotosWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<ReceivedPhotosWindow> window_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    // The two pictures differ in colour and in shape, one wide and one tall, so a mixed-up row is
    // noticed and thumbnails are tried with either side as the limit.
    const QImage first_ = photo(QColor(40, 90, 200));
    const QImage second_ = photo(QColor(200, 80, 40), QSize(300, 400));

    QString path(const QString& name) const { return dir_->filePath(name); }

    // Leaves the first picture in row 0 and the second in row 1, with the window shown; many tests
    // build on this order.
    void receiveTwo() {
        window_->showReceivedPhoto(first_);
        window_->showReceivedPhoto(second_);
    }

    // Clicks (or double clicks) row as a user does: at the middle of its picture, through the window.
    void clickRow(int row, bool twice) {
        // The window must already be on screen, as it has no windowHandle() before it is first
        // shown. The event goes to the window and not to the list, so Qt itself finds the widget
        // under the point, including the item widgets that cover the list.
        QListWidgetItem* item = window_->ListBox1->item(row);
        QWidget* shown = window_->ListBox1->itemWidget(item);
        QLabel* thumb = shown->findChild<QLabel*>(QStringLiteral("Thumb"));
        QVERIFY(thumb);
        const QPoint at = thumb->mapTo(window_.get(), thumb->rect().center());
        QWindow* handle = window_->windowHandle();
        if (twice) {
            QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(handle, Qt::LeftButton, {}, at);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        // Day/month/year with a four-digit year: the names are digits only.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths paths;
        paths.rootPath = dir_->path();
        session_ = std::make_unique<Session>(paths);
        // The trailing slash is needed: the folder and a file name are joined by plain
        // concatenation, as the expected initialPath values in the tests show.
        session_->SAVETOTRAN_FOLDER = dir_->filePath(QStringLiteral("Pictures")) + u'/';
        QDir().mkpath(session_->SAVETOTRAN_FOLDER);
        // Assigning fresh fakes drops the answers, requests and warnings of the previous test,
        // while the objects that every window is given stay in the same place.
        dialogs_ = FakeFileDialogs();
        prompter_ = FakePrompter();
        window_ = std::make_unique<ReceivedPhotosWindow>(*session_, dialogs_, prompter_);
    }

    void cleanup() {
        // The reverse of init(): the window was handed the session and the session points into the
        // folder, so each goes before what it depends on.
        window_.reset();
        session_.reset();
        dir_.reset();
    }

    void controls() {
        QCOMPARE(window_->objectName(), QStringLiteral("TTetherWin1"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Photos Sent from another Computer or Device"));
        const QList<std::pair<const char*, QString>> buttons = {{"HelpBtn", "Help"},
                                                                {"SelctBtn", "Select"},
                                                                {"SaveBtn", "Save"},
                                                                {"SaveAllBtn", "Save All"},
                                                                {"AddThmbBtn", "ThumbNail"}};
        for (const auto& [name, text] : buttons) {
            auto* button = window_->findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            QCOMPARE(button->text(), text);
        }
        QCOMPARE(window_->SelctBtn->toolTip(), QStringLiteral("Select Photo here to Edit"));
        QVERIFY(window_->findChild<QListWidget*>(QStringLiteral("ListBox1")));
        QVERIFY(window_->findChild<FittedPicture*>(QStringLiteral("Image1")));
        // Index 0 is the first pane of the splitter, so the large picture comes before the list.
        QVERIFY(window_->findChild<QSplitter*>()->indexOf(window_->Image1) == 0);
        QVERIFY(window_->findChild<QStatusBar*>()->findChild<QLabel*>(QStringLiteral("Label1")));
        QCOMPARE(
            window_->WKFILTER,
            QStringLiteral("Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | "
                           "*.gif;|Tif | *.tif;|Wmf | *.wmf;|All Files | "
                           "*.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf"));

        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Checked only once the window is on screen: in a hidden window every child reports that
        // it is not visible, and the check would prove nothing.
        QVERIFY(!window_->AddThmbBtn->isVisible());
        QVERIFY(!window_->SaveBtn->isEnabled()); // nothing to save yet
        const FileDialogRequest& dialog = window_->SaveDialog1;
        QCOMPARE(dialog.title, QStringLiteral("Save Photo in ThumbNail to Folder"));
        // One filter for each of the nine pairs in WKFILTER. The index counts from 0, so Bitmap is
        // 0, Icon is 1 and the preset Jpg is 2.
        QCOMPARE(dialog.nameFilters.size(), 9);
        QCOMPARE(dialog.nameFilters.at(dialog.filterIndex), toQtNameFilters(window_->WKFILTER).at(2)); // Jpg
        QVERIFY(dialog.nameFilters.at(dialog.filterIndex).startsWith(QLatin1String("Jpg")));
        QCOMPARE(dialog.initialPath, session_->SAVETOTRAN_FOLDER + QStringLiteral("any name"));
        QCOMPARE(dialog.defaultSuffix, QStringLiteral("jpg"));
    }

    void receivesPhotos() {
        QSignalSpy added(window_.get(), &ReceivedPhotosWindow::thumbnailAdded);
        // Only the increase is checked, two for two photos, so the counter's starting value does
        // not matter.
        const int shownBefore = session_->TOTLTHMBDSP;
        QVERIFY(!window_->isVisible());
        receiveTwo();
        QVERIFY(window_->isVisible()); // the first photo shows the window
        QCOMPARE(window_->receivedCount(), 2);
        QCOMPARE(session_->TOTLTHMBDSP, shownBefore + 2);
        QVERIFY(window_->SaveBtn->isEnabled());
        // The photo that came last is the one shown large.
        QCOMPARE(window_->Image1->picture(), second_);

        QCOMPARE(added.size(), 2);
        const QList<QImage> pictures = {first_, second_};
        for (int row = 0; row < 2; ++row) {
            const QString name = window_->receivedName(row);
            QVERIFY2(RECEIVED_NAME.match(name).hasMatch(), qPrintable(name));
            // The list must hand back the full picture, pixel for pixel, and not the reduced
            // thumbnail.
            QCOMPARE(window_->receivedPicture(row), pictures[row]);
            QCOMPARE(added[row][0].value<QImage>(), pictures[row]);
            QCOMPARE(added[row][1].toString(), name);
            // The item: 102 high, the picture within 85 by 85, the name on one line below it.
            QListWidgetItem* item = window_->ListBox1->item(row);
            QCOMPARE(item->sizeHint().height(), 102);
            QWidget* shown = window_->ListBox1->itemWidget(item);
            auto* thumb = shown->findChild<QLabel*>(QStringLiteral("Thumb"));
            auto* caption = shown->findChild<QLabel*>(QStringLiteral("Caption"));
            // The label keeps its square size while the pixmap inside keeps its proportions: 640
            // by 427 becomes 85 wide and about 57 high, 300 by 400 about 64 wide and 85 high. One
            // side must therefore reach 85 and neither may exceed it.
            QCOMPARE(thumb->size(), QSize(85, 85));
            const QSize thumbSize = thumb->pixmap().size();
            QVERIFY(thumbSize.width() <= 85 && thumbSize.height() <= 85);
            QVERIFY(thumbSize.width() == 85 || thumbSize.height() == 85);
            QCOMPARE(caption->size(), QSize(180, 25));
            QCOMPARE(caption->text(), name);
            QVERIFY(!caption->wordWrap());
            QVERIFY(caption->y() >= thumb->y() + thumb->height());
        }
        // Two photos in one second must not share a name.
        QVERIFY(window_->receivedName(0) != window_->receivedName(1));
        // Two columns side by side.
        QVERIFY(window_->ListBox1->visualItemRect(window_->ListBox1->item(1)).left() >
                window_->ListBox1->visualItemRect(window_->ListBox1->item(0)).right());
    }

    // A received name is plain text: markup in it is shown as written.
    void namesShownAsText() {
        // Called directly because showReceivedPhoto() takes only a picture and gives no way to
        // choose the name.
        window_->AddReceivedThumb(first_, QStringLiteral("<b>bold</b>.jpg"));
        auto* caption = window_->ListBox1->itemWidget(window_->ListBox1->item(0))
                            ->findChild<QLabel*>(QStringLiteral("Caption"));
        QCOMPARE(caption->textFormat(), Qt::PlainText);
    }

    void clickShowsAndDoubleClickSelects() {
        receiveTwo();
        // clickRow() needs the native window, so the test waits until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QSignalSpy edit(window_.get(), &ReceivedPhotosWindow::editRequested);
        clickRow(0, false);
        QCOMPARE(window_->ListBox1->currentRow(), 0);
        QCOMPARE(window_->Image1->picture(), first_);
        clickRow(1, false);
        QCOMPARE(window_->Image1->picture(), second_);
        // The item widgets cover the list's marks: the chosen one shows it itself.
        const QColor highlight = window_->ListBox1->palette().color(QPalette::Highlight);
        const auto background = [this](int row) {
            return window_->ListBox1->itemWidget(window_->ListBox1->item(row))
                ->palette()
                .color(QPalette::Window);
        };
        QCOMPARE(background(1), highlight);
        // The palette only says which colour is meant. Drawing the widget and reading a pixel near
        // its corner, away from thumbnail and caption, proves that the background is really
        // painted.
        const QImage drawn = window_->ListBox1->itemWidget(window_->ListBox1->item(1))->grab().toImage();
        QCOMPARE(drawn.pixelColor(2, 2), highlight);
        QVERIFY(background(0) != highlight);
        // The two single clicks so far only changed the picture shown; opening in the editor takes
        // a double click, and that must send one request, not one for each press.
        QCOMPARE(edit.size(), 0);
        clickRow(0, true);
        QCOMPARE(edit.size(), 1);
        QCOMPARE(edit[0][0].value<QImage>(), first_);
        const QString name = edit[0][1].toString();
        QVERIFY2(RECEIVED_NAME.match(name).hasMatch(), qPrintable(name));
        // The editor gets a newly made name in the same pattern, different from the names of both
        // photos in the list.
        QVERIFY(name != window_->receivedName(0) && name != window_->receivedName(1));
    }

    void selectOpensInEditor() {
        QSignalSpy edit(window_.get(), &ReceivedPhotosWindow::editRequested);
        // With an empty list there is no current row, and the button must then do nothing.
        window_->SelctBtn->click();
        QCOMPARE(edit.size(), 0); // nothing received: nothing to open
        receiveTwo();
        window_->ListBox1->setCurrentRow(0);
        window_->SelctBtn->click();
        QCOMPARE(edit.size(), 1);
        QCOMPARE(edit[0][0].value<QImage>(), first_);
        QVERIFY(RECEIVED_NAME.match(edit[0][1].toString()).hasMatch());
    }

    // PNG and BMP keep every pixel, so no difference is allowed. JPEG loses some detail, so a mean
    // of up to 3 levels out of 255 per channel is accepted.
    void savesTheSelectedPhoto_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("png") << "kept.png" << QByteArray("png") << 0.0;
        QTest::newRow("jpg") << "kept.jpg" << QByteArray("jpeg") << 3.0;
        QTest::newRow("bmp") << "kept.bmp" << QByteArray("bmp") << 0.0;
    }
    void savesTheSelectedPhoto() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(double, tolerance);
        receiveTwo();
        window_->ListBox1->setCurrentRow(0);
        const QString target = path(name);
        // The outer list holds one answer for each dialog that opens, the inner one the path
        // picked in it; an empty inner list stands for a cancelled dialog.
        dialogs_.answers = {{target}};
        window_->SaveBtn->click();
        QCOMPARE(dialogs_.requests.size(), 1);
        const FileDialogRequest& asked = dialogs_.requests.first();
        QCOMPARE(asked.title, QStringLiteral("Save Photo in ThumbNail to a Folder"));
        QCOMPARE(asked.initialPath, session_->SAVETOTRAN_FOLDER + window_->receivedName(0));
        QCOMPARE(asked.defaultSuffix, QStringLiteral("jpg"));
        QImageReader reader(target);
        // The format is recognised from the file's contents, so PNG data stored under the name
        // kept.jpg would be caught. It is asked before read(), while the picture is still ahead of
        // the reader.
        QCOMPARE(reader.format(), format);
        const QImage saved = reader.read();
        QVERIFY2(!saved.isNull(), qPrintable(reader.errorString()));
        QVERIFY(difference(saved, first_) <= tolerance);
        // The message carries the file name alone, without its folder.
        QCOMPARE(window_->Label1->text(), name + QStringLiteral(" Successfully Saved."));
        QVERIFY(prompter_.warnings.isEmpty());
    }

    void saveFailureIsReported() {
        receiveTwo();
        window_->ListBox1->setCurrentRow(1);
        // The folder "missing" is never created, so the file cannot be written. The failure must
        // lead to one warning that names the file, and no success message may appear in the label.
        const QString target = path(QStringLiteral("missing/x.png"));
        dialogs_.answers = {{target}};
        window_->SaveBtn->click();
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY2(prompter_.warnings.first().contains(QLatin1String("x.png")),
                 qPrintable(prompter_.warnings.first()));
        QVERIFY(!QFile::exists(target));
        QVERIFY(window_->Label1->text().isEmpty());
    }

    void cancelledSaveWritesNothing() {
        receiveTwo();
        window_->ListBox1->setCurrentRow(0);
        // Hidden entries are listed too, so a temporary file left behind by a cancelled save would
        // show up in the comparison.
        const QStringList before =
            QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Two cancelled dialogs, the first for Save and the second for Save All.
        dialogs_.answers = {{}, {}};
        window_->SaveBtn->click();
        window_->SaveAllBtn->click();
        QCOMPARE(dialogs_.requests.size(), 2);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 before);
        QVERIFY(QDir(session_->SAVETOTRAN_FOLDER).isEmpty());
        QVERIFY(window_->Label1->text().isEmpty());
    }

    void savesAllIntoTheChosenFolder() {
        receiveTwo();
        const QString folder = path(QStringLiteral("album"));
        QDir().mkpath(folder);
        // Only the folder of the chosen path counts. The photos are stored under their own
        // received names, and the exact listing below shows that no whatever.jpg is made.
        dialogs_.answers = {{folder + QStringLiteral("/whatever.jpg")}};
        window_->SaveAllBtn->click();
        QCOMPARE(dialogs_.requests.first().title,
                 QStringLiteral("Save All Photos in ThumbNails to Selected Folder"));
        const QList<QImage> pictures = {first_, second_};
        QStringList expected;
        for (int row = 0; row < 2; ++row) {
            const QString name = window_->receivedName(row);
            expected.append(name);
            QImageReader reader(folder + u'/' + name);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QVERIFY(difference(reader.read(), pictures[row]) < 3.0);
        }
        // QDir lists entries by name, so the expected names have to be sorted before the two lists
        // can be equal.
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), expected); // no temporary file left
        // The folder was empty, so there was nothing to replace and nothing to ask.
        QVERIFY(prompter_.questions.isEmpty());
    }

    // A photo's name already in the folder is replaced only when the user says so.
    void saveAllAsksBeforeReplacing_data() {
        // The number is the position of the chosen button. 0 overwrites the old file and saves
        // both photos, 1 leaves the old file but still saves the other photo, and 2 stops
        // everything, so even the photo without a clash is not written.
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("oldKept");
        QTest::addColumn<bool>("otherSaved");
        QTest::newRow("replace") << 0 << false << true;
        QTest::newRow("keep them") << 1 << true << true;
        QTest::newRow("cancel") << 2 << true << false;
    }
    void saveAllAsksBeforeReplacing() {
        QFETCH(int, choice);
        QFETCH(bool, oldKept);
        QFETCH(bool, otherSaved);
        receiveTwo();
        const QString folder = path(QStringLiteral("album")) + u'/';
        QDir().mkpath(folder);
        // Only the first photo's name is taken, so the question must mention that one and leave
        // out the second.
        const QString taken = folder + window_->receivedName(0);
        {
            // The block closes the file at its end, so the old bytes are on disk before Save All
            // looks at the folder.
            QFile old(taken);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old bytes");
        }
        prompter_.choose = [choice](const QString&, const QStringList&) { return choice; };
        dialogs_.answers = {{folder + QStringLiteral("any name")}};
        window_->SaveAllBtn->click();
        // One question covers the whole save; it is not repeated for each photo.
        QCOMPARE(prompter_.questions.size(), 1);
        QVERIFY(prompter_.questions.first().contains(window_->receivedName(0)));
        QVERIFY(!prompter_.questions.first().contains(window_->receivedName(1)));
        QFile old(taken);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll() == "old bytes", oldKept);
        QCOMPARE(QFile::exists(folder + window_->receivedName(1)), otherSaved);
        if (!oldKept) {
            // Different bytes alone would not be enough: the file must now hold the first photo,
            // within the JPEG tolerance.
            QVERIFY(difference(QImage(taken), first_) < 3.0);
        }
    }

    void helpAsksForTheLanTopic() {
        QSignalSpy help(window_.get(), &ReceivedPhotosWindow::helpRequested);
        // The flag has to be clear beforehand, so that finding it set afterwards can be put down
        // to the Help button.
        QVERIFY(!session_->FRMTETH_FLG);
        window_->HelpBtn->click();
        QCOMPARE(help.size(), 1);
        QVERIFY(session_->FRMTETH_FLG);
    }

    // Not a check: with LUMETRA_SHOTS set, a picture of the window with two photos for a person to look at.
    void screenshot() {
        const QByteArray out = qgetenv("LUMETRA_SHOTS");
        if (out.isEmpty()) {
            QSKIP("LUMETRA_SHOTS not set");
        }
        receiveTwo();
        // Selecting a row gives the picture a highlighted item and shows the first photo large,
        // not the one received last.
        window_->ListBox1->setCurrentRow(0);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QVERIFY(window_->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/TTetherWin1.png")));
    }
};

QTEST_MAIN(ReceivedPhotosWindowTest)
#include "tst_receivedphotoswindow.moc"
