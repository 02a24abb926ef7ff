// The print window built alone on real table files and pictures, printing to PDF files that are read
// back with poppler-utils: where words and pictures land, how large the pictures are, how many pages.
#include "Fakes.h"
#include "PdfReader.h"
#include "devices/PrintWindow.h"
#include "organizer/AlbumTable.h"
#include "slideshow/SlideShowTables.h"
#include "store/Table.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace lumetra;

namespace {

// Where the printer puts a page unit, as the window maps it: the printable area of the offscreen PDF
// printer (A4 at 1200 dpi, its margins), in points from the paper's edge.
struct Paper {
    QRect printable;
    int dpi = 1200;
    Paper() {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printable = printer.pageRect(QPrinter::DevicePixel).toRect();
        dpi = printer.resolution();
    }
    double xPt(double units, int pageX = 83000) const {
        return (printable.x() + std::nearbyint(units * printable.width() / pageX)) * 72.0 / dpi;
    }
    double yPt(double units, int pageY = 108000) const {
        return (printable.y() + std::nearbyint(units * printable.height() / pageY)) * 72.0 / dpi;
    }
};

struct Entry {
    QString type;
    QString link;
    QString path;
    QString description;
};

void writeAlbum(const QString& file, const QList<Entry>& entries) {
    Table table(albumTableSchema());
    table.setFileName(file);
    table.createEmpty();
    for (const Entry& e : entries) {
        table.append();
        table.setValue(QStringLiteral("RecordType"), e.type);
        table.setValue(QStringLiteral("Name"), QFileInfo(e.path).fileName());
        table.setValue(QStringLiteral("LinkName"), e.link);
        table.setValue(QStringLiteral("Path"), e.path);
        table.setValue(QStringLiteral("Description"), e.description);
        table.setValue(QStringLiteral("LastUpdated"), QStringLiteral("20251213"));
        table.post();
    }
    table.close();
}

QString writePicture(const QString& path, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, "JPG", 90);
    return path;
}

const pdf::Word* findWord(const QList<pdf::Word>& words, const QString& text, int page = 0) {
    for (const pdf::Word& w : words) {
        if (w.text == text && (page == 0 || w.page == page)) {
            return &w;
        }
    }
    return nullptr;
}

