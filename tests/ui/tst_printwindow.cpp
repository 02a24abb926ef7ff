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
    // In device pixels. Its left and top are the margins, which xPt() and yPt() add to reach the
    // paper's edge.
    QRect printable;
    int dpi = 1200;
    // The output format is set before anything is measured, because page size, margins and
    // resolution come from the printer in its present form. No real printer is involved.
    Paper() {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printable = printer.pageRect(QPrinter::DevicePixel).toRect();
        dpi = printer.resolution();
    }
    // Scales units to the printable width, rounds to a whole device pixel, adds the margin and
    // turns the sum into points, 72 to the inch. Half of pageX lands in the middle of the
    // printable area. The lists use a page of 83000 by 108000 units; the single picture passes
    // 80000 and 100000 instead.
    double xPt(double units, int pageX = 83000) const {
        return (printable.x() + std::nearbyint(units * printable.width() / pageX)) * 72.0 / dpi;
    }
    double yPt(double units, int pageY = 108000) const {
        return (printable.y() + std::nearbyint(units * printable.height() / pageY)) * 72.0 / dpi;
    }
};

// The fields of an album record that differ between the tests. writeAlbum() derives the name from
// the path and uses one fixed date.
struct Entry {
    QString type;
    QString link;
    QString path;
    QString description;
};

// Starts from an empty table each time, since the tests share one folder and one album file name;
// an earlier test's records would otherwise be printed too. The records keep the order of the
// list.
void writeAlbum(const QString& file, const QList<Entry>& entries) {
    Table table(albumTableSchema());
    table.setFileName(file);
    table.createEmpty();
    for (const Entry& e : entries) {
        table.append();
        table.setValue(QStringLiteral("RecordType"), e.type);
        // QFileInfo only takes the text apart, so the path may name a file that does not exist, as
        // some entries here do.
        table.setValue(QStringLiteral("Name"), QFileInfo(e.path).fileName());
        table.setValue(QStringLiteral("LinkName"), e.link);
        table.setValue(QStringLiteral("Path"), e.path);
        table.setValue(QStringLiteral("Description"), e.description);
        table.setValue(QStringLiteral("LastUpdated"), QStringLiteral("20251213"));
        table.post();
    }
    table.close();
}

// One flat colour lets redBox() find the printed picture on a rendered page. Returns the path, so
// the call can stand where the path is needed.
QString writePicture(const QString& path, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, "JPG", 90);
    return path;
}

// Matches whole words exactly and returns the first one; page 0 searches every page. The pointer
// goes into the caller's list, which has to stay alive and unchanged while it is used. This is why
// the tests keep the words in a variable.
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
    // Starts as a null rectangle, and uniting with the first red pixel gives just that pixel. A
    // page without red returns the null rectangle.
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Limits instead of an exact colour, because JPEG and the smoothing of edges shift the
            // values a little. Black text and white paper stay outside them.
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace

// makeWindow() hands the window a set of callbacks that read the members below, so a test sets the
// members first, then builds the window and clicks OK. What was printed is read back from the PDF
// file. The folder lasts for the whole run, so each test writes the table files it depends on.
class PrintWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    FakePrompter prompter_;
    FakeFileDialogs dialogs_;
    Paper paper_;
    // The tests that set this clear it again, because a later one expects to find no picture open.
    QString currentPath_;
    QString label_ = QStringLiteral("beach.jpg");
    // Read when the window is shown, so a test has to fill this and shows_ before makeWindow() or
    // before showing the window again.
    QStringList albums_;
    QStringList shows_;

    QString file(const QString& name) const { return dir_.filePath(name); }

    // The callbacks read the members each time they are called and not once at the start, so a
    // test can change an answer while the window exists.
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
        // Without a printer the window has to ask for a PDF file, which sends each run through the
        // fake dialog and into a file that can be read back.
        services.printerAvailable = [] { return false; };
        // A fixed time, so the printed date is known: 13/12/2025 in the British form that
        // initTestCase() sets.
        services.now = [] { return QDateTime(QDate(2025, 12, 13), QTime(9, 45, 12)); };
        auto window = std::make_unique<PrintWindow>(std::move(services));
        // Showing the window fills its lists and texts, so they are ready when the caller gets it.
        window->show();
        return window;
    }

    // Clicks OK with the dialogs answering pdf, and waits for the run to end.
    bool print(PrintWindow& window, const QString& pdfFile) {
        dialogs_.answers = {{pdfFile}};
        // Made before the click, because a run may end while click() is still at work.
        QSignalSpy ended(&window, &PrintWindow::printFinished);
        window.OKBtn->click();
        // wait() sees only signals that come after it starts. The count catches a run that has
        // already ended, which would otherwise cost the full minute and then count as a failure.
        return ended.count() == 1 || ended.wait(60000);
    }

