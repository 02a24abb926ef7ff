// The Batch tab inside the real main window: every mode run with the OK button on real files, with
// the file dialogs, questions and the mail composer answered by the test.
#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "app/Session.h"
#include "batch/BatchTab.h"
#include "batch/PageOpener.h"
#include "batch/WebAlbumPanel.h"
#include "editor/EditTab.h"
#include "editor/PictureView.h"
#include "sharing/MailPanel.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace lumetra;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with bytes that are known to exist.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// RGB32 has no alpha channel, so pixel() gives opaque values that compare equal to QColor::rgb().
// A new QImage holds undefined pixels until fill() has run.
QImage filled(QColor colour, int width = 60, int height = 40) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A JPEG whose EXIF data says "turn 90 degrees clockwise to show".
QByteArray jpegTurnedRight(int width, int height) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    filled(Qt::darkGreen, width, height).save(&buffer, "jpg");
    const QByteArray exif = QByteArray::fromHex("FFE10022"
                                                "457869660000"
                                                "49492A0008000000"
                                                "0100"
                                                "120103000100000006000000"
                                                "00000000");
    // The first two bytes of a JPEG are its start marker. The EXIF segment goes in directly after
    // them and the encoded rest follows unchanged, so the stored pixels stay width x height and
    // only the header asks for a turn.
    return bytes.left(2) + exif + bytes.mid(2);
}

// QDir leaves dot files out unless QDir::Hidden is given, and with the flag it returns the
// ordinary files too, which the name check then drops. The tests use this to show that a run left
// no hidden working files in a folder. Subfolders are not searched.
QStringList hiddenFiles(const QString& folder) {
    QStringList hidden;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(QLatin1Char('.'))) {
            hidden.append(name);
        }
    }
    return hidden;
}

// Stands in for whatever shows a finished page: it notes the path and reports success, so the
// album test can check what would have been opened without starting a browser.
class RecordingOpener : public PageOpener {
public:
    QStringList opened;
    bool openPage(const QString& path) override {
        opened.append(path);
        return true;
    }
};

} // namespace

// Qt Test runs init() before and cleanup() after each test slot and each data row, so every row
// gets a new window. A typical test writes pictures, feeds them in through open(), sets a mode and
// a location, calls runOk(), then looks at the folder, the list and what the fakes recorded.
class BatchTabTest : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    QTemporaryDir files_; // the pictures of one test, new for each
    // The window is given the addresses of both fakes. They are declared before window_ and so are
    // destroyed after it.
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    std::unique_ptr<MainWindow> window_;
    // Borrowed from window_, which owns the tab; valid only between init() and cleanup().
    BatchTab* tab_ = nullptr;

    // Builds a path and creates nothing, so it also serves for targets that must not exist yet.
    QString file(const QString& name) const { return files_.filePath(name); }

    // QImage::save() picks the format from the suffix of the name. QVERIFY cannot be used here
    // because it returns without a value, so a failed write is only logged and the path is
    // returned all the same.
    QString picture(const QString& name, QColor colour, int width = 60, int height = 40) {
        const QString path = file(name);
        if (!filled(colour, width, height).save(path)) {
            qWarning("cannot write %s", qPrintable(path));
        }
        return path;
    }

    QString folder(const QString& name) {
        QDir(files_.path()).mkpath(name);
        return file(name);
    }

    // The toolbar's Open button on the Batch tab, as the user uses it.
    void open(const QStringList& paths) {
        // One dialog answer holding the whole list of paths. It must be in place before the click,
        // because click() runs the button's handler before it returns.
        dialogs_.answers = {paths};
        window_->findChild<QToolButton*>(QStringLiteral("TOpenBtn"))->click();
    }

    // The QTRY macro keeps the event loop turning while it waits, up to a minute. When OK is
    // refused the tab is not running and this returns at once. A timeout leaves only this helper:
    // the calling test carries on after the recorded failure.
    void runOk() {
        tab_->BTOKBtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(!tab_->isRunning(), 60000);
    }

