// The web album panel: its controls, the checks before a run, the replace question, and the end of a
// run (the first page opened, or a warning), with a scripted prompter and a recording opener.
#include "Fakes.h"
#include "batch/PageOpener.h"
#include "batch/WebAlbumPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

namespace {

// Stands in for the real page opener: it keeps the paths in call order and reports success, so a
// test can compare exactly what the panel asked to open without a browser starting.
class RecordingOpener : public PageOpener {
public:
    QStringList opened;
    bool openPage(const QString& path) override {
        opened.append(path);
        return true;
    }
};

// Writes count small JPEG files, p0.jpg upwards, into the pictures folder under dir and returns
// their paths in the same order. mkpath succeeds on a folder that is already there, so calling it
// on every pass does no harm.
QStringList pictures(const QTemporaryDir& dir, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths.append(dir.filePath(QStringLiteral("pictures/p%1.jpg").arg(i)));
        QDir().mkpath(dir.filePath(QStringLiteral("pictures")));
        QImage image(160, 120, QImage::Format_RGB32);
        // The remainder keeps the hue within the 0 to 359 that fromHsv accepts: picture 8 gets
        // 320, and picture 9 would reach 360 but wraps to 0.
        image.fill(QColor::fromHsv(i * 40 % 360, 200, 200));
        image.save(paths.last());
    }
    return paths;
}

// Lists subfolders and hidden entries as well as plain files, so an exact comparison with the
// result also catches leftovers such as a temporary file. A folder that does not exist gives an
// empty list.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        files.append(info.fileName());
    }
    return files;
}

} // namespace

class TestWebAlbumPanel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controlsStartAsTheyShould();
    void useButtonsAndColoursChangeTheSettings();
    void badBoxIsRefusedBeforeAnythingIsWritten_data();
    void badBoxIsRefusedBeforeAnythingIsWritten();
    void locationWithoutAPageNameIsRefused();
    void replaceQuestionGuardsExistingPages();
    void bareNameGoesToTheRootFolderAndOpensWhenDone();
    void failedAlbumWarnsAndOpensNothing();
    void unreadablePicturesAreNamedAfterTheRun();
    void chosenLocationFillsAnEmptyTitle();

private:
    // Qt Test calls init before and cleanup after each test function, and for each data row too,
    // so these four are created afresh every time and no warnings, questions or files carry over
    // from one test to the next.
    QTemporaryDir* dir_ = nullptr;
    FakePrompter* prompter_ = nullptr;
    RecordingOpener* opener_ = nullptr;
    WebAlbumPanel* panel_ = nullptr;
};

void TestWebAlbumPanel::init() {
    dir_ = new QTemporaryDir;
    prompter_ = new FakePrompter;
    opener_ = new RecordingOpener;
    // The root folder is made before the panel that receives its path; a location given as a bare
    // name ends up in here.
    QDir().mkpath(dir_->filePath(QStringLiteral("root")));
    panel_ = new WebAlbumPanel(dir_->filePath(QStringLiteral("root")), *prompter_, *opener_);
    panel_->show();
    // The window has to be on screen and active before a field can hold the keyboard focus, which
    // the test for bad sizes reads through QApplication::focusWidget.
    QVERIFY(QTest::qWaitForWindowExposed(panel_));
    panel_->activateWindow();
}

void TestWebAlbumPanel::cleanup() {
    // The panel goes first because it was handed the prompter and the opener by reference. The
    // temporary folder goes last, and its destructor removes the files the test made.
    delete panel_;
    delete opener_;
    delete prompter_;
    delete dir_;
}