private Q_SLOTS:
    // The printed dates follow the default locale, so it is fixed here rather than taken from the
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_GB"))); }

    void init() {
        prompter_.warnings.clear();
        dialogs_.requests.clear();
        dialogs_.answers.clear();
        // One test turns the whole application to right-to-left. Setting it back here, and not at
        // the end of that test, also covers a test that stops halfway.
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Each row names a control, one of its Qt properties and the value expected, so a single test
    // body can check texts, hints, numbers and states alike.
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
        // findChild() searches below an object and never returns the object itself, so the
        // window's own name is compared first.
        QObject* control = name == window->objectName() ? window.get() : window->findChild<QObject*>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->property(property.constData()), value);
    }

    // 372 is the width the window opens with. 90 is less than the amounts taken off for the
    // fields, so it brings every minimum into play.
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
        // Widths are what the window leaves after a fixed amount, but at least 1. At 372 the panel
        // gets 252 and the title field 172; at 90 the panel would get -30 and is held at 1.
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
        // The group keeps its own width and stays 20 from the right edge, so it moves when the
        // window is resized, while the fields grow or shrink.
        QCOMPARE(window->GroupBox1->x(), width - window->GroupBox1->width() - 20);
    }

    void showingFillsTheListsAndTexts() {
        albums_ = {QStringLiteral("Tom's Trip"), QStringLiteral("Garden")};
        shows_ = {QStringLiteral("Ann's Show")};
        auto window = makeWindow();
        QCOMPARE(window->CMBALBUMS->count(), 2);
        QCOMPARE(window->CMBALBUMS->itemText(0), QStringLiteral("Tom's Trip"));
        // Index -1 makes the user choose: OK refuses to print a list while no album or show is
        // selected.
        QCOMPARE(window->CMBALBUMS->currentIndex(), -1); // nothing chosen
        QCOMPARE(window->CMBSLS->count(), 1);
        QCOMPARE(window->CMBSLS->currentIndex(), -1);
        // Both texts are built from the label that the pathLabel callback gives.
        QCOMPARE(window->Edit1->text(), QStringLiteral("Picture of beach.jpg"));
        QCOMPARE(window->Edit2->text(), QStringLiteral("beach.jpg Description"));
        QCOMPARE(window->Label7->text(), window->Edit1->text());
        QCOMPARE(window->Label9->text(), window->Edit2->text());
        window->Edit1->setText(QStringLiteral("Sunset"));
        // The labels on the preview follow the fields as they change, without a button or a loss
        // of focus.
        QCOMPARE(window->Label7->text(), QStringLiteral("Sunset"));
        // Shown again: the lists are filled anew, not appended to.
        albums_ = {QStringLiteral("Garden")};
        window->hide();
        window->show();
        QCOMPARE(window->CMBALBUMS->count(), 1);
        // The title typed before the window was hidden is gone as well: showing sets the texts
        // again from the label.
        QCOMPARE(window->Edit1->text(), QStringLiteral("Picture of beach.jpg"));
    }

    void theSmallPreviewFitsThePicture() {
        currentPath_ = writePicture(file(QStringLiteral("small.jpg")), QSize(100, 60), Qt::red);
        auto window = makeWindow();
        QCOMPARE(window->Image1->size(), QSize(100, 60)); // a picture smaller than the preview
        // Centred in the panel with whole-number division: (252 - 100) / 2 = 76 across at the
        // opening width, and (317 - 60) / 2 = 128 down.
        QCOMPARE(window->Image1->pos(), QPoint((window->Panel1->width() - 100) / 2, (317 - 60) / 2));
        // The preview already has its size while the picture itself may still be loading, so this
        // check waits and the ones above do not.
        QTRY_VERIFY(!window->previewPicture().isNull());
        QCOMPARE(window->previewPicture().size(), QSize(100, 60));
        currentPath_.clear();
    }

    // The values are percentages of the bar's own length. At the opening width HScrollBar is 252 +
    // 15 = 267 long, so 50 sizes the picture to 133 wide and 30 places it 80 from the left, both
    // rounded down.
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
        // Taken after the mode is chosen, so that what changes from here on comes from the bar
        // alone.
        const QRect before = window->Image1->geometry();
        QScrollBar* bar = across ? window->HScrollBar : window->VScrollBar;
        // A scroll bar reports only a change of value. The bars open at 96 and 90, and no row uses
        // either.
        bar->setValue(value);
        const QRect after = window->Image1->geometry();
        if (expected < 0) {
            // A vertical value is taken from the bar's height and then reduced by 25; a horizontal
            // one has nothing taken off. The rows with a fixed number are those where a lower
            // limit replaces this result.
            expected = across ? window->WKWIDTH * value / 100 : window->WKHEIGHT * value / 100 - 25;
        }
        QCOMPARE(window->WKWIDTH, window->HScrollBar->width());
        QCOMPARE(window->WKHEIGHT, window->VScrollBar->height());
        // Lets the row name the one measure that its bar should change; the checks after it cover
        // the part that must stay the same.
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
        // Large enough that the picture has to be scaled down for its box, which the check of the
        // printed resolution depends on.
        currentPath_ = writePicture(file(QStringLiteral("photo.jpg")), QSize(4000, 3000), Qt::red);
        auto window = makeWindow();
        // Size is the mode the window opens in, so the bars change the picture's size until RDPOS
        // is clicked.
        window->HScrollBar->setValue(across);
        window->VScrollBar->setValue(down);
        const QSize sized = window->Image1->size();
        if (left >= 0) {
            window->RDPOS->click();
            window->HScrollBar->setValue(left);
            window->VScrollBar->setValue(top);
            // Changing to Place and moving both bars must not touch the size set before, although
            // the same bars did both jobs.
            QCOMPARE(window->Image1->size(), sized);
            QCOMPARE(window->Image1->pos(),
                     QPoint(window->WKWIDTH * left / 100, window->WKHEIGHT * top / 100 - 25));
        }
        // The full stop at the end is what a right-to-left layout would carry to the other side,
        // giving the word .RTL: that is looked for below.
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
        // The preview panel stands for a page of 80000 by 100000 units, so a position is its share
        // of the panel times the page. A picture 160 wide in a panel of 252 is 160 / 252 * 80000 =
        // 50794 units wide.
        const int X = int(std::lround(image.left() / pw * 80000));
        const int Y = int(std::lround(image.top() / ph * 100000));
        const int W = int(std::lround(image.width() / pw * 80000));
        const int H = int(std::lround(image.height() / ph * 100000));
        const QRect printed = redBox(pdf::render(out, 1));
        // Each corner is converted by itself, instead of scaling the width and adding it, so that
        // edges are rounded to device pixels one by one.
        const QRectF expected(QPointF(paper_.xPt(X, 80000), paper_.yPt(Y, 100000)),
                              QPointF(paper_.xPt(X + W, 80000), paper_.yPt(Y + H, 100000)));
        // The rendered page is measured with one pixel to the point, and 1.5 allows for edges that
        // fall between pixels. QRect's right() and bottom() name the last pixel inside, so 1 is
        // added to reach the edge itself.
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
        // The lower limit shows that the picture was not simply decoded small: it has to come
        // close to 300 as well as stay under it.
        QVERIFY(pictures.first().xPpi >= 295);
        QVERIFY(pictures.first().width < 4000);

        // The description under the picture's lower left corner, read left to right.
        const QList<pdf::Word> words = pdf::words(out);
        const pdf::Word* rtl = findWord(words, QStringLiteral("RTL:"));
        QVERIFY(rtl);
        QVERIFY(findWord(words, QStringLiteral("(1).")));
        QVERIFY(!findWord(words, QStringLiteral(".RTL:")));
        QVERIFY(std::abs(rtl->x - paper_.xPt(X, 80000)) < 1.5);
        // A wider limit than across, because the reported top of a word also depends on the height
        // of the font.
        QVERIFY(std::abs(rtl->y - paper_.yPt(Y + H, 100000)) < 3);
        currentPath_.clear();
    }

    void favoritesPrintFourToAPage() {
        // An apostrophe would end the text early if the name went unescaped into a quoted filter.
        const QString trip = QStringLiteral("Tom's Trip");
        // Five characters and sixty more make exactly 65, the length of a printed line, so what is
        // added to it has to start the second line.
        const QString a65 = QStringLiteral("Sand ") + QString(60, u'a');
        // Takes two places in a QString. After 64 letters its first half is number 65, so a plain
        // cut at 65 would split it.
        const QString emoji = QStringLiteral("\U0001F600");
        // The record of the album itself, which has no picture and must not take up a row.
        QList<Entry> entries{{QStringLiteral(" A"), QString(), QString(), QStringLiteral("the album")}};
        const QList<QString> descriptions{QStringLiteral("First photo"),
                                          a65 + QStringLiteral("bcde"), // 70 characters: 65, then 5
                                          QString(64, u'i') + emoji +
                                              QStringLiteral("Smile"), // the emoji would be cut at 65
                                          QStringLiteral("Fourth photo"), QStringLiteral("Fifth photo")};
        for (int i = 0; i < descriptions.size(); ++i) {
            const QString path =
                writePicture(file(QStringLiteral("fav%1.jpg").arg(i)), QSize(4000, 3000), Qt::red);
            entries.append({QStringLiteral("DA"), trip, path, descriptions.at(i)});
        }
        // A film of the album's name and another album's picture are not printed.
        entries.append(
            {QStringLiteral("DV"), trip, file(QStringLiteral("film.mp4")), QStringLiteral("Film")});
        // Tom is the start of Tom's Trip, so a comparison that accepts part of a name would let
        // this picture in. The same two names are in the box, in that order, which makes the
        // wanted album index 1.
        entries.append({QStringLiteral("DA"), QStringLiteral("Tom"), file(QStringLiteral("fav0.jpg")),
                        QStringLiteral("Other")});
        writeAlbum(file(QStringLiteral("Favorites.cds")), entries);
        albums_ = {QStringLiteral("Tom"), trip};
        auto window = makeWindow();
        window->TabControl1->setCurrentIndex(1);
        window->CMBALBUMS->setCurrentIndex(1);
        const QString out = file(QStringLiteral("favorites.pdf"));
        // Does by hand what print() does, because this test also looks at the window between the
        // click and the end of the run.
        dialogs_.answers = {{out}};
        QSignalSpy ended(window.get(), &PrintWindow::printFinished);
        window->OKBtn->click();
        // The pictures are decoded aside: the click returns with the run under way.
        QVERIFY(window->job() && window->job()->running());
        // OK stays off while a run is under way, so that a second one cannot be started over it.
        QVERIFY(!window->OKBtn->isEnabled());
        QVERIFY(ended.wait(60000));
        QVERIFY(window->OKBtn->isEnabled());
        QVERIFY2(prompter_.warnings.isEmpty(), qPrintable(prompter_.warnings.join(u'\n')));

        // Five pictures at four to a page: four on the first and one on the second.
        QCOMPARE(pdf::pages(out), 2);
        QCOMPARE(pdf::info(out, QStringLiteral("Title")), trip);
        const QList<pdf::Picture> pictures = pdf::pictures(out);
        QCOMPARE(pictures.size(), 5);
        QCOMPARE(pictures.at(3).page, 1);
        QCOMPARE(pictures.at(4).page, 2);
        // Each 4:3 photo drawn whole over its box (taller than wide on A4), at 300 ppi of the box.
        const PageUnits units = PageUnits::forPrintable(paper_.printable.size(), 83000, 108000);
        // The rows are 24000 units apart, and the fifth picture starts again at the top of page 2.
        const QList<int> boxTops{11000, 35000, 59000, 83000, 11000};
        for (int i = 0; i < pictures.size(); ++i) {
            const QSize box = units.box(QRect(7600, boxTops.at(i), 19000, 19000)).size();
            // The box in device pixels, converted to 300 pixels per inch. Adding half the
            // resolution before dividing rounds to the nearest whole number: 2401 pixels at 1200
            // dpi give (720300 + 600) / 1200 = 600.
            const QSize expected((box.width() * 300 + paper_.dpi / 2) / paper_.dpi,
                                 (box.height() * 300 + paper_.dpi / 2) / paper_.dpi);
            QCOMPARE(QSize(pictures.at(i).width, pictures.at(i).height), expected);
            // The box has the same number of units both ways, but a unit is longer down the page
            // than across it, so the photo is stretched to a taller shape.
            QVERIFY(expected.height() > expected.width());
        }
        // The fifth photo alone on page 2: over the whole box from (7600, 11000) to (26600, 30000).
        const QRect photo = redBox(pdf::render(out, 2));
        QVERIFY2(std::abs(photo.left() - paper_.xPt(7600)) <= 1.5 &&
                     std::abs(photo.right() + 1 - paper_.xPt(26600)) <= 1.5 &&
                     std::abs(photo.top() - paper_.yPt(11000)) <= 1.5 &&
                     std::abs(photo.bottom() + 1 - paper_.yPt(30000)) <= 1.5,
                 qPrintable(QStringLiteral("photo at %1,%2 %3x%4")
                                .arg(photo.x())
                                .arg(photo.y())
                                .arg(photo.width())
                                .arg(photo.height())));
        const QList<pdf::Word> words = pdf::words(out);
        // The header is printed again on every page, so each of its parts is looked for on both.
        for (int page : {1, 2}) {
            const pdf::Word* date = findWord(words, QStringLiteral("Date"), page);
            QVERIFY(date);
            QVERIFY2(std::abs(date->x - paper_.xPt(3000)) < 0.5, qPrintable(QString::number(date->x)));
            QVERIFY(std::abs(date->y - paper_.yPt(2000)) < 3);
            // The day given by the now callback, in the form of the locale that was set.
            QVERIFY(findWord(words, QStringLiteral("13/12/2025"), page));
            const pdf::Word* number = findWord(words, QString::number(page), page);
            QVERIFY(number);
            QVERIFY(std::abs(number->x - paper_.xPt(78000)) < 0.5);
            QVERIFY(findWord(words, QStringLiteral("Trip"), page)); // the centred title
            QVERIFY(findWord(words, QStringLiteral("Added/Updated"), page));
            QVERIFY(findWord(words, QString(160, u'-'), page)); // the rule fits on the page whole
        }
        QVERIFY(!findWord(words, QStringLiteral("Film")));
        QVERIFY(!findWord(words, QStringLiteral("Other")));
        // Rows at 7000, 31000, 55000, 79000: descriptions and dates 4000 lower.
        const QList<std::pair<QString, int>> rows{{QStringLiteral("First"), 11000},
                                                  {QStringLiteral("Sand"), 35000},
                                                  {QStringLiteral("Fourth"), 83000}};
        // The third description, the row of i's with the emoji, is not in this table; it is looked
        // for further down.
        for (const auto& [first, y] : rows) {
            const pdf::Word* word = findWord(words, first, 1);
            QVERIFY2(word, qPrintable(first));
            QVERIFY2(std::abs(word->x - paper_.xPt(27000)) < 1, qPrintable(first));
            QVERIFY2(
                std::abs(word->y - paper_.yPt(y)) < 3,
                qPrintable(QStringLiteral("%1 at %2, not %3").arg(first).arg(word->y).arg(paper_.yPt(y))));
        }
        const pdf::Word* fifth = findWord(words, QStringLiteral("Fifth"), 2);
        QVERIFY(fifth);
        QVERIFY(std::abs(fifth->y - paper_.yPt(11000)) < 3);
        // The 70-character description: a second line of 5, with the date on it.
        const pdf::Word* rest = findWord(words, QStringLiteral("bcde"), 1);
        QVERIFY(rest);
        QVERIFY(std::abs(rest->x - paper_.xPt(27000)) < 1);
        // A second line is printed 2000 below the first: 35000 + 2000 for the second picture.
        QVERIFY(std::abs(rest->y - paper_.yPt(37000)) < 3);
        // Gathered in the order in which the words are read from the pages. The checks by index
        // below take that order to be the order of the rows.
        QList<const pdf::Word*> dates;
        for (const pdf::Word& w : words) {
            if (w.text == QLatin1String("20251213")) {
                dates.append(&w);
            }
        }
        QCOMPARE(dates.size(), 5);
        // The date goes on the last line of its description: on the second line for the long text,
        // and on the first line for the first picture, whose text needs no more.
        QVERIFY(std::abs(dates.at(1)->y - rest->y) < 0.5);
        QVERIFY(std::abs(dates.at(1)->x - paper_.xPt(64000)) < 1);
        QVERIFY(std::abs(dates.at(0)->y - findWord(words, QStringLiteral("First"))->y) < 0.5);
        // The emoji is not cut in half: the first line ends before it, the second begins with it whole.
        QVERIFY(findWord(words, QString(64, u'i')));
        const QString secondLine = emoji + QStringLiteral("Smile");
        // The emoji may be read back as part of the word or apart from it, so either form is
        // accepted here. Half of it would come back as the replacement character U+FFFD, which the
        // loop below looks for.
        const bool whole = findWord(words, secondLine) || findWord(words, QStringLiteral("Smile"));
        QVERIFY(whole);
        for (const pdf::Word& w : words) {
            QVERIFY2(!w.text.contains(QChar(0xFFFD)), qPrintable(w.text));
        }
    }

    void slideShowListsPicturesThenMusic() {
        const QString show = QStringLiteral("Ann's Show");
        {
            Table pictures(slideShowPicturesSchema());
            pictures.setFileName(file(QStringLiteral("SlideShows.cds")));
            pictures.createEmpty();
            // This folder has 51 characters and the file names have 6, so a path is 57 long. A
            // printed row keeps the last 50: 44 of the folder and the whole name.
            const QString longFolder = QStringLiteral("/home/ann/Pictures/holidays/2025/summer/by-the-sea/");
            // Added out of order, since the rows are expected in path order whatever the order in
            // the table.
            for (const char* name : {"p3.jpg", "p1.jpg", "p2.jpg"}) {
                pictures.append();
                pictures.setValue(QStringLiteral("Name"), show);
                pictures.setValue(QStringLiteral("Path"), QString(longFolder + QLatin1String(name)));
                pictures.setValue(QStringLiteral("TranEffect"), QStringLiteral("Fade"));
                pictures.setValue(QStringLiteral("TranTime"), QStringLiteral("7"));
                pictures.setValue(QStringLiteral("LastUpdated"), QStringLiteral("20251213"));
                pictures.post();
            }
            pictures.append();
            // A show whose name is the start of the wanted one; its picture must not appear in the
            // list.
            pictures.setValue(QStringLiteral("Name"), QStringLiteral("Ann"));
            pictures.setValue(QStringLiteral("Path"), QStringLiteral("/other/show.jpg"));
            pictures.post();
            // The table files are finished and closed before the window is built and reads them.
            pictures.close();
            Table audio(slideShowAudioSchema());
            audio.setFileName(file(QStringLiteral("SlideShowsAUD.cds")));
            audio.createEmpty();
            audio.append();
            audio.setValue(QStringLiteral("Name"), show);
            audio.setValue(QStringLiteral("Path"), QStringLiteral("/music/song.wav"));
            audio.setValue(QStringLiteral("Type"), QStringLiteral("wav"));
            audio.setValue(QStringLiteral("LastUpdated"), QStringLiteral("20251212"));
            audio.post();
            audio.close();
        }
        shows_ = {QStringLiteral("Ann"), show};
        auto window = makeWindow();
        window->TabControl1->setCurrentIndex(2);
        window->CMBSLS->setCurrentIndex(1);
        const QString out = file(QStringLiteral("show.pdf"));
        QVERIFY(print(*window, out));
        QVERIFY2(prompter_.warnings.isEmpty(), qPrintable(prompter_.warnings.join(u'\n')));
        QCOMPARE(window->CURRENT_SLIDESHOW, show);
        QCOMPARE(pdf::pages(out), 1);
        QCOMPARE(pdf::info(out, QStringLiteral("Title")), show);
        // The list shows texts only. The pictures named in the table do not exist, and the run
        // still ends without a warning.
        QVERIFY(pdf::pictures(out).isEmpty());
        const QList<pdf::Word> words = pdf::words(out);
        QVERIFY(!findWord(words, QStringLiteral("/other/show.jpg")));
        // The last 50 characters of each path, in path order, at 9000, 11000 and 13000; the music at 17000.
        const QString folderTail =
            QStringLiteral("/home/ann/Pictures/holidays/2025/summer/by-the-sea/").right(44);
        // Rows are 2000 apart, but the music starts 4000 below the last picture: 13000 + 4000 =
        // 17000.
        const QList<std::pair<QString, int>> rows{{folderTail + QStringLiteral("p1.jpg"), 9000},
                                                  {folderTail + QStringLiteral("p2.jpg"), 11000},
                                                  {folderTail + QStringLiteral("p3.jpg"), 13000},
                                                  {QStringLiteral("/music/song.wav"), 17000}};
        for (const auto& [text, y] : rows) {
            const pdf::Word* word = findWord(words, text);
            QVERIFY2(word, qPrintable(text));
            QVERIFY(std::abs(word->x - paper_.xPt(2700)) < 1);
            QVERIFY2(
                std::abs(word->y - paper_.yPt(y)) < 3,
                qPrintable(QStringLiteral("%1 at %2, not %3").arg(text).arg(word->y).arg(paper_.yPt(y))));
        }
        // All three picture rows carry this word; the first one found is enough to check the
        // column.
        const pdf::Word* effect = findWord(words, QStringLiteral("Fade"));
        QVERIFY(effect && std::abs(effect->x - paper_.xPt(47000)) < 1);
        const pdf::Word* type = findWord(words, QStringLiteral("wav"));
        QVERIFY(type && std::abs(type->x - paper_.xPt(59000)) < 1);
        QVERIFY(findWord(words, QStringLiteral("20251212")));
    }

    void anEmptyListPrintsAPageWithoutAHeader() {
        writeAlbum(file(QStringLiteral("Favorites.cds")),
                   {{QStringLiteral(" A"), QString(), QString(), QString()}});
        // No record in the table links to this name, so there is nothing to print. The run still
        // counts as done and leaves one blank page.
        albums_ = {QStringLiteral("Empty")};
        auto window = makeWindow();
        window->TabControl1->setCurrentIndex(1);
        window->CMBALBUMS->setCurrentIndex(0);
        const QString out = file(QStringLiteral("empty.pdf"));
        QVERIFY(print(*window, out));
        QVERIFY(prompter_.warnings.isEmpty());
        QCOMPARE(pdf::pages(out), 1);
        QVERIFY(pdf::words(out).isEmpty());
    }

    void aPictureThatFailsIsNamedAfterwards() {
        const QString good = writePicture(file(QStringLiteral("good.jpg")), QSize(800, 600), Qt::red);
        // Never written, while the next file exists but holds no picture: one failure to open and
        // one failure to decode, in the same run as a good picture.
        const QString missing = file(QStringLiteral("gone.jpg"));
        QFile broken(file(QStringLiteral("broken.jpg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<html>not a picture</html>");
        broken.close();
        writeAlbum(
            file(QStringLiteral("Favorites.cds")),
            {{QStringLiteral("DA"), QStringLiteral("A"), good, QStringLiteral("Good")},
             {QStringLiteral("DA"), QStringLiteral("A"), missing, QStringLiteral("Gone")},
             {QStringLiteral("DA"), QStringLiteral("A"), broken.fileName(), QStringLiteral("Broken")}});
        albums_ = {QStringLiteral("A")};
        auto window = makeWindow();
        window->TabControl1->setCurrentIndex(1);
        window->CMBALBUMS->setCurrentIndex(0);
        const QString out = file(QStringLiteral("failed.pdf"));
        QVERIFY(print(*window, out));
        // Only the good picture is drawn; the failing ones leave their place empty and do not stop
        // those that remain.
        QCOMPARE(pdf::pictures(out).size(), 1);
        const QList<pdf::Word> words = pdf::words(out);
        QVERIFY(findWord(words, QStringLiteral("Gone"))); // its row is printed all the same
        QVERIFY(findWord(words, QStringLiteral("Broken")));
        // One message names both files. A message for each would interrupt a long list again and
        // again.
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY(prompter_.warnings.first().contains(broken.fileName()));
        QVERIFY(prompter_.warnings.first().contains(missing));
        QVERIFY(!prompter_.warnings.first().contains(good));
        // Pictures that cannot be read do not make the run a failure: the document itself was
        // written.
        QVERIFY(window->job()->result().ok);
    }

    // A run can be refused before the PDF dialog, ended by cancelling that dialog, or fail later.
    // A missing table file is found only after the dialog: it gives a warning and still leaves a
    // PDF file of one page, unlike a target that cannot be written, which leaves no file.
    void refusalsAndFailures_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("target"); // empty: the PDF dialog is cancelled
        QTest::addColumn<bool>("albumFile");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("pages"); // of the target, 0: no file
        QTest::newRow("no album chosen")
            << 1 << false << "out.pdf" << true << "Select a Photo Album to Print." << false << 0;
        QTest::newRow("no show chosen")
            << 2 << false << "out.pdf" << true << "Select a Slide Show to Print." << false << 0;
        QTest::newRow("no picture open")
            << 0 << false << "out.pdf" << true << "Open a picture to print first." << false << 0;
        QTest::newRow("PDF not named") << 1 << true << "" << true << "" << true << 0;
        QTest::newRow("unwritable PDF")
            << 1 << true << "no/such/folder/out.pdf" << true << "Cannot write" << true << 0;
        // The dot stands for the work folder itself, so the target exists but is not a file.
        QTest::newRow("PDF over a folder") << 1 << true << "." << true << "Cannot write" << true << 0;
        QTest::newRow("missing album file")
            << 1 << true << "out.pdf" << false << "Cannot find the album file" << true << 1;
        QTest::newRow("missing show files")
            << 2 << true << "out.pdf" << false << "Cannot find the slide show file" << true << 1;
    }
    void refusalsAndFailures() {
        QFETCH(int, tab);
        QFETCH(bool, choose);
        QFETCH(QString, target);
        QFETCH(bool, albumFile);
        QFETCH(QString, warning);
        QFETCH(bool, asked);
        QFETCH(int, pages);
        // A folder of its own for each row, so that the count at the end sees only what this run
        // left there.
        QTemporaryDir work;
        // Earlier tests and rows leave these files in the shared folder. They have to go, or the
        // rows about missing files would find some.
        QFile::remove(file(QStringLiteral("Favorites.cds")));
        QFile::remove(file(QStringLiteral("SlideShows.cds")));
        QFile::remove(file(QStringLiteral("SlideShowsAUD.cds")));
        if (albumFile) {
            writeAlbum(file(QStringLiteral("Favorites.cds")),
                       {{QStringLiteral("DA"), QStringLiteral("A"), file(QStringLiteral("x.jpg")),
                         QStringLiteral("X")}});
        }
        // Both boxes always have something to choose from, so a refusal comes from nothing being
        // selected and not from an empty list.
        albums_ = {QStringLiteral("A")};
        shows_ = {QStringLiteral("S")};
        auto window = makeWindow();
        window->TabControl1->setCurrentIndex(tab);
        if (choose) {
            window->CMBALBUMS->setCurrentIndex(0);
            window->CMBSLS->setCurrentIndex(0);
        }
        const QString out = target.isEmpty() ? QString() : QDir(work.path()).filePath(target);
        // One answer without a file name stands for a cancelled dialog.
        dialogs_.answers = {out.isEmpty() ? QStringList() : QStringList{out}};
        QSignalSpy ended(window.get(), &PrintWindow::printFinished);
        window->OKBtn->click();
        // A refused or cancelled print creates no job and sends no signal, so waiting for one
        // would only use up the minute.
        if (window->job()) {
            QVERIFY(ended.wait(60000));
            QVERIFY(!window->job()->running());
        }
        // Tells the early refusals from the later failures: with no album, show or picture to
        // print, the user must not be asked for a file name first.
        QCOMPARE(!dialogs_.requests.isEmpty(), asked);
        if (warning.isEmpty()) {
            QVERIFY(prompter_.warnings.isEmpty());
            QVERIFY(!window->job());
        } else {
            // Looks for a part of the message only, so the rest of its wording can change without
            // breaking these rows.
            QVERIFY2(prompter_.warnings.join(u'\n').contains(warning),
                     qPrintable(prompter_.warnings.join(u'\n')));
        }
        // isFile() keeps the row that names a folder from being read as a PDF file; it counts as
        // no pages.
        QCOMPARE(QFileInfo(out).isFile() ? pdf::pages(out) : 0, pages);
        // However the attempt ended, the user must be able to try again.
        QVERIFY(window->OKBtn->isEnabled());
        // Nothing left behind beside the target.
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).size(), pages > 0 ? 1 : 0);
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The class is
// declared in this source file, so its generated moc code is included below it.
QTEST_MAIN(PrintWindowTest)
#include "tst_printwindow.moc"