// The box of the strongly red pixels of a rendered page.
QRect redBox(const QImage& page) {
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace

class PrintWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    FakePrompter prompter_;
    FakeFileDialogs dialogs_;
    Paper paper_;
    QString currentPath_;
    QString label_ = QStringLiteral("beach.jpg");
    QStringList albums_;
    QStringList shows_;

    QString file(const QString& name) const { return dir_.filePath(name); }

    std::unique_ptr<PrintWindow> makeWindow() {
        PrintServices services;
        services.prompter = &prompter_;
        services.dialogs = &dialogs_;
        services.albumNames = [this] { return albums_; };
        services.showNames = [this] { return shows_; };
        services.currentPath = [this] { return currentPath_; };
        services.pathLabel = [this] { return label_; };
        services.albumFile = file(QStringLiteral("Favorites.cds"));
        services.showPicturesFile = file(QStringLiteral("SlideShows.cds"));
        services.showAudioFile = file(QStringLiteral("SlideShowsAUD.cds"));
        services.printerAvailable = [] { return false; };
        services.now = [] { return QDateTime(QDate(2025, 12, 13), QTime(9, 45, 12)); };
        auto window = std::make_unique<PrintWindow>(std::move(services));
        window->show();
        return window;
    }

    // Clicks OK with the dialogs answering pdf, and waits for the run to end.
    bool print(PrintWindow& window, const QString& pdfFile) {
        dialogs_.answers = {{pdfFile}};
        QSignalSpy ended(&window, &PrintWindow::printFinished);
        window.OKBtn->click();
        return ended.count() == 1 || ended.wait(60000);
    }

private Q_SLOTS:
    void init() {
        prompter_.warnings.clear();
        dialogs_.requests.clear();
        dialogs_.answers.clear();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void controlsCarryTheirTextsAndHints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("caption") << "TPrntPrmpt1" << QByteArray("windowTitle")
                                 << QVariant(QStringLiteral(
                                        "Print Pictures, Favorites, and Slide Show Selections"));
        QTest::newRow("OK") << "OKBtn" << QByteArray("text") << QVariant(QStringLiteral("OK"));
        QTest::newRow("OK hint") << "OKBtn" << QByteArray("toolTip")
                                 << QVariant(QStringLiteral("Print Photo"));
        QTest::newRow("Cancel hint") << "CancelBtn" << QByteArray("toolTip")
                                     << QVariant(QStringLiteral("Close Photo Print Window"));
        QTest::newRow("Help hint") << "HelpBtn" << QByteArray("toolTip")
                                   << QVariant(QStringLiteral("Help with Printing Photos"));
        QTest::newRow("preview hint")
            << "Image1" << QByteArray("toolTip") << QVariant(QStringLiteral("Photo Postion on Paper"));
        QTest::newRow("group") << "GroupBox1" << QByteArray("title") << QVariant(QStringLiteral(" Select "));
        QTest::newRow("group hint") << "GroupBox1" << QByteArray("toolTip")
                                    << QVariant(QStringLiteral(
                                           "Select Photo Size or Position on Paper to Move or Enlarge"));
        QTest::newRow("Size") << "RDSIZE" << QByteArray("checked") << QVariant(true);
        QTest::newRow("Place") << "RDPOS" << QByteArray("text") << QVariant(QStringLiteral("Place"));
        QTest::newRow("across") << "HScrollBar" << QByteArray("value") << QVariant(96);
        QTest::newRow("down") << "VScrollBar" << QByteArray("value") << QVariant(90);
        QTest::newRow("down max") << "VScrollBar" << QByteArray("maximum") << QVariant(100);
        QTest::newRow("panel height") << "Panel1" << QByteArray("height") << QVariant(317);
        QTest::newRow("title prompt")
            << "Label1" << QByteArray("text") << QVariant(QStringLiteral("Enter Picture Title:"));
        QTest::newRow("description prompt")
            << "Label2" << QByteArray("text") << QVariant(QStringLiteral("Enter Picture Description:"));
        QTest::newRow("album prompt")
            << "Label3" << QByteArray("text") << QVariant(QStringLiteral("Select Photo Album:"));
        QTest::newRow("album text") << "Label4" << QByteArray("text")
                                    << QVariant(
                                           QStringLiteral("Click OK to Print a List of Favorite Pictures"));
        QTest::newRow("show prompt") << "Label5" << QByteArray("text")
                                     << QVariant(QStringLiteral("Select Slide Show of List to Print:"));
        QTest::newRow("show locate") << "Label6" << QByteArray("text")
                                     << QVariant(QStringLiteral(
                                            "Double Click Field above to locate Slide Show to Print."));
        QTest::newRow("show text") << "Label8" << QByteArray("text")
                                   << QVariant(QStringLiteral(
                                          "Click OK to Print a List of Pictures and Music for Slide Shows"));
    }
    void controlsCarryTheirTextsAndHints() {
        QFETCH(QString, name);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        auto window = makeWindow();
        QObject* control = name == window->objectName() ? window.get() : window->findChild<QObject*>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->property(property.constData()), value);
    }

    void tabsSizeAndResizeRules_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("as opened") << 372;
        QTest::newRow("wider") << 600;
        QTest::newRow("narrower than its fields") << 90;
    }
    void tabsSizeAndResizeRules() {
        QFETCH(int, width);
        auto window = makeWindow();
        QCOMPARE(window->size(), QSize(372, 477));
        QCOMPARE(window->TabControl1->count(), 3);
        QCOMPARE(window->TabControl1->tabText(0), QStringLiteral("Pictures"));
        QCOMPARE(window->TabControl1->tabText(1), QStringLiteral("Favorites"));
        QCOMPARE(window->TabControl1->tabText(2), QStringLiteral("Slide Show Selections"));
        window->resize(width, 477);
        const auto rule = [](int n) { return std::max(1, n); };
        QCOMPARE(window->Panel1->width(), rule(width - 120));
        QCOMPARE(window->Image1->width(), rule(window->Panel1->width() - 20));
        QCOMPARE(window->VScrollBar->x(), window->Panel1->width() + 15);
        QCOMPARE(window->HScrollBar->width(), window->Panel1->width() + 15);
        QCOMPARE(window->Edit1->width(), rule(width - 200));
        QCOMPARE(window->Edit2->width(), rule(width - 200));
        QCOMPARE(window->CMBALBUMS->width(), rule(width - 240));
        QCOMPARE(window->CMBSLS->width(), rule(width - 240));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("Label8"))->width(), rule(width - 130));
        QCOMPARE(window->GroupBox1->x(), width - window->GroupBox1->width() - 20);
    }

    void showingFillsTheListsAndTexts() {
        albums_ = {QStringLiteral("Tom's Trip"), QStringLiteral("Garden")};
        shows_ = {QStringLiteral("Ann's Show")};
        auto window = makeWindow();
        QCOMPARE(window->CMBALBUMS->count(), 2);
        QCOMPARE(window->CMBALBUMS->itemText(0), QStringLiteral("Tom's Trip"));
        QCOMPARE(window->CMBALBUMS->currentIndex(), -1); // nothing chosen
        QCOMPARE(window->CMBSLS->count(), 1);
        QCOMPARE(window->CMBSLS->currentIndex(), -1);
        QCOMPARE(window->Edit1->text(), QStringLiteral("Picture of beach.jpg"));
        QCOMPARE(window->Edit2->text(), QStringLiteral("beach.jpg Description"));
        QCOMPARE(window->Label7->text(), window->Edit1->text());
        QCOMPARE(window->Label9->text(), window->Edit2->text());
        window->Edit1->setText(QStringLiteral("Sunset"));
        QCOMPARE(window->Label7->text(), QStringLiteral("Sunset"));
        // Shown again: the lists are filled anew, not appended to.
        albums_ = {QStringLiteral("Garden")};
        window->hide();
        window->show();
        QCOMPARE(window->CMBALBUMS->count(), 1);
        QCOMPARE(window->Edit1->text(), QStringLiteral("Picture of beach.jpg"));
    }

    void theSmallPreviewFitsThePicture() {
        currentPath_ = writePicture(file(QStringLiteral("small.jpg")), QSize(100, 60), Qt::red);
        auto window = makeWindow();
        QCOMPARE(window->Image1->size(), QSize(100, 60)); // a picture smaller than the preview
        QCOMPARE(window->Image1->pos(), QPoint((window->Panel1->width() - 100) / 2, (317 - 60) / 2));
        QTRY_VERIFY(!window->previewPicture().isNull());
        QCOMPARE(window->previewPicture().size(), QSize(100, 60));
        currentPath_.clear();
    }

    void scrollBarsSizeOrPlaceThePreview_data() {
        QTest::addColumn<bool>("place");
        QTest::addColumn<bool>("across");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<int>("expected"); // -1: from WKWIDTH / WKHEIGHT
        QTest::newRow("size across") << false << true << 50 << "width" << -1;
        QTest::newRow("size across, never below 1") << false << true << 0 << "width" << 1;
        QTest::newRow("place across") << true << true << 30 << "left" << -1;
        QTest::newRow("size down") << false << false << 60 << "height" << -1;
        QTest::newRow("size down, never below 1") << false << false << 2 << "height" << 1;
        QTest::newRow("place down") << true << false << 40 << "top" << -1;
        // Above the panel's own top: put back at 44.
        QTest::newRow("place down, too high") << true << false << 5 << "top" << 44;
    }
    void scrollBarsSizeOrPlaceThePreview() {
        QFETCH(bool, place);
        QFETCH(bool, across);
        QFETCH(int, value);
        QFETCH(QString, changes);
        QFETCH(int, expected);
        auto window = makeWindow();
        (place ? window->RDPOS : window->RDSIZE)->click();
        const QRect before = window->Image1->geometry();
        QScrollBar* bar = across ? window->HScrollBar : window->VScrollBar;
        bar->setValue(value);
        const QRect after = window->Image1->geometry();
        if (expected < 0) {
            expected = across ? window->WKWIDTH * value / 100 : window->WKHEIGHT * value / 100 - 25;
        }
        QCOMPARE(window->WKWIDTH, window->HScrollBar->width());
        QCOMPARE(window->WKHEIGHT, window->VScrollBar->height());
        const QHash<QString, int> measured{{QStringLiteral("width"), after.width()},
                                           {QStringLiteral("left"), after.left()},
                                           {QStringLiteral("height"), after.height()},
                                           {QStringLiteral("top"), after.top()}};
        QCOMPARE(measured.value(changes), expected);
        // Size keeps the top left corner; Place keeps the size.
        if (place) {
            QCOMPARE(after.size(), before.size());
        } else {
            QCOMPARE(after.topLeft(), before.topLeft());
        }
        // The description follows the picture's lower edge.
        QCOMPARE(window->Label9->y(), std::max(212, after.bottom() + 3));
    }

    void thePicturePrintsWhereThePreviewPutsIt_data() {
        QTest::addColumn<int>("across"); // sized with both bars
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("left"); // then placed with both, when not -1
        QTest::addColumn<int>("top");
        QTest::newRow("sized") << 60 << 50 << -1 << -1;
        QTest::newRow("sized, then placed") << 40 << 40 << 30 << 35;
    }
    void thePicturePrintsWhereThePreviewPutsIt() {
        QFETCH(int, across);
        QFETCH(int, down);
        QFETCH(int, left);
        QFETCH(int, top);
        currentPath_ = writePicture(file(QStringLiteral("photo.jpg")), QSize(4000, 3000), Qt::red);
        auto window = makeWindow();
        window->HScrollBar->setValue(across);
        window->VScrollBar->setValue(down);
        const QSize sized = window->Image1->size();
        if (left >= 0) {
            window->RDPOS->click();
            window->HScrollBar->setValue(left);
            window->VScrollBar->setValue(top);
            QCOMPARE(window->Image1->size(), sized);
            QCOMPARE(window->Image1->pos(),
                     QPoint(window->WKWIDTH * left / 100, window->WKHEIGHT * top / 100 - 25));
        }
        window->Edit2->setText(QStringLiteral("RTL: Photo (1)."));
        // The program's own direction does not turn printed text around.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        const QString out = file(QStringLiteral("picture.pdf"));
        QVERIFY(print(*window, out));
        QVERIFY2(prompter_.warnings.isEmpty(), qPrintable(prompter_.warnings.join(u'\n')));
        QCOMPARE(dialogs_.requests.size(), 1); // no printer: asked for a PDF file
        QCOMPARE(dialogs_.requests.first().nameFilters, QStringList{QStringLiteral("PDF Files (*.pdf)")});
        QCOMPARE(pdf::pages(out), 1);
        QCOMPARE(pdf::info(out, QStringLiteral("Title")), QStringLiteral("Picture of beach.jpg"));

        const QRect image = window->Image1->geometry();
        const double pw = window->Panel1->width();
        const double ph = window->Panel1->height();
        const int X = int(std::lround(image.left() / pw * 80000));
        const int Y = int(std::lround(image.top() / ph * 100000));
        const int W = int(std::lround(image.width() / pw * 80000));
        const int H = int(std::lround(image.height() / ph * 100000));
        const QRect printed = redBox(pdf::render(out, 1));
        const QRectF expected(QPointF(paper_.xPt(X, 80000), paper_.yPt(Y, 100000)),
                              QPointF(paper_.xPt(X + W, 80000), paper_.yPt(Y + H, 100000)));
        QVERIFY2(std::abs(printed.left() - expected.left()) <= 1.5 &&
                     std::abs(printed.top() - expected.top()) <= 1.5 &&
                     std::abs(printed.right() + 1 - expected.right()) <= 1.5 &&
                     std::abs(printed.bottom() + 1 - expected.bottom()) <= 1.5,
                 qPrintable(QStringLiteral("printed %1,%2 %3x%4, expected %5,%6 %7x%8")
                                .arg(printed.left())
                                .arg(printed.top())
                                .arg(printed.width())
                                .arg(printed.height())
                                .arg(expected.left())
                                .arg(expected.top())
                                .arg(expected.width())
                                .arg(expected.height())));
        // Decoded for its box at no more than 300 pixels per inch, not the whole 12 megapixels.
        const QList<pdf::Picture> pictures = pdf::pictures(out);
        QCOMPARE(pictures.size(), 1);
        QVERIFY2(
            pictures.first().xPpi <= 301 && pictures.first().yPpi <= 301,
            qPrintable(QStringLiteral("%1 x %2 ppi").arg(pictures.first().xPpi).arg(pictures.first().yPpi)));
        QVERIFY(pictures.first().xPpi >= 295);
        QVERIFY(pictures.first().width < 4000);

        // The description under the picture's lower left corner, read left to right.
        const QList<pdf::Word> words = pdf::words(out);
        const pdf::Word* rtl = findWord(words, QStringLiteral("RTL:"));
        QVERIFY(rtl);
        QVERIFY(findWord(words, QStringLiteral("(1).")));
        QVERIFY(!findWord(words, QStringLiteral(".RTL:")));
        QVERIFY(std::abs(rtl->x - paper_.xPt(X, 80000)) < 1.5);
        QVERIFY(std::abs(rtl->y - paper_.yPt(Y + H, 100000)) < 3);
        currentPath_.clear();
    }
};

QTEST_MAIN(PrintWindowTest)
#include "tst_printwindow.moc"