void TestWebAlbumPanel::controlsStartAsTheyShould() {
    QCOMPARE(panel_->objectName(), QStringLiteral("Panel7"));
    // Looks a field up by object name, giving null when there is none, so a renamed control shows
    // up here even if its member still compiles.
    const auto edit = [this](const char* name) { return panel_->findChild<QLineEdit*>(QLatin1String(name)); };
    QVERIFY(edit("Edit7") && edit("Edit7")->text().isEmpty());
    // Edit5 holds the height and Edit6 the width, so the starting box is 100 wide and 80 high.
    QCOMPARE(edit("Edit5")->text(), QStringLiteral("80"));
    QCOMPARE(edit("Edit6")->text(), QStringLiteral("100"));
    auto* aspect = panel_->findChild<QCheckBox*>(QStringLiteral("CHKASPECTRATIO"));
    QCOMPARE(aspect->text(), QStringLiteral("Maintain Picture Aspect Ratio (Height/Width)"));
    QVERIFY(aspect->isChecked());
    QCOMPARE(panel_->findChild<QGroupBox*>(QStringLiteral("RDUSE"))->title(),
             QStringLiteral(" Create HTML Pages for Local or Web Use "));
    auto* local = panel_->findChild<QRadioButton*>(QStringLiteral("RDUSE1"));
    auto* web = panel_->findChild<QRadioButton*>(QStringLiteral("RDUSE2"));
    QCOMPARE(local->text(), QStringLiteral("Use HTML Pages on Local Computer"));
    QCOMPARE(web->text(), QStringLiteral("Use HTML Pages on the Web"));
    QVERIFY(local->isChecked() && !web->isChecked());
    QCOMPARE(panel_->findChild<QComboBox*>(QStringLiteral("CMBCLRB"))->currentText(),
             QStringLiteral("White"));
    QCOMPARE(panel_->findChild<QComboBox*>(QStringLiteral("CMBCLRT"))->currentText(),
             QStringLiteral("Black"));
    auto* zip = panel_->findChild<QCheckBox*>(QStringLiteral("CHKZIP"));
    QCOMPARE(zip->text(), QStringLiteral("Create Zip File using Title as Name"));
    QVERIFY(!zip->isChecked());
    // The captions are compared by text and in no particular order. QVERIFY2 prints the caption
    // that was not found.
    QStringList labels;
    for (const QLabel* label : panel_->findChildren<QLabel*>()) {
        labels.append(label->text());
    }
    for (const char* caption : {"Title:", "Height:", "Width:", "BackGround", "Text Color"}) {
        QVERIFY2(labels.contains(QLatin1String(caption)), caption);
    }
}

void TestWebAlbumPanel::useButtonsAndColoursChangeTheSettings() {
    QSignalSpy use(panel_, &WebAlbumPanel::useClicked);
    // The local button starts out checked, so the web button is clicked first and each of the two
    // clicks is a real change. Each must add one signal.
    QTest::mouseClick(panel_->RDUSE2, Qt::LeftButton);
    QCOMPARE(use.size(), 1);
    QTest::mouseClick(panel_->RDUSE1, Qt::LeftButton);
    QCOMPARE(use.size(), 2);
    // The second click left the local button checked. Every value from here on is moved away from
    // its default, except the background colour, so a setting that was not read from its control
    // would show.
    panel_->RDUSE2->setChecked(true);
    // findText gives -1 when the colour is not in the list, which would clear the selection and
    // make the Navy comparison below fail.
    panel_->CMBCLRT->setCurrentIndex(panel_->CMBCLRT->findText(QStringLiteral("Navy")));
    panel_->CHKZIP->setChecked(true);
    panel_->CHKASPECTRATIO->setChecked(false);
    panel_->Edit7->setText(QStringLiteral(" Trip "));
    const WebAlbumSettings settings = panel_->settings();
    QVERIFY(!settings.localUse && settings.zip && !settings.keepAspect);
    QCOMPARE(settings.textColor, QStringLiteral("Navy"));
    QCOMPARE(settings.backColor, QStringLiteral("White"));
    // The spaces around the title survive: settings() hands the text over as typed.
    QCOMPARE(settings.title, QStringLiteral(" Trip "));
}

// Each row breaks one side of the box and keeps the other at its default, so the field expected to
// take the focus is the one at fault: Edit6 for the width, Edit5 for the height. With 100 by 900,
// for example, the width is fine and Edit5 must be focused.
void TestWebAlbumPanel::badBoxIsRefusedBeforeAnythingIsWritten_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("focused");
    QTest::newRow("zero width") << "0"
                                << "80"
                                << "Edit6";
    QTest::newRow("no digits") << "wide"
                               << "80"
                               << "Edit6";
    QTest::newRow("too tall") << "100"
                              << "900"
                              << "Edit5";
}