private Q_SLOTS:
    void init() {
        // removeRecursively() deletes the folder itself as well as its contents, so it has to be
        // made again before the window uses it. Settings or other files from the previous test
        // cannot carry over.
        QDir(data_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(data_.path()));
        AppPaths paths;
        paths.rootPath = data_.path();
        paths.macAppPath = QStringLiteral(DATA_DIR);
        // Nothing is put between the two parts, so DATA_DIR has to end with a slash for this to
        // name a folder inside it.
        paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
        window_ = std::make_unique<MainWindow>(paths, &dialogs_, &prompter_);
        window_->resize(1100, 700);
        window_->show();
        // isVisible() is false for a widget with any hidden ancestor. The panel checks therefore
        // need the window shown and the Batch page in front.
        window_->setActiveTab(MainTab::Batch);
        tab_ = window_->findChild<BatchTab*>(QStringLiteral("TabBatch"));
        QVERIFY(tab_);
        // Whatever was recorded by the previous test or while this window was being built is
        // dropped, so the counts in a test start from zero.
        prompter_.questions.clear();
        prompter_.warnings.clear();
        // Unless a test replaces it, each question is answered with the first choice offered,
        // which is Replace when a target already exists.
        prompter_.choose = [](const QString&, const QStringList&) { return 0; };
        dialogs_.requests.clear();
        QDir(files_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(files_.path()));
    }

    // Destroying the window also destroys the tab, so the borrowed pointer is cleared with it. A
    // second call does nothing, which matters because closingDuringARunStopsIt() calls this itself
    // before Qt Test does.
    void cleanup() {
        window_.reset();
        tab_ = nullptr;
    }

    // The three flags say whether the location field is enabled, the adjustment panel is shown and
    // the album panel is shown. Send is the one mode here without a location.
    void modesSwitchThePanels_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("location");
        QTest::addColumn<bool>("adjust");
        QTest::addColumn<bool>("album");
        QTest::newRow("copy") << "RDBTCOPY"
                              << "C" << true << false << false;
        QTest::newRow("move") << "RDBTMOVE"
                              << "M" << true << false << false;
        QTest::newRow("rename") << "RDBTRENAME"
                                << "R" << true << false << false;
        QTest::newRow("send") << "RDBTSEND"
                              << "S" << false << false << false;
        QTest::newRow("edit") << "RDBTEDIT"
                              << "E" << true << true << false;
        QTest::newRow("html") << "RDBTHTML"
                              << "H" << true << false << true;
        QTest::newRow("import") << "RDBImport"
                                << "I" << true << false << false;
        QTest::newRow("export") << "RDBExport"
                                << "X" << true << false << false;
        QTest::newRow("merge") << "RDBMERG"
                               << "V" << true << false << false;
    }
    void modesSwitchThePanels() {
        QFETCH(QString, button);
        QFETCH(QString, mode);
        QFETCH(bool, location);
        QFETCH(bool, adjust);
        QFETCH(bool, album);
        // A new window starts in copy mode, and both the session letter and the radio button have
        // to say so.
        QCOMPARE(window_->session().DSTMODE, QStringLiteral("C"));
        QVERIFY(tab_->RDBTCOPY->isChecked());
        tab_->RDBTEDIT->click(); // the panels from another mode first
        // In the edit row this is a second click on the button already checked, which must leave
        // the mode and the panels as they are.
        tab_->findChild<QRadioButton*>(button)->click();
        QCOMPARE(window_->session().DSTMODE, mode);
        QCOMPARE(tab_->Edit4->isEnabled(), location);
        QCOMPARE(tab_->Panel6->isVisible(), adjust);
        QCOMPARE(tab_->Panel7->isVisible(), album);
        // The position of the mode letter in the second list picks the label from the first: "H"
        // is at index 5, which is "HTML". A mode added to one list needs its partner at the same
        // place in the other.
        QCOMPARE(
            tab_->findChild<QRadioButton*>(button)->text(),
            QStringList({"Copy", "Move", "Rename", "Send", "Edit", "HTML", "Import", "Export", "Merge 12"})
                .at(QStringList({"C", "M", "R", "S", "E", "H", "I", "X", "V"}).indexOf(mode)));
    }

    // The focus column is the object name of the widget that must have the focus after the
    // refusal, so that the user lands on what has to be corrected.
    void checksNameWhatIsMissing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("files");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString none = QStringLiteral(
            "You have not Selected any Files, Click the Open button and use the Shift or Ctrl Keys to select "
            "Multiple Files.");
        const QString where = QStringLiteral(
            "Double Click the field below to locate the folder to copy, move or rename the files.");
        const QString name =
            QStringLiteral("You must Enter a Name with path to copy to give the files to be renamed.");
        QTest::newRow("no files") << "RDBTCOPY" << false << "/tmp" << none << "ListBox11";
        QTest::newRow("no files, send") << "RDBTSEND" << false << "" << none << "ListBox11";
        // Spaces alone count as no location.
        QTest::newRow("no location") << "RDBTCOPY" << true << "   " << where << "Edit4";
        QTest::newRow("no location, merge") << "RDBMERG" << true << "" << where << "Edit4";
        // A rename needs both a folder and a name: "Trip" lacks the folder and "Trip/" lacks the
        // name, and both are refused with the same message.
        QTest::newRow("rename without a path") << "RDBTRENAME" << true << "Trip" << name << "Edit4";
        QTest::newRow("rename ending in a slash") << "RDBTRENAME" << true << "Trip/" << name << "Edit4";
        QTest::newRow("merge, not writable")
            << "RDBMERG" << true << "/tmp/sheet.gif"
            << "The sheet can be saved as .jpg, .jpeg, .png, .bmp, .tif only."
            << "Edit4";
        QTest::newRow("copy, no such folder") << "RDBTCOPY" << true << "/nonexistent/folder"
                                              << "The folder \"/nonexistent/folder\" does not exist."
                                              << "Edit4";
    }
    void checksNameWhatIsMissing() {
        QFETCH(QString, button);
        QFETCH(bool, files);
        QFETCH(QString, location);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // The picture is written even in the rows that do not open it, so the folder listing
        // compared before and after is never empty.
        const QString source = picture(QStringLiteral("a.png"), Qt::red);
        if (files) {
            open({source});
        }
        tab_->findChild<QRadioButton*>(button)->click();
        tab_->Edit4->setText(location);
        // The focus is put on a third widget first, so finding it on the expected one shows that
        // the refusal moved it.
        tab_->RDBTCOPY->setFocus();
        const QStringList before = QDir(files_.path()).entryList(QDir::Files);
        runOk();
        QCOMPARE(prompter_.warnings, QStringList{message});
        QVERIFY(window_->focusWidget());
        // QWidget::focusWidget() gives the child that was last given the focus even while the
        // window is not the active one, so the check does not depend on the desktop activating it.
        QCOMPARE(window_->focusWidget()->objectName(), focus);
        // A refused run must neither write nor remove a file, and the list below must still hold
        // what was opened.
        QCOMPARE(QDir(files_.path()).entryList(QDir::Files), before);
        QCOMPARE(tab_->ListBox11->count(), files ? 1 : 0);
        // Messages that begin with "The " are not looked for in the session. The other fixed texts
        // must be stored there as well as shown.
        if (message != prompter_.warnings.value(0) || !message.startsWith(QStringLiteral("The "))) {
            QCOMPARE(window_->session().MESSAGEWIN_MSG, message);
        }
    }

    void openFillsTheListAndPreviewsTheFirst() {
        open({picture(QStringLiteral("a.png"), Qt::red), picture(QStringLiteral("b.png"), Qt::blue)});
        // The list keeps the order in which the dialog returned the files.
        QCOMPARE(tab_->paths(), (QStringList{file(QStringLiteral("a.png")), file(QStringLiteral("b.png"))}));
        QCOMPARE(tab_->ListBox11->currentRow(), 0);
        // Before any adjustment both previews show the same picture, the one in the first row.
        QCOMPARE(tab_->image5().pixel(1, 1), QColor(Qt::red).rgb());
        QCOMPARE(tab_->image10().pixel(1, 1), QColor(Qt::red).rgb());
        QCOMPARE(tab_->ListBox11->item(1)->sizeHint().height(), 60);
        // Delete removes the selected row; Delete All the rest.
        tab_->ListBox11->setCurrentRow(0);
        tab_->PopupMenu5->actions().at(0)->trigger();
        QCOMPARE(tab_->paths(), QStringList{file(QStringLiteral("b.png"))});
        tab_->PopupMenu5->actions().at(1)->trigger();
        QCOMPARE(tab_->ListBox11->count(), 0);
        tab_->PopupMenu5->actions().at(1)->trigger(); // nothing to do on an empty list
        // The toolbar's Delete acts on the list too.
        open({file(QStringLiteral("a.png")), file(QStringLiteral("b.png"))});
        tab_->ListBox11->setCurrentRow(1);
        window_->findChild<QToolButton*>(QStringLiteral("DeleteBtn"))->click();
        QCOMPARE(tab_->paths(), QStringList{file(QStringLiteral("a.png"))});
    }

    void rowsGetTheirPicturesFromAWorker() {
        // A named pipe in the list would block a reader for ever: the rows are filled off the UI
        // thread, so adding returns, the picture rows get their icons and the pipe's row stays bare.
        const QString pipe = file(QStringLiteral("pipe.jpg"));
        // Opening a named pipe for reading waits until somebody opens it for writing, which nobody
        // does here.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        open({picture(QStringLiteral("a.png"), Qt::red, 200, 100), pipe,
              picture(QStringLiteral("b.png"), Qt::blue, 50, 100)});
        QCOMPARE(tab_->ListBox11->count(), 3);
        // Reads one point of a row's icon drawn at 80 x 80. The point need not be the centre: the
        // checks below also sample near the edges.
        const auto centre = [&](int row, int x, int y) {
            return tab_->ListBox11->item(row)->icon().pixmap(80, 80).toImage().pixelColor(x, y);
        };
        // The icons arrive some time after open() has returned, so these two checks poll. Once
        // they pass, the later ones can compare directly.
        QTRY_COMPARE(centre(0, 40, 40), QColor(Qt::red));
        QTRY_COMPARE(centre(2, 40, 40), QColor(Qt::blue));
        // Each picture keeps its shape inside its square.
        QCOMPARE(centre(0, 40, 5).alpha(), 0);
        // Fitted into 80 pixels, 200 x 100 becomes 80 x 40 and covers rows 20 to 59, so row 5 is
        // transparent. In the same way 50 x 100 becomes 40 x 80 and covers columns 20 to 59, so
        // column 5 is.
        QCOMPARE(centre(2, 5, 40).alpha(), 0);
        // The row without a picture must not have been given the icon of either neighbour.
        QVERIFY(centre(1, 40, 40) != QColor(Qt::red) && centre(1, 40, 40) != QColor(Qt::blue));
        // The preview shows the first row; choosing the pipe's row shows nothing rather than waiting.
        QCOMPARE(tab_->image5().pixel(1, 1), QColor(Qt::red).rgb());
        tab_->ListBox11->setCurrentRow(1);
        // setCurrentRow() does not send itemClicked, so the signal of a real click is sent by
        // hand.
        emit tab_->ListBox11->itemClicked(tab_->ListBox11->item(1));
        QVERIFY(tab_->image5().isNull());
    }

    void locationDialog_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("filter");
        const QString pictures =
            QStringLiteral("Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | "
                           "*.gif;|Tif | *.tif;|Wmf | "
                           "*.wmf;|All Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf");
        const QString pages = QStringLiteral("Html Page|*.htm;*.html");
        const QString a = QStringLiteral("a");
        // Copy needs only a folder, so the file name picked in the dialog is dropped from the
        // field. Rename, merge and HTML keep the full path because the name is part of their
        // target.
        QTest::newRow("copy") << QStringLiteral("RDBTCOPY") << QStringLiteral("/p/q/Trip.jpg")
                              << QStringLiteral("/p/q") << a << pictures;
        QTest::newRow("rename") << QStringLiteral("RDBTRENAME") << QStringLiteral("/p/q/Trip.jpg")
                                << QStringLiteral("/p/q/Trip.jpg") << a << pictures;
        QTest::newRow("merge") << QStringLiteral("RDBMERG") << QStringLiteral("/p/q/sheet.png")
                               << QStringLiteral("/p/q/sheet.png") << a << pictures;
        QTest::newRow("html") << QStringLiteral("RDBTHTML") << QStringLiteral("/p/q/album.htm")
                              << QStringLiteral("/p/q/album.htm") << QStringLiteral("a.htm") << pages;
    }
    void locationDialog() {
        QFETCH(QString, button);
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        QFETCH(QString, initial);
        QFETCH(QString, filter);
        tab_->findChild<QRadioButton*>(button)->click();
        // A value that no row expects, so the check further down shows that the dialog's answer
        // replaced it.
        window_->session().RENAME_FILE = QStringLiteral("old");
        dialogs_.answers = {{chosen}};
        QTest::mouseDClick(tab_->Edit4, Qt::LeftButton);
        QCOMPARE(dialogs_.requests.size(), 1);
        const FileDialogRequest& request = dialogs_.requests.first();
        QCOMPARE(request.title,
                 QStringLiteral("Select Folder to Move or Copy Files To, Enter Name for Rename"));
        QCOMPARE(request.initialPath, initial);
        // The filter string is made of label and pattern pairs joined by bars, so n pairs contain
        // 2n - 1 bars. The picture filter has 17, and 17 / 2 + 1 is 9 entries; the page filter has
        // 1 and gives 1 entry.
        QCOMPARE(request.nameFilters.size(), filter.count(QLatin1Char('|')) / 2 + 1);
        QCOMPARE(tab_->Edit4->text(), shown);
        // The session keeps the folder and the base name apart in every mode, even where the field
        // shows the full path.
        QCOMPARE(window_->session().COPYMOVETO_FOLDER, QStringLiteral("/p/q"));
        QCOMPARE(window_->session().RENAME_FILE, QFileInfo(chosen).completeBaseName());
        QCOMPARE(window_->session().WKFILTER, filter);
        // An album without a title takes the chosen page's path as its title.
        QCOMPARE(tab_->Panel7->Edit7->text(), button == QLatin1String("RDBTHTML") ? chosen : QString());
        // Cancelled: nothing changes.
        dialogs_.answers = {{}};
        QTest::mouseDClick(tab_->Edit4, Qt::LeftButton);
        // The field has to keep the earlier choice rather than be emptied by the empty answer.
        QCOMPARE(tab_->Edit4->text(), shown);
    }

    void copyWritesTheSameBytesAndEmptiesTheList() {
        const QString to = folder(QStringLiteral("to"));
        // A GIF, which no encoder here could write again: a copy does not re-encode.
        QFile gif(file(QStringLiteral("c.gif")));
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.write(QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"));
        gif.close();
        const QStringList sources{picture(QStringLiteral("a.png"), Qt::red), file(QStringLiteral("c.gif"))};
        open(sources);
        tab_->Edit4->setText(to); // typed, not chosen
        runOk();
        for (const QString& source : sources) {
            QCOMPARE(readAll(to + QLatin1Char('/') + QFileInfo(source).fileName()), readAll(source));
        }
        // Files that were copied leave the list, so a second OK would not do them again.
        QCOMPARE(tab_->ListBox11->count(), 0);
        QVERIFY(prompter_.warnings.isEmpty());
        QCOMPARE(tab_->progressLabel->text(), QStringLiteral("2 copied."));
    }

    void moveAndRename() {
        const QString to = folder(QStringLiteral("to"));
        const QStringList sources{picture(QStringLiteral("a.png"), Qt::red),
                                  picture(QStringLiteral("b.jpg"), Qt::blue), file(QStringLiteral("c"))};
        // The third source is PNG data under a name with no suffix, to see what a rename does when
        // there is none to keep.
        QVERIFY(QFile::copy(sources[0], sources[2]));
        // The contents are read before the run because the sources are gone after it.
        QList<QByteArray> bytes;
        for (const QString& source : sources) {
            bytes.append(readAll(source));
        }
        open(sources);
        tab_->RDBTRENAME->click();
        // The typed suffix is not used. Each file gets the base name, its position in the list and
        // its own suffix: the first becomes Trip1.png, the second Trip2.jpg and the third just
        // Trip3.
        tab_->Edit4->setText(to + QStringLiteral("/Trip.jpg"));
        runOk();
        QCOMPARE(QDir(to).entryList(QDir::Files), (QStringList{"Trip1.png", "Trip2.jpg", "Trip3"}));
        QCOMPARE(readAll(to + QStringLiteral("/Trip2.jpg")), bytes[1]);
        for (const QString& source : sources) {
            QVERIFY(!QFile::exists(source));
        }
        QCOMPARE(window_->session().RENAME_FILE, QStringLiteral("Trip"));
        QCOMPARE(tab_->ListBox11->count(), 0);
        // Move them on into another folder.
        const QString further = folder(QStringLiteral("further"));
        open({to + QStringLiteral("/Trip1.png"), to + QStringLiteral("/Trip3")});
        tab_->RDBTMOVE->click();
        tab_->Edit4->setText(further);
        runOk();
        QCOMPARE(QDir(further).entryList(QDir::Files), (QStringList{"Trip1.png", "Trip3"}));
        // These bytes have now been through a rename and a move, and must still be those of the
        // original file.
        QCOMPARE(readAll(further + QStringLiteral("/Trip3")), bytes[2]);
        QCOMPARE(QDir(to).entryList(QDir::Files), QStringList{"Trip2.jpg"});
    }

    void renameSwapsTwoNamesInOneFolder() {
        const QString one = picture(QStringLiteral("Trip1.png"), Qt::red);
        const QString two = picture(QStringLiteral("Trip2.png"), Qt::blue);
        // The order is the point: Trip2.png is first and must become Trip1.png, while Trip1.png
        // must become Trip2.png. Each target is taken by the other source, so neither file can
        // simply be renamed straight to its new name.
        open({two, one});
        tab_->RDBTRENAME->click();
        tab_->Edit4->setText(file(QStringLiteral("Trip")));
        runOk();
        // A name held by a file that is itself about to move is not an existing target, so nothing
        // is asked.
        QVERIFY(prompter_.questions.isEmpty());
        QCOMPARE(QImage(one).pixel(0, 0), QColor(Qt::blue).rgb());
        QCOMPARE(QImage(two).pixel(0, 0), QColor(Qt::red).rgb());
        // No file may be left behind under a hidden in-between name.
        QVERIFY(hiddenFiles(files_.path()).isEmpty());
    }

    // The answer is an index into the offered choices. The last column is the number of rows left:
    // even files skipped on the user's own answer leave the list.
    void existingTargetsAreAskedAboutOnce_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("left");
        QTest::newRow("replace") << 0 << QStringList{"a.png", "b.png"} << 0;
        QTest::newRow("skip") << 1 << QStringList{"a.png", "b.png"} << 0;
        QTest::newRow("keep both") << 2 << QStringList{"a (2).png", "a.png", "b (2).png", "b.png"} << 0;
    }
    void existingTargetsAreAskedAboutOnce() {
        QFETCH(int, answer);
        QFETCH(QStringList, after);
        QFETCH(int, left);
        const QString to = folder(QStringLiteral("to"));
        // The files in the way are white and the sources coloured, so one pixel tells which of
        // them ended up under the name.
        QVERIFY(filled(Qt::white).save(to + QStringLiteral("/a.png")));
        QVERIFY(filled(Qt::white).save(to + QStringLiteral("/b.png")));
        open({picture(QStringLiteral("a.png"), Qt::red), picture(QStringLiteral("b.png"), Qt::blue)});
        tab_->Edit4->setText(to);
        QStringList answers;
        // The lambda refers to locals of this test and must not be called after it returns; init()
        // puts the plain one back.
        prompter_.choose = [&](const QString&, const QStringList& offered) {
            answers = offered;
            return answer;
        };
        runOk();
        // Two names collide, but the one answer covers the whole run.
        QCOMPARE(prompter_.questions.size(), 1);
        QCOMPARE(answers, (QStringList{"Replace", "Skip", "Keep both"}));
        // "a (2).png" comes before "a.png" in the listing because a space sorts before a dot.
        QCOMPARE(QDir(to).entryList(QDir::Files), after);
        QCOMPARE(QImage(to + QStringLiteral("/a.png")).pixel(0, 0),
                 answer == 0 ? QColor(Qt::red).rgb() : QColor(Qt::white).rgb());
        QCOMPARE(tab_->ListBox11->count(), left);
    }

    void copyIntoItsOwnFolderIsSkippedAndKeptListed() {
        const QString source = picture(QStringLiteral("a.png"), Qt::red);
        const QByteArray bytes = readAll(source);
        open({source});
        tab_->Edit4->setText(files_.path());
        runOk();
        QCOMPARE(readAll(source), bytes);
        QCOMPARE(prompter_.warnings.size(), 1);
        QCOMPARE(prompter_.warnings.first(),
                 QStringLiteral("0 copied, 1 skipped:\na.png skipped: it would be written over itself"));
        // Unlike a file skipped by the user's answer, one skipped because source and target are
        // the same stays listed.
        QCOMPARE(tab_->ListBox11->count(), 1);
    }

    void brightnessAloneKeepsContrastAtOne() {
        const QString to = folder(QStringLiteral("to"));
        open({picture(QStringLiteral("grey.png"), QColor(100, 100, 100))});
        tab_->setSliderValue(tab_->TrackBar6, 0.2);
        // Only brightness is ticked. With contrast 1.5 the grey would be (100 - 127.5) x 1.5 +
        // 127.5 + 51 = 137.25, well outside the tolerance of one around 151.
        tab_->CHKBRIGHT->setChecked(true);
        tab_->Edit4->setText(to);
        runOk();
        const QImage copy(to + QStringLiteral("/grey.png"));
        QVERIFY(!copy.isNull());
        // 100 + 0.2 x 255 with contrast 1; the filter's default contrast 1.5 would give 137.
        QVERIFY2(std::abs(qRed(copy.pixel(5, 5)) - 151) <= 1,
                 qPrintable(QString::number(qRed(copy.pixel(5, 5)))));
    }

    void adjustedCopiesAreTurnedUpright() {
        const QString to = folder(QStringLiteral("to"));
        QFile jpeg(file(QStringLiteral("turned.jpg")));
        QVERIFY(jpeg.open(QIODevice::WriteOnly));
        jpeg.write(jpegTurnedRight(40, 20));
        jpeg.close();
        open({jpeg.fileName()});
        // Some adjustment has to be ticked, because a plain copy keeps the bytes and with them the
        // stored 40 x 20. The hue slider itself is left alone.
        tab_->CHKHUE->setChecked(true);
        tab_->Edit4->setText(to);
        runOk();
        // QImage loads the stored pixels without applying the EXIF turn, so the swapped size shows
        // that the pixels themselves were rotated.
        QCOMPARE(QImage(to + QStringLiteral("/turned.jpg")).size(), QSize(20, 40));
    }

    void editModePreviewsBuildOnTheAppliedPicture() {
        open({picture(QStringLiteral("grey.png"), QColor(100, 100, 100))});
        tab_->RDBTEDIT->click();
        tab_->setSliderValue(tab_->TrackBar6, 0.2);
        QVERIFY(std::abs(qRed(tab_->image5().pixel(1, 1)) - 151) <= 1);
        // image5 shows the adjusted result while image10 stays at the base until a box is ticked.
        QCOMPARE(qRed(tab_->image10().pixel(1, 1)), 100);
        tab_->CHKBRIGHT->setChecked(true); // what is shown becomes the base
        QVERIFY(std::abs(qRed(tab_->image10().pixel(1, 1)) - 151) <= 1);
        tab_->setSliderValue(tab_->TrackBar7, 0.0); // contrast 0: flat middle grey, brightness kept at 0
        // Contrast 0 takes every value to 127.5. If the brightness of 0.2 already in the base were
        // added again, this would be about 178.
        QVERIFY(std::abs(qRed(tab_->image5().pixel(1, 1)) - 128) <= 1);
        // Opening files resets the sliders.
        open({file(QStringLiteral("grey.png"))});
        // The neutral values are 0 for TrackBar6 and 1 for the other two.
        QCOMPARE(tab_->sliderValue(tab_->TrackBar6), 0.0);
        QCOMPARE(tab_->sliderValue(tab_->TrackBar7), 1.0);
        QCOMPARE(tab_->sliderValue(tab_->TrackBar9), 1.0);
    }

    void editModeWritesAdjustedCopiesAndEmptiesTheList() {
        const QString to = folder(QStringLiteral("to"));
        open({picture(QStringLiteral("grey.png"), QColor(100, 100, 100))});
        tab_->RDBTEDIT->click();
        // The result is exactly 72.5, so the tolerance of one below accepts either rounding.
        tab_->setSliderValue(tab_->TrackBar7, 2.0);
        tab_->CHKCONTRAST->setChecked(true);
        tab_->Edit4->setText(to);
        runOk();
        // (100 - 127.5) x 2 + 127.5
        QVERIFY(std::abs(qRed(QImage(to + QStringLiteral("/grey.png")).pixel(0, 0)) - 72) <= 1);
        QCOMPARE(tab_->ListBox11->count(), 0);
    }

    void doubleClicksHandPicturesToTheEditor() {
        // The first picture has a size of its own, so the size found in the editor shows which one
        // was handed over.
        open({picture(QStringLiteral("a.png"), Qt::red, 80, 50), picture(QStringLiteral("b.png"), Qt::blue)});
        window_->session().NEEDSAVE_FLG = true; // pending edits are settled first
        QTest::mouseDClick(tab_->Image5, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!window_->session().NEEDSAVE_FLG);
        QCOMPARE(window_->editTab()->Image1->picture().size(), QSize(80, 50));
        // A row opens its file in the editor.
        tab_->ListBox11->setCurrentRow(1);
        emit tab_->ListBox11->itemDoubleClicked(tab_->ListBox11->item(1));
        QCOMPARE(window_->activeTab(), MainTab::Edit);
        QCOMPARE(window_->session().CURRENT_PATH, file(QStringLiteral("b.png")));
    }

    void sendHandsThePathsInOrder() {
        // "b" comes before "a" on purpose: a sorted list of attachments would fail the
        // comparisons.
        const QStringList sources{picture(QStringLiteral("b.png"), Qt::red),
                                  picture(QStringLiteral("a.png"), Qt::blue)};
        // With no composer the files stay listed and the user is told.
        open(sources);
        tab_->RDBTSEND->click();
        tab_->setMailComposer(nullptr);
        runOk();
        QCOMPARE(prompter_.warnings,
                 QStringList{QStringLiteral("Mail is not set up yet: the files were not sent.")});
        QCOMPARE(tab_->ListBox11->count(), 2);
        FakeMailComposer mail;
        tab_->setMailComposer(&mail);
        // No files are opened again here: the refused send left both rows in the list, and this
        // run uses them.
        runOk();
        QCOMPARE(mail.composed, QList<QStringList>{sources});
        QCOMPARE(tab_->ListBox11->count(), 0);
        // The window's mail panel takes them in list order and comes forward.
        auto* panel = window_->findChild<MailPanel*>();
        // The tab must stop pointing at the local fake before that goes out of scope, and setting
        // the panel does this too.
        tab_->setMailComposer(panel);
        open(sources);
        runOk();
        QStringList attached;
        for (const MailAttachment& attachment : panel->outgoingAttachments()) {
            attached.append(attachment.path);
        }
        QCOMPARE(attached, sources);
        QCOMPARE(window_->activeTab(), MainTab::CloudEMail);
        QCOMPARE(tab_->ListBox11->count(), 0);
    }

    void importAndExportAreNotAvailableYet_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("import") << "RDBImport"
                                << "Import is not available yet.";
        QTest::newRow("export") << "RDBExport"
                                << "Export is not available yet.";
    }
    void importAndExportAreNotAvailableYet() {
        QFETCH(QString, button);
        QFETCH(QString, message);
        open({picture(QStringLiteral("a.png"), Qt::red)});
        tab_->findChild<QRadioButton*>(button)->click();
        // A valid location is given so that the missing-location message cannot come first.
        tab_->Edit4->setText(files_.path());
        runOk();
        QCOMPARE(prompter_.warnings, QStringList{message});
        QCOMPARE(tab_->ListBox11->count(), 1);
    }

    void mergeTwelveLaysOutTheFirstTwelve() {
        QStringList sources;
        for (int i = 0; i < 14; ++i) {
            // 400 x 300 pictures are drawn at a quarter: 100 x 75.
            sources.append(picture(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')),
                                   i == 12 ? Qt::green : Qt::red, 400, 300));
        }
        open(sources);
        tab_->RDBMERG->click();
        tab_->Edit4->setText(file(QStringLiteral("sheet")));
        runOk();
        // A sheet name without a suffix gets .jpg, and the field is updated to show the name
        // really used.
        QCOMPARE(tab_->Edit4->text(), file(QStringLiteral("sheet.jpg")));
        const QImage sheet(file(QStringLiteral("sheet.jpg")));
        QCOMPARE(sheet.size(), QSize(860, 800));
        const QColor corner = sheet.pixelColor(855, 795);
        QVERIFY2(std::abs(corner.red() - 0xF0) < 6 && std::abs(corner.green() - 0xF8) < 6 &&
                     corner.blue() > 248,
                 qPrintable(corner.name()));
        // Seven fit in the first row (10 + 7 x 110 = 780), the next five in the second.
        QVERIFY(qRed(sheet.pixel(10 + 6 * 110 + 50, 40)) > 200);
        // The second row starts at y = 10 + 75 + 20 = 105. Column 4, counted from 0, holds the
        // twelfth picture.
        QVERIFY(qRed(sheet.pixel(10 + 4 * 110 + 50, 10 + 75 + 20 + 40)) > 200);
        // The 13th (green) is not there: the sheet shows through.
        QVERIFY(qGreen(sheet.pixel(10 + 5 * 110 + 50, 10 + 75 + 20 + 40)) > 240);
        // Neither Qt::green nor Qt::red has any blue, so a high blue value means the pale sheet
        // and not a thirteenth picture.
        QVERIFY(qBlue(sheet.pixel(10 + 5 * 110 + 50, 10 + 75 + 20 + 40)) > 240);
        // A merge only reads its sources, so all 14 stay listed, including the two it did not use.
        QCOMPARE(tab_->ListBox11->count(), 14);
        QCOMPARE(tab_->image5().size(), QSize(860, 800));
        QVERIFY(prompter_.warnings.isEmpty());
    }

    void htmlMakesAnAlbumAndKeepsTheList() {
        RecordingOpener opener;
        tab_->setPageOpener(&opener);
        const QStringList sources{picture(QStringLiteral("a.png"), Qt::red, 400, 300),
                                  picture(QStringLiteral("b.png"), Qt::blue, 300, 400)};
        open(sources);
        tab_->RDBTHTML->click();
        QVERIFY(tab_->Panel7->isVisible());
        tab_->Panel7->Edit7->setText(QStringLiteral("Trip"));
        tab_->Edit4->setText(file(QStringLiteral("album.htm")));
        runOk();
        QCOMPARE(opener.opened.size(), 1);
        QVERIFY2(QFileInfo(opener.opened.first()).isFile(), qPrintable(opener.opened.first()));
        QVERIFY(QFileInfo(file(QStringLiteral("ZVNQ_ThumbNails"))).isDir());
        QCOMPARE(tab_->ListBox11->count(), 2);
        QVERIFY(tab_->BTOKBtn->isEnabled());
        // The opener is a local object, so the tab has to let go of it before the test returns.
        tab_->setPageOpener(nullptr);
    }

    void cancelKeepsWhatWasNotDone() {
        const QString to = folder(QStringLiteral("to"));
        QStringList sources;
        for (int i = 0; i < 12; ++i) {
            // The large pictures and the blur make each file slow enough for Cancel to arrive
            // while some are still waiting.
            sources.append(picture(QStringLiteral("p%1.png").arg(i), Qt::red, 1600, 1200));
        }
        open(sources);
        tab_->CHKBLUR->setChecked(true);
        tab_->setSliderValue(tab_->TrackBar9, 10);
        tab_->Edit4->setText(to);
        tab_->BTOKBtn->click();
        QVERIFY(tab_->isRunning());
        // The controls that could change the run's input are locked while it is under way.
        QVERIFY(!tab_->BTOKBtn->isEnabled() && !tab_->Edit4->isEnabled() && !tab_->ListBox11->isEnabled());
        QVERIFY(tab_->cancelButton->isVisible());
        // Waits until the progress text names a file, so the cancel reaches a run that is really
        // working.
        QTRY_VERIFY(tab_->progressLabel->text().contains(QStringLiteral(" of 12: ")));
        tab_->cancelButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!tab_->isRunning(), 60000);
        QVERIFY(tab_->BTOKBtn->isEnabled());
        const QStringList written = QDir(to).entryList(QDir::Files);
        QVERIFY(written.size() < 12);
        QVERIFY(hiddenFiles(to).isEmpty());
        for (const QString& name : written) {
            // Cancelling may not leave a half-written file under a final name: each one present
            // must load at its full size.
            QCOMPARE(QImage(to + QLatin1Char('/') + name).size(), QSize(1600, 1200));
        }
        // Written files leave the list and the others stay, so OK can be pressed again to finish.
        // With 3 written, 9 rows remain.
        QCOMPARE(tab_->ListBox11->count(), 12 - written.size());
        QVERIFY(prompter_.warnings.value(0).contains(QStringLiteral("(cancelled)")));
    }

    void closingDuringARunStopsIt() {
        const QString to = folder(QStringLiteral("to"));
        QStringList sources;
        for (int i = 0; i < 12; ++i) {
            sources.append(picture(QStringLiteral("p%1.png").arg(i), Qt::red, 1600, 1200));
        }
        open(sources);
        tab_->CHKBLUR->setChecked(true);
        tab_->Edit4->setText(to);
        tab_->BTOKBtn->click();
        QTRY_VERIFY(tab_->progressLabel->text().contains(QStringLiteral(" of 12: ")));
        // Destroys the window in the middle of the run. The folder is checked straight afterwards
        // with no waiting, so the work must have ended by the time this returns.
        cleanup();
        QVERIFY(hiddenFiles(to).isEmpty());
        // How many files were finished depends on timing, and none is acceptable. Those present
        // must be whole.
        for (const QString& name : QDir(to).entryList(QDir::Files)) {
            QCOMPARE(QImage(to + QLatin1Char('/') + name).size(), QSize(1600, 1200));
        }
    }
};

QTEST_MAIN(BatchTabTest)
#include "tst_batchtab.moc"