void TestWebAlbumPanel::badBoxIsRefusedBeforeAnythingIsWritten() {
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, focused);
    const QStringList paths = pictures(*dir_, 2);
    panel_->Edit6->setText(width);
    panel_->Edit5->setText(height);
    // The location is a usable one in a folder that does not exist yet, so the size is the sole
    // reason to refuse, and the missing site folder afterwards proves that nothing was created.
    QCOMPARE(panel_->run(paths, dir_->filePath(QStringLiteral("site/album.Htm"))),
             WebAlbumPanel::Start::RefusedSize);
    QCOMPARE(prompter_->warnings.size(), 1);
    // The focus change may need the event loop, so the comparison is retried for a while. With no
    // focused widget it compares an empty string instead of following a null pointer.
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                 focused);
    QVERIFY(!QFileInfo::exists(dir_->filePath(QStringLiteral("site"))));
    QVERIFY(!panel_->isRunning());
}

void TestWebAlbumPanel::locationWithoutAPageNameIsRefused() {
    const QStringList paths = pictures(*dir_, 1);
    QDir().mkpath(dir_->filePath(QStringLiteral("site/old.d")));
    // Three ways of giving no page name: a path ending in a slash, a path that is an existing
    // folder in spite of its dot, and nothing but blanks.
    for (const QString& location : {dir_->filePath(QStringLiteral("site/")),
                                    dir_->filePath(QStringLiteral("site/old.d")), QStringLiteral("   ")}) {
        // Cleared on each pass so that the comparison below sees exactly one warning per location.
        prompter_->warnings.clear();
        QCOMPARE(panel_->run(paths, location), WebAlbumPanel::Start::RefusedLocation);
        QCOMPARE(prompter_->warnings,
                 QStringList{QStringLiteral("You must Enter a Name for the HTML Pages.")});
    }
    QCOMPARE(filesUnder(dir_->filePath(QStringLiteral("site"))), QStringList{QStringLiteral("old.d")});
    QVERIFY(opener_->opened.isEmpty());
}

void TestWebAlbumPanel::replaceQuestionGuardsExistingPages() {
    const QStringList paths = pictures(*dir_, 31); // two pages
    const QString site = dir_->filePath(QStringLiteral("site"));
    QDir().mkpath(site);
    // The clash is on the second page, not on the name passed to run, so the panel has to work out
    // all page names before it asks.
    QFile old(site + QStringLiteral("/album2.Htm"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old page") == 8);
    old.close();

    prompter_->answer = [](const QString&) { return false; };
    QCOMPARE(panel_->run(paths, site + QStringLiteral("/album.Htm")), WebAlbumPanel::Start::RefusedLocation);
    QCOMPARE(prompter_->questions, QStringList{QStringLiteral("Do you want to Replace HTML File - ") + site +
                                               QStringLiteral("/album2.Htm")});
    // The first page, album.Htm, had no clash, yet it is missing after the refusal: the question
    // comes before the first write.
    QCOMPARE(filesUnder(site), QStringList{QStringLiteral("album2.Htm")});

    prompter_->answer = [](const QString&) { return true; };
    // The spy is attached before run so that the signal cannot be missed.
    QSignalSpy finished(panel_, &WebAlbumPanel::finished);
    QCOMPARE(panel_->run(paths, site + QStringLiteral("/album.Htm")), WebAlbumPanel::Start::Started);
    QVERIFY(!panel_->Edit7->isEnabled()); // settings stay as they are while the album is made
    // Waiting runs the event loop that the album needs to finish, and gives false after a minute.
    // The signal's first argument tells whether the run succeeded.
    QVERIFY(finished.wait(60000));
    QVERIFY(finished.at(0).at(0).toBool());
    QVERIFY(panel_->Edit7->isEnabled());
    QFile replaced(site + QStringLiteral("/album2.Htm"));
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    // The title field is still empty, so the page title begins with the space that stands before
    // the page count.
    QVERIFY(replaced.readAll().startsWith("<TITLE> (2  of   2)</TITLE>"));
    QCOMPARE(opener_->opened, QStringList{site + QStringLiteral("/album.Htm")});

    // An archive of the same name is asked about too.
    panel_->CHKZIP->setChecked(true);
    // The archive takes its name from the title, Trip.Zip, while the pages use the fresh name
    // trip, so the archive is the one file left to ask about.
    panel_->Edit7->setText(QStringLiteral("Trip"));
    QFile zip(site + QStringLiteral("/Trip.Zip"));
    QVERIFY(zip.open(QIODevice::WriteOnly) && zip.write("someone's zip") > 0);
    zip.close();
    prompter_->questions.clear();
    prompter_->answer = [](const QString&) { return false; };
    QCOMPARE(panel_->run(paths, site + QStringLiteral("/trip.Htm")), WebAlbumPanel::Start::RefusedLocation);
    QCOMPARE(prompter_->questions, QStringList{QStringLiteral("Do you want to Replace HTML File - ") + site +
                                               QStringLiteral("/Trip.Zip")});
    QVERIFY(!QFileInfo::exists(site + QStringLiteral("/trip.Htm")));
}

void TestWebAlbumPanel::bareNameGoesToTheRootFolderAndOpensWhenDone() {
    const QStringList paths = pictures(*dir_, 3);
    QSignalSpy progress(panel_, &WebAlbumPanel::progress);
    QSignalSpy status(panel_, &WebAlbumPanel::statusChanged);
    QSignalSpy finished(panel_, &WebAlbumPanel::finished);
    QCOMPARE(panel_->run(paths, QStringLiteral("album")), WebAlbumPanel::Start::Started);
    // No event loop runs between the two calls, so the first album is still in progress. The
    // refused call must leave it alone, which the location and the single opened page below
    // confirm.
    QCOMPARE(panel_->run(paths, QStringLiteral("again")), WebAlbumPanel::Start::Busy);
    QVERIFY(finished.wait(60000));
    const QString page = dir_->filePath(QStringLiteral("root/album.Htm"));
    QCOMPARE(panel_->lastLocation(), page);
    QVERIFY(QFileInfo::exists(page));
    QCOMPARE(opener_->opened, QStringList{page});
    // One progress signal per picture, with the text as its third argument.
    QCOMPARE(progress.size(), 3);
    QVERIFY(progress.last().at(2).toString().startsWith(u"ReSizing File - "));
    QVERIFY(status.last().at(0).toString().startsWith(u"     3 Pictures Added - "));
    QVERIFY(prompter_->warnings.isEmpty());
}

void TestWebAlbumPanel::failedAlbumWarnsAndOpensNothing() {
    const QStringList paths = pictures(*dir_, 2);
    // A plain file stands where the album's folder should be, so the folder cannot be made. The
    // checks before the run let this through, and the failure arrives with finished instead.
    QFile blocker(dir_->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy finished(panel_, &WebAlbumPanel::finished);
    QCOMPARE(panel_->run(paths, dir_->filePath(QStringLiteral("blocker/album.Htm"))),
             WebAlbumPanel::Start::Started);
    QVERIFY(finished.wait(60000));
    QVERIFY(!finished.at(0).at(0).toBool());
    QCOMPARE(prompter_->warnings.size(), 1);
    QVERIFY2(prompter_->warnings[0].startsWith(u"Error Creating HTML Page - "),
             qPrintable(prompter_->warnings[0]));
    QVERIFY(opener_->opened.isEmpty());
}

void TestWebAlbumPanel::unreadablePicturesAreNamedAfterTheRun() {
    QStringList paths = pictures(*dir_, 2);
    // The missing picture sits between two good ones, so the run has to carry on past it. The
    // album still counts as a success and is opened, with one warning that names the path.
    paths.insert(1, dir_->filePath(QStringLiteral("pictures/gone.jpg")));
    QSignalSpy finished(panel_, &WebAlbumPanel::finished);
    QCOMPARE(panel_->run(paths, dir_->filePath(QStringLiteral("site/a.Htm"))), WebAlbumPanel::Start::Started);
    QVERIFY(finished.wait(60000));
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(opener_->opened.size(), 1);
    QCOMPARE(prompter_->warnings.size(), 1);
    QVERIFY(prompter_->warnings[0].contains(paths[1]));
}

void TestWebAlbumPanel::chosenLocationFillsAnEmptyTitle() {
    // A title of blanks counts as empty and is filled with the whole path. The second location
    // finds a real title and must not overwrite it.
    panel_->Edit7->setText(QStringLiteral("  "));
    panel_->takeChosenLocation(QStringLiteral("/home/me/Sites/a.htm"));
    QCOMPARE(panel_->Edit7->text(), QStringLiteral("/home/me/Sites/a.htm"));
    panel_->takeChosenLocation(QStringLiteral("/other/b.htm"));
    QCOMPARE(panel_->Edit7->text(), QStringLiteral("/home/me/Sites/a.htm"));
}

// Supplies main with a QApplication, which the widgets need. The moc file is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWebAlbumPanel)
#include "tst_webalbumpanel.moc"
