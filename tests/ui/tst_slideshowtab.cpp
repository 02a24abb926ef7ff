/*
 * Runs the slide show tab inside a complete main window and compares what the user would see with
 * what reaches the table files. A test usually files shows through the store with seed(), opens
 * the window with startWindow(), acts on widgets through small helpers, then checks treeText()
 * against pictureRecords(), musicRecords() and headerNames(), which read the files again. File
 * dialogs and questions are answered by fakes, so a test must set its answers before the action
 * that asks. The data folder, the fakes and the window are shared members: init() empties the
 * folder before a test and cleanup() closes the window after it.
 */
#include "Fakes.h"
#include "FullDisk.h"

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "app/Session.h"
#include "app/StockIcons.h"
#include "filters/FilterRegistry.h"
#include "organizer/EntryPictures.h"
#include "slideshow/ShowPreview.h"
#include "slideshow/SlideShowStore.h"
#include "slideshow/SlideShowTab.h"
#include "slideshow/SlideShowTree.h"
#include "store/Table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/stat.h>

using namespace lumetra;

// Lets the settings travel in a QVariant, which is how QSignalSpy keeps signal arguments;
// runHandsTheSettingsToThePlayer() takes them out again with value(). The macro specialises a Qt
// template and so has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(lumetra::ShowPlaySettings)

namespace {

// A picture of a show as the tests file it: path, time text and transition.
struct Slide {
    // Need not name a real file: most tests use paths such as "/p/a.jpg" that exist nowhere. The
    // extension decides the table, so a path ending in .mp3 is filed as music.
    QString path;
    QString time; // a time item such as " 7 Seconds"
    // A name from the transition list, such as "FadeTransition"; left empty for music, whose
    // records hold no time or transition.
    QString effect;
};

// Qt Test calls the private slots in the order they are declared, with init() before and cleanup()
// after each test function, and once per row where a slot of the same name ending in _data
// supplies rows. Helpers stay outside the slots section, or they would be run as tests themselves.
class SlideShowTabTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QTemporaryDir cache_;
    // Both fakes are handed to the window as plain pointers, so they are declared before window_:
    // members are destroyed in reverse order, and the window goes first.
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    std::unique_ptr<MainWindow> window_;
    // Found inside window_ and owned by it. It dangles after window_.reset() until startWindow()
    // looks it up again.
    SlideShowTab* tab_ = nullptr;

    QString root_; // the data folder; dir_ unless a test puts it elsewhere

    // Worked out from root_ at each call, so it follows a test that moves the data folder.
    QString showFolder() const { return root_ + QStringLiteral("/SlideShow"); }

    // Files shows into the tables before the window starts, as an earlier run would have.
    void seed(const QString& show, const QList<Slide>& slides, const ShowHeader& header = {}) {
        // The session and the store are local, so they are gone before a window opens the same
        // files. Calling seed() again with another name adds a show to the existing tables; an
        // empty slide list leaves a show that has a header and no files.
        AppPaths paths;
        paths.rootPath = root_;
        paths.createDataFolders();
        Session session(paths);
        SlideShowStore store(session);
        store.OpenShowTables(showFolder());
        // Neither SaveShowHeader() nor AddToShow() is given a show name; both file under the
        // session's current show, so this has to be set before them.
        session.CURRENT_SLIDESHOW = show;
        store.SaveShowHeader(header);
        // One commit per table, not one per file.
        Table::Batch pictures(store.pictures());
        Table::Batch music(store.audio());
        for (const Slide& slide : slides) {
            store.AddToShow(slide.path, slide.time, slide.effect);
        }
        pictures.commit();
        music.commit();
    }

    // Drops an earlier window before building the next, so a second call within one test reads the
    // tables from disk afresh, as a restart of the program would. Shows have to be seeded before
    // this call.
    void startWindow() {
        window_.reset();
        AppPaths paths;
        paths.rootPath = root_;
        // "Styles/" is appended with no separator in between, so DATA_DIR has to end in a slash.
        paths.macAppPath = QStringLiteral(DATA_DIR);
        paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
        window_ = std::make_unique<MainWindow>(paths, &dialogs_, &prompter_);
        window_->show();
        window_->setActiveTab(MainTab::SlideShow);
        tab_ = window_->findChild<SlideShowTab*>(QStringLiteral("TabSlideShow"));
        QVERIFY(tab_);
        // Anything said during start-up is dropped, because the tests compare whole lists of
        // questions and warnings. The answer is put back to yes here, so a test that wants a no
        // must set it after startWindow().
        prompter_.questions.clear();
        prompter_.warnings.clear();
        prompter_.answer = [](const QString&) { return true; };
    }

    // The toolbar belongs to the window and not to the tab, so the search starts at window_. A
    // name that is not found gives null.
    QToolButton* toolButton(const char* name) {
        return window_->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    // The records of a table file as "Name|Path|TranTime|TranEffect" (pictures) or "Name|Path" (music),
    // read from the file itself.
    QStringList records(const QString& file, bool pictures) {
        // A separate Table on the same file sees only what has been written to disk, so a change
        // that stayed in the window's memory would not pass.
        Table table(pictures ? slideShowPicturesSchema() : slideShowAudioSchema());
        table.setFileName(showFolder() + QStringLiteral("/") + file);
        table.open();
        // ID order is the order of filing, which lets a test pick a record by position, as in
        // pictureRecords()[2].
        table.setOrdering(QStringLiteral("ID"));
        QStringList rows;
        for (table.first(); !table.eof(); table.next()) {
            QStringList row = {table.value(QStringLiteral("Name")).toString(),
                               table.value(QStringLiteral("Path")).toString()};
            // The time is stored without its unit but with its leading blank: " 5 Seconds" comes
            // back as " 5", giving a row such as "Beach|/p/a.jpg| 5|FadeTransition".
            if (pictures) {
                row << table.value(QStringLiteral("TranTime")).toString()
                    << table.value(QStringLiteral("TranEffect")).toString();
            }
            rows.append(row.join(u'|'));
        }
        return rows;
    }
    QStringList pictureRecords() { return records(QStringLiteral("SlideShows.cds"), true); }
    QStringList musicRecords() { return records(QStringLiteral("SlideShowsAUD.cds"), false); }
    QStringList headerNames() {
        Table table(slideShowHeaderSchema());
        table.setFileName(showFolder() + QStringLiteral("/SlideShowsHDR.cds"));
        table.open();
        QStringList names;
        for (table.first(); !table.eof(); table.next()) {
            names.append(table.value(QStringLiteral("Name")).toString());
        }
        return names;
    }

    // The tree as "show: file, file" lines, files by their file name.
    QStringList treeText() {
        // Works from the item data and not from the captions, so the wording of a row does not
        // matter. For "/p/a.jpg" the last slash is at 2 and mid(3) gives "a.jpg". A show without
        // files yields its name, a colon and a blank, as in "Odd: ".
        QStringList lines;
        for (int i = 0; i < tab_->TreeView2->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* top = tab_->TreeView2->topLevelItem(i);
            QStringList files;
            for (int j = 0; j < top->childCount(); ++j) {
                const QString path = top->child(j)->data(0, ShowPathRole).toString();
                files.append(path.mid(path.lastIndexOf(u'/') + 1));
            }
            lines.append(top->data(0, ShowNameRole).toString() + QStringLiteral(": ") + files.join(u','));
        }
        return lines;
    }

    // The show's name is part of the inner loop's condition, so the rows of other shows are
    // skipped even when they hold the same file. The slash put before the name keeps "a.jpg" from
    // matching "/p/ba.jpg". Gives null if nothing matches, which click() turns into a failure.
    QTreeWidgetItem* fileItem(const QString& show, const QString& fileName) {
        for (int i = 0; i < tab_->TreeView2->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tab_->TreeView2->topLevelItem(i);
            for (int j = 0; j < top->childCount() && top->data(0, ShowNameRole) == show; ++j) {
                if (top->child(j)->data(0, ShowPathRole).toString().endsWith(u'/' + fileName)) {
                    return top->child(j);
                }
            }
        }
        return nullptr;
    }

    QTreeWidgetItem* showItem(const QString& show) {
        for (int i = 0; i < tab_->TreeView2->topLevelItemCount(); ++i) {
            if (tab_->TreeView2->topLevelItem(i)->data(0, ShowNameRole) == show) {
                return tab_->TreeView2->topLevelItem(i);
            }
        }
        return nullptr;
    }

    // The item is made current first because TreeView2Click() takes no argument. The handler is
    // called directly, so no mouse position or scrolling is involved.
    void click(QTreeWidgetItem* item) {
        QVERIFY(item);
        tab_->TreeView2->setCurrentItem(item);
        tab_->TreeView2Click();
    }

    void chooseShow(const QString& name) {
        const int index = tab_->CMBSLS->findText(name);
        QVERIFY(index >= 0);
        tab_->CMBSLS->setCurrentIndex(index);
        // Qt emits activated() only for a choice made by the user, and setCurrentIndex() does not
        // count as one, so the signal is sent by hand.
        tab_->CMBSLS->activated(index);
    }

    void chooseTransition(const QString& name) {
        const QList<QListWidgetItem*> found = tab_->ListBox4->findItems(name, Qt::MatchExactly);
        // The name must occur exactly once, or the choice would be ambiguous. setCurrentItem()
        // emits no itemClicked(), hence the explicit signal after it.
        QCOMPARE(found.size(), 1);
        tab_->ListBox4->setCurrentItem(found.first());
        tab_->ListBox4->itemClicked(found.first());
    }

    // Takes a position in the list, not seconds. Positions 0 to 17 stand for 3 to 20 seconds, so 4
    // is " 7 Seconds" and 7 is "10 Seconds"; 18 and 19 are 25 and 30 seconds, and 20 is the blank
    // entry.
    void chooseTime(int index) {
        tab_->CMBTIME->setCurrentIndex(index);
        tab_->CMBTIME->activated(index);
    }

    void typeTime(const QString& text) {
        tab_->CMBTIME->lineEdit()->setText(text);
        // setText() does not emit editingFinished(); sending it stands for pressing Return or
        // leaving the field.
        tab_->CMBTIME->lineEdit()->editingFinished();
    }

    void triggerMenu(const QString& text) {
        for (QAction* action : tab_->PopupMenu2->actions()) {
            if (action->text() == text) {
                // Returning at the first match means the failure below is reached only when no
                // entry has this text.
                action->trigger();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no menu entry ") + text));
    }

    // Writes a plain 64 x 48 picture below dir_, even when root_ points elsewhere, and returns its
    // full path, or an empty string if it could not be saved. Names ending in ".png" become PNG
    // files, all others JPEG.
    QString writePhoto(const QString& name, QColor colour = Qt::darkCyan) {
        QString path = dir_.filePath(QStringLiteral("photos/") + name);
        // init() removes the whole folder between tests, so the subfolder has to be made again
        // before saving.
        QDir().mkpath(dir_.filePath(QStringLiteral("photos")));
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(colour);
        if (!photo.save(path, name.endsWith(QLatin1String(".png")) ? "PNG" : "JPEG")) {
            return {};
        }
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        qRegisterMetaType<ShowPlaySettings>();
        // Thumbnails go to a cache of the test's own.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    }

    void init() {
        // The folder is emptied and made again under the same path, so no test finds the tables of
        // the one before. root_ is reset as well, because the full disk test points it at its own
        // mount.
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        dialogs_.answers.clear();
        dialogs_.requests.clear();
        root_ = dir_.path();
    }

    // Qt Test also calls this after a failed test, so the window is closed before the next init()
    // deletes the folder under it.
    void cleanup() { window_.reset(); }

    void controlsCarryTheirTextsHintsAndStartStates() {
        startWindow();
        // What one widget is expected to carry. An empty text is also the right value for widgets
        // that have no caption, such as combo boxes and lists.
        struct Control {
            const char* name;
            QString text;
            QString hint;
        };
        const QList<Control> controls = {
            {"CMBSLS", {}, "Select Slide Show or Enter Name for New Slide Show"},
            {"Label37", "Select Slide Show:", {}},
            {"Label38", "Create New Slide Show:", {}},
            {"Edit12", {}, "Enter Slide Show Description"},
            {"SSNewBtn", "New Show", "Create New Slide Show"},
            {"SSSaveBtn", "Save", "Save New Slide Show"},
            {"SSRunBtn", "Run Show", {}},
            {"SSStopBtn", "All", {}},
            {"CMBTIME", {}, "Select Time to Show Photo"},
            {"ListBox4", {}, "Select Transition Effect between Photos"},
            {"CHKSTRETCH", "Stretch Photo", {}},
            {"GRPSLIDE", " 2 or 3D ", "Select object to display Photo"},
            {"RD2D", "2D", {}},
            {"RDCUBE", "Cube", {}},
            {"RDSPHERE", "Sphere", {}},
            {"RDTRIANGLE", "Cone", {}},
            {"RDCYLNDR", "Cylinder", {}},
            {"GRPSSSIZE", " Select Size of Slide Show Window ", "Select Size of Photo Display on Screen"},
            {"RDSSSIZE0", " 25 Percent of Screen", {}},
            {"RDSSSIZE1", " 50 Percent of Screen", {}},
            {"RDSSSIZE2", " 75 Percent of Screen", {}},
            {"RDSSSIZE3", " 100 Percent of Screen", {}},
            {"GRPFRAME", " Set Background Color", {}},
            {"RDFRAME1", "Background", {}},
            {"RDFRAME2", "Inner Frame", {}},
            {"RDFRAME3", "Outer Frame", {}},
            {"SSINNSPINF", {}, "Select Frame Size"},
            {"SSOUTSPINF", {}, "Select Frame Size"},
            {"Label40", "Select BackGround, Inner or Outer Frame, set Color and Size.", {}},
        };
        for (const Control& control : controls) {
            auto* widget = tab_->findChild<QWidget*>(QString::fromLatin1(control.name));
            QVERIFY2(widget, control.name);
            QString text;
            // QAbstractButton covers push buttons, radio buttons and check boxes in one cast. A
            // widget that is none of the three kinds leaves text empty, to match the empty entry
            // in the table.
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                text = button->text();
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                text = group->title();
            }
            QCOMPARE(text, control.text);
            QCOMPARE(widget->toolTip(), control.hint);
        }
        for (const char* name : {"TreeView2", "Edit11", "ColorPicker1", "Image4", "Panel1"}) {
            QVERIFY2(tab_->findChild<QWidget*>(QString::fromLatin1(name)), name);
        }

        // isHidden() tells whether the widget itself was hidden, whatever its parents' state, so
        // these checks do not depend on the window being on screen.
        QVERIFY(tab_->Edit11->isHidden());
        QVERIFY(tab_->Label38->isHidden());
        QVERIFY(tab_->Image4->isHidden());
        QVERIFY(!tab_->CMBSLS->isHidden());
        QCOMPARE(tab_->Edit11->maxLength(), 50);
        QCOMPARE(tab_->Edit12->maxLength(), 150);
        QVERIFY(tab_->RD2D->isChecked());
        QVERIFY(tab_->RDSSSIZE0->isChecked());
        QVERIFY(tab_->RDFRAME1->isChecked());
        for (QSpinBox* spin : {tab_->SSINNSPINF, tab_->SSOUTSPINF}) {
            QCOMPARE(spin->minimum(), 0);
            QCOMPARE(spin->maximum(), 20);
        }
        // Eighteen entries for 3 to 20 seconds, then 25, 30 and a blank one make 21. One-digit
        // times carry a leading blank, which is part of the text that findText() and the
        // comparisons see.
        QCOMPARE(tab_->CMBTIME->count(), 21);
        QCOMPARE(tab_->CMBTIME->currentIndex(), 2);
        QCOMPARE(tab_->CMBTIME->currentText(), QStringLiteral(" 5 Seconds"));
        QCOMPARE(tab_->CMBTIME->itemText(0), QStringLiteral(" 3 Seconds"));
        QCOMPARE(tab_->CMBTIME->itemText(6), QStringLiteral(" 9 Seconds"));
        QCOMPARE(tab_->CMBTIME->itemText(7), QStringLiteral("10 Seconds"));
        QCOMPARE(tab_->CMBTIME->itemText(17), QStringLiteral("20 Seconds"));
        QCOMPARE(tab_->CMBTIME->itemText(18), QStringLiteral("25 Seconds"));
        QCOMPARE(tab_->CMBTIME->itemText(19), QStringLiteral("30 Seconds"));
        QCOMPARE(tab_->CMBTIME->itemText(20), QStringLiteral(" "));
        QStringList transitions;
        for (int i = 0; i < tab_->ListBox4->count(); ++i) {
            transitions.append(tab_->ListBox4->item(i)->text());
        }
        QCOMPARE(transitions, FilterRegistry::instance().filtersIn(QStringLiteral("Transition")));
        // The comparison above would also hold if the registry and the list were both empty; the
        // lower limit rules that out.
        QVERIFY(transitions.size() >= 23);
        QCOMPARE(tab_->ListBox4->currentRow(), 0);
        QStringList menu;
        for (QAction* action : tab_->PopupMenu2->actions()) {
            menu.append(action->text());
        }
        // The line of dashes is an ordinary entry with a text, not a separator, so it counts in
        // this list.
        QCOMPARE(menu, (QStringList{"New Slide Show", "Delete File from Show", "Delete All",
                                    "------------------", "Sort by Name", "Sort by Location",
                                    "Sort by Date Added", "Sort by File Type"}));

        // New and Old alternate.
        tab_->SSNewBtn->click();
        QVERIFY(tab_->CMBSLS->isHidden());
        QVERIFY(tab_->Label37->isHidden());
        QVERIFY(!tab_->Edit11->isHidden());
        QVERIFY(!tab_->Label38->isHidden());
        QCOMPARE(tab_->SSNewBtn->text(), QStringLiteral("Old Show"));
        QCOMPARE(tab_->Edit11->text(), QStringLiteral("New Slide Show"));
        QCOMPARE(tab_->Edit12->text(), QStringLiteral("New Slide Show Description"));
        tab_->SSNewBtn->click();
        QVERIFY(!tab_->CMBSLS->isHidden());
        QVERIFY(tab_->Edit11->isHidden());
        QCOMPARE(tab_->SSNewBtn->text(), QStringLiteral("New Show"));

        // The clock: the date and time as the locale writes them, with seconds.
        auto* clock = window_->findChild<QLabel*>(QStringLiteral("Label35"));
        QVERIFY(clock);
        // Only the date at the start is compared, since the seconds may move on between the
        // clock's last tick and this line.
        QVERIFY2(clock->text().startsWith(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)),
                 qPrintable(clock->text()));
    }

    // "flat" says whether the controls that matter only in 2D should be showing after the button
    // is clicked.
    void aThreeDimensionalDisplayHidesTheFlatOnlyControls_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("flat");
        QTest::newRow("cube") << "RDCUBE" << false;
        QTest::newRow("sphere") << "RDSPHERE" << false;
        QTest::newRow("cone") << "RDTRIANGLE" << false;
        QTest::newRow("cylinder") << "RDCYLNDR" << false;
        QTest::newRow("back to 2D") << "RD2D" << true;
    }

    void aThreeDimensionalDisplayHidesTheFlatOnlyControls() {
        QFETCH(QString, button);
        QFETCH(bool, flat);
        startWindow();
        tab_->RDCUBE->click(); // from 3-D, so that going back to 2D is a change too
        tab_->findChild<QRadioButton*>(button)->click();
        for (QWidget* control :
             std::initializer_list<QWidget*>{tab_->RDFRAME2, tab_->RDFRAME3, tab_->SSINNSPINF,
                                             tab_->SSOUTSPINF, tab_->Label40, tab_->CHKSTRETCH}) {
            QCOMPARE(control->isHidden(), !flat);
        }
        // These apply to both kinds of display, so they stay whichever button was clicked.
        for (QWidget* control :
             std::initializer_list<QWidget*>{tab_->RDFRAME1, tab_->ColorPicker1, tab_->GRPSSSIZE}) {
            QVERIFY(!control->isHidden());
        }
    }

    // Every setting goes into the header and comes back when the show is chosen again, Cylinder
    // included; values out of range in a header change nothing or are held in range.
    void settingsComeBackWhenTheShowIsChosen() {
        ShowHeader odd;
        odd.pcntScreen = 7;
        odd.geomDisp = 9;
        odd.description = QStringLiteral("odd codes");
        seed(QStringLiteral("Odd"), {}, odd);
        {
            // A colour written by another program with bits above 32, and frame widths out of range.
            Table headers(slideShowHeaderSchema());
            headers.setFileName(showFolder() + QStringLiteral("/SlideShowsHDR.cds"));
            headers.open();
            QVERIFY(headers.locate(QStringLiteral("Name"), {QStringLiteral("Odd")}));
            headers.edit();
            // Only the low 32 bits form a colour: 0x3FF102030 cut to 32 bits is 0xFF102030, the
            // value expected below. The widths 99 and -4 should come back as 20 and 0, the ends of
            // the spin boxes' range.
            headers.setValue(QStringLiteral("BackColor"), 0x3FF102030LL);
            headers.setValue(QStringLiteral("InnFrmSiz"), 99);
            headers.setValue(QStringLiteral("OutFrmSiz"), -4);
            headers.post();
        }
        startWindow();
        // The frame button is clicked first because it decides which of the three colours
        // ColorPicker1Click() sets. Setting the picker's colour alone changes none of them.
        const auto pick = [&](QRadioButton* target, QColor colour) {
            target->click();
            tab_->setPickerColour(colour);
            tab_->ColorPicker1Click();
        };
        pick(tab_->RDFRAME1, QColor(10, 20, 30));
        pick(tab_->RDFRAME2, QColor(200, 100, 50, 128));
        pick(tab_->RDFRAME3, QColor(1, 2, 3));
        tab_->SSINNSPINF->setValue(7);
        tab_->SSOUTSPINF->setValue(12);
        tab_->CHKSTRETCH->setChecked(true);
        tab_->RDSSSIZE2->click();
        tab_->RDCYLNDR->click();
        tab_->SSNewBtn->click();
        tab_->Edit11->setText(QStringLiteral("Beach"));
        tab_->Edit12->setText(QStringLiteral("Sand and sea"));
        toolButton("SaveBtn")->click();
        QVERIFY(prompter_.warnings.isEmpty());
        QCOMPARE(headerNames(), (QStringList{"Odd", "Beach"}));

        // The cylinder and the 75 percent size are still selected from above, so unknown codes
        // that changed a button would show. Choosing a show also narrows the tree to it, so Beach
        // is missing from treeText() here.
        chooseShow(QStringLiteral("Odd"));
        QCOMPARE(tab_->Edit12->text(), QStringLiteral("odd codes"));
        QCOMPARE(tab_->BACKGRND_CLR, 0xFF102030u);
        QCOMPARE(tab_->SSINNSPINF->value(), 20);
        QCOMPARE(tab_->SSOUTSPINF->value(), 0);
        QVERIFY(tab_->RDCYLNDR->isChecked());  // code 9: no display button changes
        QVERIFY(tab_->RDSSSIZE2->isChecked()); // code 7: no size button changes
        QCOMPARE(treeText(), QStringList{"Odd: "});

        // Moves display and size away from Beach's values first; otherwise finding them right
        // afterwards would not prove that they were read from the header.
        tab_->RD2D->click();
        tab_->RDSSSIZE0->click();
        chooseShow(QStringLiteral("Beach"));
        QCOMPARE(tab_->Edit11->text(), QStringLiteral("Beach"));
        QCOMPARE(window_->session().CURRENT_SLIDESHOW, QStringLiteral("Beach"));
        QCOMPARE(tab_->Edit12->text(), QStringLiteral("Sand and sea"));
        QVERIFY(tab_->RDCYLNDR->isChecked());
        QVERIFY(tab_->RDSSSIZE2->isChecked());
        QCOMPARE(tab_->BACKGRND_CLR, QColor(10, 20, 30).rgba());
        QCOMPARE(tab_->INNERFRAM_CLR, QColor(200, 100, 50, 128).rgba());
        QCOMPARE(tab_->OUTERFRAM_CLR, QColor(1, 2, 3).rgba());
        QCOMPARE(tab_->SSINNSPINF->value(), 7);
        QCOMPARE(tab_->SSOUTSPINF->value(), 12);
        QVERIFY(tab_->CHKSTRETCH->isChecked());
        QVERIFY(tab_->CHKSTRETCH->isHidden()); // a cylinder: no frames or stretching in sight
        QCOMPARE(treeText(), QStringList{"Beach: "});
        tab_->SSStopBtn->click(); // "All"
        // The tree lists shows by name, so Beach precedes Odd although Odd was filed first.
        QCOMPARE(treeText(), (QStringList{"Beach: ", "Odd: "}));
    }
    // A new show named by typing (nothing else pressed after it) takes three pictures and a song from
    // the toolbar's Open; its header is written first, so the show is listed with them.
    void filesAddedToANewShowAreListedBelowIt() {
        seed(QStringLiteral("Park"), {{QStringLiteral("/p/park.jpg"), QStringLiteral(" 5 Seconds"),
                                       QStringLiteral("FadeTransition")}});
        startWindow();
        QToolButton* open = toolButton("TOpenBtn");
        QVERIFY(open->isEnabled()); // the tree has items
        tab_->SSNewBtn->click();
        tab_->Edit11->selectAll();
        QTest::keyClicks(tab_->Edit11, QStringLiteral("  Beach Trip "));
        // The name reaches the session while it is being typed, without the blanks around it: "
        // Beach Trip " becomes "Beach Trip".
        QCOMPARE(window_->session().CURRENT_SLIDESHOW, QStringLiteral("Beach Trip"));
        tab_->RDSSSIZE1->click();
        chooseTime(7); // "10 Seconds"
        chooseTransition(QStringLiteral("SwirlTransition"));
        // The outer list holds one answer, the inner one the files chosen in that dialog. The song
        // sits between pictures and has a capital extension, so sorting files into tables cannot
        // depend on position or case.
        dialogs_.answers = {{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.png"),
                             QStringLiteral("/m/song.MP3"), QStringLiteral("/p/c.jpg")}};
        open->click();
        QCOMPARE(dialogs_.requests.last().title,
                 QStringLiteral("Open Pictures To View or Add To Favorites or Slide Show"));
        QVERIFY(prompter_.warnings.isEmpty());
        // All three pictures get the time and transition chosen before Open, and IDs follow the
        // order of the dialog. The show filed earlier keeps its record.
        QCOMPARE(pictureRecords(),
                 (QStringList{"Park|/p/park.jpg| 5|FadeTransition", "Beach Trip|/p/a.jpg|10|SwirlTransition",
                              "Beach Trip|/p/b.png|10|SwirlTransition",
                              "Beach Trip|/p/c.jpg|10|SwirlTransition"}));
        QCOMPARE(musicRecords(), QStringList{"Beach Trip|/m/song.MP3"});
        QCOMPARE(headerNames(), (QStringList{"Park", "Beach Trip"}));
        // Within a show the pictures come first and the music last, although c.jpg was chosen
        // after the song.
        QCOMPARE(treeText(), (QStringList{"Beach Trip: a.jpg,b.png,c.jpg,song.MP3", "Park: park.jpg"}));
        QVERIFY(tab_->CMBSLS->findText(QStringLiteral("Beach Trip")) >= 0);
        QVERIFY(fileItem(QStringLiteral("Beach Trip"), QStringLiteral("a.jpg"))
                    ->text(0)
                    .startsWith(QStringLiteral("   a.jpg - /p/a.jpg - 10 Seconds - SwirlTransition - ")));
        // Save was never pressed in this test, so the size code 1, from RDSSSIZE1, can only have
        // been written by adding the files.
        Table headers(slideShowHeaderSchema());
        headers.setFileName(showFolder() + QStringLiteral("/SlideShowsHDR.cds"));
        headers.open();
        QVERIFY(headers.locate(QStringLiteral("Name"), {QStringLiteral("Beach Trip")}));
        QCOMPARE(headers.value(QStringLiteral("PcntScreen")).toInt(), 1);
    }

    void aBlankNameOrTooLongAPathIsToldAndTheRestAdded() {
        seed(QStringLiteral("Park"), {});
        startWindow();
        tab_->SSNewBtn->click();
        tab_->Edit11->selectAll();
        // Three blanks count as no name: the warning appears and none of the chosen files is
        // filed.
        QTest::keyClicks(tab_->Edit11, QStringLiteral("   "));
        dialogs_.answers = {{QStringLiteral("/p/a.jpg")}};
        toolButton("TOpenBtn")->click();
        QCOMPARE(prompter_.warnings,
                 QStringList{"You must Enter a Slide Show Name and Description before saving."});
        QVERIFY(pictureRecords().isEmpty());

        prompter_.warnings.clear();
        tab_->Edit11->selectAll();
        QTest::keyClicks(tab_->Edit11, QStringLiteral("Park"));
        // 3 + 200 + 4 = 207 characters, just over the limit of 200 that the warning names. It is
        // put between two good paths to prove that adding goes on after a refused file.
        const QString longPath = QStringLiteral("/p/") + QString(200, u'x') + QStringLiteral(".jpg");
        dialogs_.answers = {{QStringLiteral("/p/a.jpg"), longPath, QStringLiteral("/p/b.jpg")}};
        toolButton("TOpenBtn")->click();
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY(prompter_.warnings[0].contains(longPath));
        QVERIFY(prompter_.warnings[0].contains(QStringLiteral("200 characters")));
        QVERIFY(prompter_.warnings[0].endsWith(QStringLiteral("The other files were added.")));
        QCOMPARE(pictureRecords().size(), 2);
        QCOMPARE(treeText(), QStringList{"Park: a.jpg,b.jpg"});

        // Save without a name writes nothing.
        prompter_.warnings.clear();
        tab_->Edit11->setText(QString());
        tab_->SSSaveBtn->click();
        QCOMPARE(prompter_.warnings,
                 QStringList{"You must Enter a Slide Show Name and Description before saving."});
        // Still a single Park: adding files under an existing name did not file a second header,
        // and neither did the save without a name.
        QCOMPARE(headerNames(), QStringList{"Park"});
    }

    // Clicking a picture shows its own time and transition, read from its record: a name holding
    // " - " is no trouble, and Save then writes the same values back.
    void clickingAPictureChoosesItsTimeAndTransition_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("shownTime");
        QTest::newRow("seven seconds") << "sun.jpg"
                                       << " 7 Seconds"
                                       << "FadeTransition"
                                       << " 7 Seconds";
        QTest::newRow("a name with a dash") << "Sun - Sea.jpg"
                                            << "12 Seconds"
                                            << "SwirlTransition"
                                            << "12 Seconds";
        QTest::newRow("blank time") << "moon.jpg"
                                    << " "
                                    << "WaterTransition"
                                    << " ";
    }

    void clickingAPictureChoosesItsTimeAndTransition() {
        QFETCH(QString, fileName);
        QFETCH(QString, time);
        QFETCH(QString, effect);
        QFETCH(QString, shownTime);
        seed(QStringLiteral("Beach"), {{QStringLiteral("/p/before.jpg"), QStringLiteral("25 Seconds"),
                                        QStringLiteral("PixelateTransition")},
                                       {QStringLiteral("/p/") + fileName, time, effect}});
        startWindow();
        // A picture with another time and transition is clicked first, so the values checked next
        // must come from the second click and not from the start state.
        click(fileItem(QStringLiteral("Beach"), QStringLiteral("before.jpg")));
        QCOMPARE(tab_->CMBTIME->currentText(), QStringLiteral("25 Seconds"));
        click(fileItem(QStringLiteral("Beach"), fileName));
        QCOMPARE(tab_->CMBTIME->currentText(), shownTime);
        QCOMPARE(tab_->ListBox4->currentItem()->text(), effect);
        QVERIFY(tab_->SAVESSPICT_FLG);
        QCOMPARE(window_->session().CURRENT_SSPICTURE, QStringLiteral("/p/") + fileName);
        QCOMPARE(tab_->Edit11->text(), QStringLiteral("Beach"));
        tab_->SSSaveBtn->click();
        QVERIFY(prompter_.warnings.isEmpty());
        // Saving without a change must leave both records as they were. The expected time is made
        // with the store's own timeText(), as the table holds the time without its unit.
        QCOMPARE(pictureRecords(), (QStringList{"Beach|/p/before.jpg|25|PixelateTransition",
                                                "Beach|/p/" + fileName + u'|' +
                                                    SlideShowStore::timeText(time) + u'|' + effect}));

        // The show's own row: nothing chosen for a picture any more.
        click(showItem(QStringLiteral("Beach")));
        QVERIFY(!tab_->SAVESSPICT_FLG);
    }

    // A time or transition chosen while a picture is selected goes into that picture's record in that
    // show only; a typed time is a number of seconds or refused.
    void timeAndTransitionEditsReachOnlyTheSelectedRecord() {
        const QList<Slide> slides = {
            {QStringLiteral("/p/a.jpg"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")},
            {QStringLiteral("/p/b.jpg"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")}};
        // Both shows hold the same paths, so an edit that looked a record up by path alone would
        // change show A too, and the comparison of all records below would notice.
        seed(QStringLiteral("A"), slides);
        seed(QStringLiteral("B"), slides + QList<Slide>{{QStringLiteral("/m/x.mp3"), {}, {}}});
        startWindow();
        click(fileItem(QStringLiteral("B"), QStringLiteral("a.jpg")));
        chooseTransition(QStringLiteral("SwirlTransition"));
        chooseTime(4); // " 7 Seconds"
        QVERIFY(fileItem(QStringLiteral("B"), QStringLiteral("a.jpg"))
                    ->text(0)
                    .contains(QStringLiteral(" -  7 Seconds - SwirlTransition - ")));
        // A text that is no number is refused with one warning, and the field returns to the time
        // before it. The record checked is index 2 because show A's two records come first.
        typeTime(QStringLiteral("about a minute"));
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY(prompter_.warnings[0].contains(QStringLiteral("about a minute")));
        QCOMPARE(tab_->CMBTIME->currentText(), QStringLiteral(" 7 Seconds"));
        QCOMPARE(pictureRecords()[2], QStringLiteral("B|/p/a.jpg| 7|SwirlTransition"));
        // Twenty digits do not fit a 64-bit integer. Such a number is not refused but held at 3600
        // seconds, and a bare 45 gets its unit added.
        typeTime(QStringLiteral("99999999999999999999"));
        QCOMPARE(tab_->CMBTIME->currentText(), QStringLiteral("3600 Seconds"));
        typeTime(QStringLiteral("45"));
        QCOMPARE(tab_->CMBTIME->currentText(), QStringLiteral("45 Seconds"));
        QCOMPARE(tab_->timeItem(), QStringLiteral("45 Seconds"));

        // The music item: no picture record of that path, nothing written anywhere.
        click(fileItem(QStringLiteral("B"), QStringLiteral("x.mp3")));
        chooseTransition(QStringLiteral("WaterTransition"));
        chooseTime(0);
        QCOMPARE(pictureRecords(),
                 (QStringList{"A|/p/a.jpg| 5|FadeTransition", "A|/p/b.jpg| 5|FadeTransition",
                              "B|/p/a.jpg|45|SwirlTransition", "B|/p/b.jpg| 5|FadeTransition"}));
        // Still the one warning from "about a minute": neither the huge number nor the edits on
        // the song's row add another.
        QCOMPARE(prompter_.warnings.size(), 1);

        // Clicking the picture again shows the typed time.
        click(fileItem(QStringLiteral("B"), QStringLiteral("a.jpg")));
        QCOMPARE(tab_->CMBTIME->currentText(), QStringLiteral("45 Seconds"));
    }
    // The toolbar's Delete asks first; the table an item comes from decides which record goes, so a
    // video (filed with the pictures) never takes a song of the same ID with it.
    void deleteAsksAndRemovesFromTheItemsOwnTable_data() {
        // Each row gives the item to select, the answer to the question, and then the exact
        // question, tree and music records expected afterwards.
        QTest::addColumn<QString>("item"); // a file name, or "show"
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("music");
        // The video was filed first but is listed after a.jpg, because pictures are ordered by
        // path and "/p/a.jpg" comes before "/v/clip.mp4". The song follows in the music part.
        QTest::newRow("show, no") << "show" << false << "Do you want to Delete this Slide Show - Beach ?"
                                  << QStringList{"Beach: a.jpg,clip.mp4,song.mp3", "Park: p.jpg"}
                                  << QStringList{"Beach|/m/song.mp3"};
        QTest::newRow("show, yes") << "show" << true << "Do you want to Delete this Slide Show - Beach ?"
                                   << QStringList{"Park: p.jpg"} << QStringList{};
        QTest::newRow("video, no")
            << "clip.mp4" << false
            << "Do you want to Delete this Photo or Music - clip.mp4 from Slide Show Beach ?"
            << QStringList{"Beach: a.jpg,clip.mp4,song.mp3", "Park: p.jpg"}
            << QStringList{"Beach|/m/song.mp3"};
        QTest::newRow("video, yes")
            << "clip.mp4" << true
            << "Do you want to Delete this Photo or Music - clip.mp4 from Slide Show Beach ?"
            << QStringList{"Beach: a.jpg,song.mp3", "Park: p.jpg"} << QStringList{"Beach|/m/song.mp3"};
        QTest::newRow("song, yes")
            << "song.mp3" << true
            << "Do you want to Delete this Photo or Music - song.mp3 from Slide Show Beach ?"
            << QStringList{"Beach: a.jpg,clip.mp4", "Park: p.jpg"} << QStringList{};
    }

    void deleteAsksAndRemovesFromTheItemsOwnTable() {
        QFETCH(QString, item);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QStringList, tree);
        QFETCH(QStringList, music);
        // The video and the song are the first records of their tables: both have ID 1.
        seed(QStringLiteral("Beach"),
             {{QStringLiteral("/v/clip.mp4"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")},
              {QStringLiteral("/p/a.jpg"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")},
              {QStringLiteral("/m/song.mp3"), {}, {}}});
        seed(QStringLiteral("Park"),
             {{QStringLiteral("/p/p.jpg"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")}});
        startWindow();
        click(item == QLatin1String("show") ? showItem(QStringLiteral("Beach"))
                                            : fileItem(QStringLiteral("Beach"), item));
        // Has to come after startWindow(), which sets the answer back to yes.
        prompter_.answer = [yes](const QString&) { return yes; };
        toolButton("DeleteBtn")->click();
        QCOMPARE(prompter_.questions, QStringList{question});
        QCOMPARE(treeText(), tree);
        QCOMPARE(musicRecords(), music);
        // The tree shows what the files hold.
        window_.reset();
        startWindow();
        QCOMPARE(treeText(), tree);
    }

    void menuDeletesFilesUnaskedAndAllShowsAfterAQuestion() {
        for (const char* show : {"Beach", "Park"}) {
            seed(
                QString::fromLatin1(show),
                {{QStringLiteral("/p/a.jpg"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")},
                 {QStringLiteral("/p/b.jpg"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")},
                 {QStringLiteral("/m/song.mp3"), {}, {}}});
        }
        startWindow();
        click(fileItem(QStringLiteral("Park"), QStringLiteral("song.mp3")));
        triggerMenu(QStringLiteral("Delete File from Show")); // only for pictures
        click(fileItem(QStringLiteral("Park"), QStringLiteral("a.jpg")));
        triggerMenu(QStringLiteral("Delete File from Show"));
        QVERIFY(prompter_.questions.isEmpty());
        QCOMPARE(treeText(), (QStringList{"Beach: a.jpg,b.jpg,song.mp3", "Park: b.jpg,song.mp3"}));
        // Four picture records were filed and one is gone. Beach keeps its own a.jpg, although it
        // has the same path as the one deleted from Park.
        QCOMPARE(pictureRecords().size(), 3);
        QVERIFY(!tab_->SAVESSPICT_FLG); // Save cannot bring the deleted picture back

        // One show chosen: only that show, after its own question.
        chooseShow(QStringLiteral("Beach"));
        prompter_.answer = [](const QString&) { return false; };
        triggerMenu(QStringLiteral("Delete All"));
        QCOMPARE(prompter_.questions.last(),
                 QStringLiteral("Do you want to Delete this Slide Show - Beach ?"));
        QCOMPARE(headerNames(), (QStringList{"Beach", "Park"}));
        prompter_.answer = [](const QString&) { return true; };
        // With the same show still chosen, only the answer has changed. After the yes its header,
        // its files and its entry in the combo box are gone, while Park is left as it was.
        triggerMenu(QStringLiteral("Delete All"));
        QCOMPARE(headerNames(), QStringList{"Park"});
        QCOMPARE(treeText(), QStringList{"Park: b.jpg,song.mp3"});
        QCOMPARE(tab_->CMBSLS->count(), 1);

        // The chosen show no longer exists, so now the same menu entry means all shows and asks a
        // different question. All three tables must end up empty, or files would be left without a
        // header.
        triggerMenu(QStringLiteral("Delete All"));
        QCOMPARE(prompter_.questions.last(), QStringLiteral("Do you want to Delete all Slide Shows ?"));
        QVERIFY(headerNames().isEmpty());
        QVERIFY(pictureRecords().isEmpty());
        QVERIFY(musicRecords().isEmpty());
        QCOMPARE(tab_->TreeView2->topLevelItemCount(), 0);
    }

    void sortingRebuildsTheTree() {
        // The paths are picked so that the orders tested differ: by location a/z.png, m/a.jpg,
        // z/m.tif; by type jpg, png, tif; by date the order given here. A sort that did nothing
        // would therefore be noticed.
        seed(QStringLiteral("Beach"),
             {{QStringLiteral("/z/m.tif"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")},
              {QStringLiteral("/a/z.png"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")},
              {QStringLiteral("/m/a.jpg"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")}});
        startWindow();
        QCOMPARE(treeText(), QStringList{"Beach: z.png,a.jpg,m.tif"}); // by path
        triggerMenu(QStringLiteral("Sort by File Type"));
        QCOMPARE(treeText(), QStringList{"Beach: a.jpg,z.png,m.tif"});
        triggerMenu(QStringLiteral("Sort by Date Added"));
        QCOMPARE(treeText(), QStringList{"Beach: m.tif,z.png,a.jpg"});
        triggerMenu(QStringLiteral("Sort by Location"));
        QCOMPARE(treeText(), QStringList{"Beach: z.png,a.jpg,m.tif"});
    }

    // Pictures open in the editor; every video and music type plays on the MultiMedia tab.
    void doubleClickEditsPicturesAndPlaysMedia_data() {
        // "media" tells whether the file should play and not open in the editor. The capital
        // ".MOV" checks that the case of the extension does not matter.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("media");
        QTest::newRow("picture") << "photo.png" << false;
        QTest::newRow("mp4 with the pictures") << "clip.mp4" << true;
        QTest::newRow("avi") << "clip.avi" << true;
        QTest::newRow("mov") << "clip.MOV" << true;
        QTest::newRow("flv") << "clip.flv" << true;
        QTest::newRow("midi music") << "tune.mid" << true;
        QTest::newRow("wav music") << "tune.wav" << true;
    }

    void doubleClickEditsPicturesAndPlaysMedia() {
        QFETCH(QString, fileName);
        QFETCH(bool, media);
        // Only the picture is really written, since the editor has to load it. Video and music
        // paths point to nothing, and the checks need no more than that playing was started.
        const QString path =
            fileName.endsWith(QLatin1String(".png")) ? writePhoto(fileName) : dir_.filePath(fileName);
        QVERIFY(!path.isEmpty());
        seed(QStringLiteral("Beach"),
             {{path, QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")}});
        startWindow();
        QTreeWidgetItem* item = fileItem(QStringLiteral("Beach"), fileName);
        click(item);
        tab_->TreeView2DblClick();
        if (media) {
            // One button has two uses: it reads "Stop" while a medium is up and "All" otherwise,
            // so its text shows which state the tab is in.
            QCOMPARE(tab_->SSStopBtn->text(), QStringLiteral("Stop"));
            QVERIFY(window_->windowTitle().endsWith(path));
            QVERIFY(window_->activeTab() != MainTab::Edit);
            tab_->SSStopBtn->click();
            QCOMPARE(tab_->SSStopBtn->text(), QStringLiteral("All"));
        } else {
            QCOMPARE(window_->activeTab(), MainTab::Edit);
            QCOMPARE(window_->session().CURRENT_PATH, path);
            QCOMPARE(window_->session().CURRENT_SSPICTURE, path);
            QCOMPARE(tab_->SSStopBtn->text(), QStringLiteral("All"));
        }
    }

    void runHandsTheSettingsToThePlayer() {
        seed(QStringLiteral("Beach"),
             {{QStringLiteral("/p/a.jpg"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")}});
        startWindow();
        // The spy records the request with its settings, which arrive as one argument. No window
        // has to be looked at here.
        QSignalSpy runs(tab_, &SlideShowTab::runShowRequested);
        tab_->SSRunBtn->click();
        QCOMPARE(runs.size(), 0); // nothing selected
        click(showItem(QStringLiteral("Beach")));
        tab_->RDSPHERE->click();
        tab_->RDSSSIZE3->click();
        tab_->RDFRAME1->click();
        tab_->setPickerColour(QColor(1, 2, 3));
        tab_->ColorPicker1Click();
        // The picker changes while Background is still chosen, but no click on it follows until
        // Outer Frame is selected. So the background keeps (1, 2, 3) and only the outer frame
        // takes (9, 8, 7).
        tab_->setPickerColour(QColor(9, 8, 7));
        // Back to 2D first, because a 3-D display hides the outer frame button and the size boxes.
        tab_->RD2D->click();
        tab_->RDFRAME3->click();
        tab_->ColorPicker1Click();
        tab_->SSINNSPINF->setValue(4);
        tab_->SSOUTSPINF->setValue(6);
        tab_->CHKSTRETCH->setChecked(true);
        tab_->RDCUBE->click();
        tab_->SSRunBtn->click();
        QCOMPARE(runs.size(), 1);
        const auto settings = runs[0][0].value<ShowPlaySettings>();
        QCOMPARE(settings.show, QStringLiteral("Beach"));
        QCOMPARE(settings.picturesFile, showFolder() + QStringLiteral("/SlideShows.cds"));
        QCOMPARE(settings.audioFile, showFolder() + QStringLiteral("/SlideShowsAUD.cds"));
        QCOMPARE(settings.sizeChoice, 3);
        QCOMPARE(settings.geomDisp, 1);
        // Stretch and the frame values are passed on even though the cube hides their controls;
        // what was set in 2D is kept, not reset.
        QVERIFY(settings.stretch);
        QCOMPARE(settings.backColor, QColor(1, 2, 3).rgba());
        // No colour was picked for the inner frame in this test, so this is its starting value.
        QCOMPARE(settings.innerFrameColor, 0xFF8A2BE2u);
        QCOMPARE(settings.outerFrameColor, QColor(9, 8, 7).rgba());
        QCOMPARE(settings.innerFrameSize, 4);
        QCOMPARE(settings.outerFrameSize, 6);
        QCOMPARE(settings.pickerColor, QColor(9, 8, 7));
    }
    // Run in the real window: the flat display opens the flat player on the chosen show, a 3-D display
    // the 3-D player (which, with no OpenGL here, warns and closes); each returns once its window has
    // gone and leaves its flag clear.
    void runOpensThePlayerOfTheChosenDisplay() {
        seed(QStringLiteral("Beach"), {{writePhoto(QStringLiteral("a.jpg")), QStringLiteral(" 3 Seconds"),
                                        QStringLiteral("FadeTransition")}});
        startWindow();
        click(showItem(QStringLiteral("Beach")));
        QString seen;
        // Queued before the button is clicked, because that click returns only after the player
        // has closed. The timer then fires inside the player's own event loop, notes the window
        // and closes it with Escape.
        QTimer::singleShot(0, [&seen] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QLatin1String("TSSRun1") && top->isVisible()) {
                    seen = top->windowTitle() + u'|' + top->objectName();
                    QTest::keyClick(top, Qt::Key_Escape);
                }
            }
        });
        tab_->RD2D->click();
        tab_->SSRunBtn->click();
        // seen stays empty if no visible player window was found, so this fails when the player
        // did not open.
        QVERIFY2(seen.endsWith(QLatin1String("|TSSRun1")), qPrintable(seen));
        QVERIFY(!window_->session().SLIDESHOW_FLG);

        tab_->RDCYLNDR->click();
        tab_->SSRunBtn->click();
        QCOMPARE(prompter_.warnings,
                 QStringList{QStringLiteral("3-D display is not available on this computer.")});
        QVERIFY(!window_->session().SLIDESHOW2_FLG);
    }

    // Neither the tree's icons nor the preview ever open a pipe, a missing file or a picture that
    // declares more pixels than the limit; those keep the stock symbol and leave the preview empty.
    void picturesThatCannotBeShownAreNeverOpened() {
        const QString photo = writePhoto(QStringLiteral("real.jpg"), Qt::red);
        const QString pipe = dir_.filePath(QStringLiteral("photos/pipe.jpg"));
        // Opening a pipe for reading waits until something opens it for writing. Nothing does
        // here, so an attempt to read it would hang the thread that tried.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString huge = dir_.filePath(QStringLiteral("photos/huge.bmp"));
        {
            // A BMP header declaring 50000 x 50000 pixels, and nothing after it.
            QByteArray bmp("BM");
            // Appends the number's bytes as they lie in memory. BMP fields are little-endian, so
            // this fits a little-endian machine.
            const auto put32 = [&](quint32 v) { bmp.append(reinterpret_cast<const char*>(&v), 4); };
            const auto put16 = [&](quint16 v) { bmp.append(reinterpret_cast<const char*>(&v), 2); };
            // The size field says 70 bytes: 54 of headers and 16 of data. The 54 are a 14-byte
            // file header, counting "BM", and a 40-byte info header, and the same 54 is given
            // below as the start of the pixels.
            put32(54 + 16);
            put32(0);
            put32(54);
            put32(40);
            // 50000 x 50000 are 2.5 billion pixels, about 7.5 GB at 24 bits each, declared by a
            // file of 70 bytes. The refusal has to come from the declared size, before memory is
            // set aside for the picture.
            put32(50000);
            put32(50000);
            put16(1);
            put16(24);
            for (int i = 0; i < 6; ++i) {
                put32(0);
            }
            bmp.append(16, '\0');
            QFile file(huge);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bmp);
        }
        const QString missing = dir_.filePath(QStringLiteral("photos/gone.jpg"));
        QList<Slide> slides;
        for (const QString& path : {photo, pipe, huge, missing}) {
            slides.append({path, QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")});
        }
        seed(QStringLiteral("Beach"), slides);
        startWindow();
        auto* pictures = window_->findChild<EntryPictures*>();
        QVERIFY(pictures);
        // Every row starts with the stock symbol, so the check that three rows still have it means
        // something only once no picture is waiting.
        QTRY_COMPARE_WITH_TIMEOUT(pictures->waiting(), 0, 20000);
        // Copies of one icon share a cache key, which makes it possible to tell the stock symbol
        // from a thumbnail without comparing pixels.
        const qint64 stock = stockIcon(StockIcon::Picture).cacheKey();
        QVERIFY(fileItem(QStringLiteral("Beach"), QStringLiteral("real.jpg"))->icon(0).cacheKey() != stock);
        for (const char* name : {"pipe.jpg", "huge.bmp", "gone.jpg"}) {
            QCOMPARE(fileItem(QStringLiteral("Beach"), QString::fromLatin1(name))->icon(0).cacheKey(), stock);
        }

        // Set up before the click, so that a picture arriving quickly is not missed.
        QSignalSpy arrived(tab_->Image4, &ShowPreview::pictureArrived);
        click(fileItem(QStringLiteral("Beach"), QStringLiteral("real.jpg")));
        QVERIFY(arrived.wait(10000));
        QVERIFY(!tab_->Image4->isHidden());
        QVERIFY(!tab_->Image4->picture().isNull());
        // JPEG does not keep colours exactly, so the centre only has to be strongly red.
        QCOMPARE(tab_->Image4->picture().pixelColor(tab_->Image4->picture().rect().center()).red() > 200,
                 true);
        for (const char* name : {"pipe.jpg", "huge.bmp", "gone.jpg"}) {
            click(fileItem(QStringLiteral("Beach"), QString::fromLatin1(name)));
            // The signal also comes for a picture that cannot be shown, with an empty result.
            // Waiting for it matters because the preview still holds real.jpg when the first of
            // these rows is clicked.
            QVERIFY(arrived.wait(10000));
            QVERIFY2(tab_->Image4->picture().isNull(), name);
        }
    }

    // A show of a thousand pictures is listed at once; the pictures come in afterwards, off the UI
    // thread, and the rows answer clicks meanwhile.
    void aThousandPictureShowIsListedAtOnce() {
        constexpr int kPictures = 1000;
        QList<Slide> slides;
        for (int i = 0; i < kPictures; ++i) {
            // One in ten exists; the rest are missing, as after a folder was moved.
            const QString name = QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            // The number in the name is padded to four digits, as in p0007.jpg, so ordering by
            // path is the same as ordering by number. That is why row 500 can be compared with
            // slides[500] below.
            const QString path = i % 10 == 0 ? writePhoto(name, QColor::fromHsv(i % 360, 200, 220))
                                             : dir_.filePath(QStringLiteral("photos/") + name);
            slides.append({path, QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")});
        }
        seed(QStringLiteral("Big"), slides);
        startWindow();
        QTreeWidgetItem* show = showItem(QStringLiteral("Big"));
        QVERIFY(show);
        QCOMPARE(show->childCount(), kPictures);
        auto* pictures = window_->findChild<EntryPictures*>();
        // Clicked before the wait for the thumbnails, so the selection has to work while they may
        // still be loading.
        click(show->child(500));
        QCOMPARE(window_->session().CURRENT_SSPICTURE, slides[500].path);
        QTRY_COMPARE_WITH_TIMEOUT(pictures->waiting(), 0, 60000);
        int withPicture = 0;
        const qint64 stock = stockIcon(StockIcon::Picture).cacheKey();
        for (int i = 0; i < kPictures; ++i) {
            withPicture += show->child(i)->icon(0).cacheKey() != stock ? 1 : 0;
        }
        // Exactly the 100 files that were written have their own picture; the 900 missing ones
        // keep the stock symbol.
        QCOMPARE(withPicture, kPictures / 10);
        // With this variable set to a folder, a picture of the window is saved there. Row 10 is
        // one of the files that exist, so the preview has something to show.
        if (qEnvironmentVariableIsSet("LUMETRA_SHOTS")) {
            click(show->child(10));
            QTest::qWait(500);
            window_->grab().save(qEnvironmentVariable("LUMETRA_SHOTS") +
                                 QStringLiteral("/slideshow-tab.png"));
        }
    }

    // A table write that fails (the disk is full) is told with the store's reason; the tree stays.
    void aFullDiskIsToldAndTheTreeStays() {
        test::FullDisk disk(8192);
        if (!disk.isMounted()) {
            QSKIP("mounting a small disk needs root");
        }
        // Moved before seed() and startWindow(), since both take the data folder from root_.
        root_ = disk.path();
        seed(QStringLiteral("Beach"),
             {{QStringLiteral("/p/a.jpg"), QStringLiteral(" 5 Seconds"), QStringLiteral("FadeTransition")}});
        startWindow();
        // The space is taken away only once the window is open, so seeding and start-up succeed
        // and the first write to fail is the one under test.
        QVERIFY(disk.leaveFree(0));
        QStringList files;
        for (int i = 0; i < 200; ++i) {
            // These paths are about 160 characters long, below the limit of 200, so the warning
            // that follows cannot be about their length. Two hundred of them make the write large.
            files.append(QStringLiteral("/p/%1/").arg(i) + QString(150, u'x') + QStringLiteral(".jpg"));
        }
        dialogs_.answers = {files};
        click(showItem(QStringLiteral("Beach")));
        toolButton("TOpenBtn")->click();
        // One warning for the whole batch, not one per file. The tree must still show only a.jpg,
        // since none of the new files was filed.
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY2(prompter_.warnings[0].contains(QStringLiteral("full"), Qt::CaseInsensitive),
                 qPrintable(prompter_.warnings[0]));
        QCOMPARE(treeText(), QStringList{"Beach: a.jpg"});
        // Space is given back while the same window stays open, to show that adding works again
        // after a failed write without a restart.
        QVERIFY(disk.leaveFree(qint64{2} * 1024 * 1024));
        prompter_.warnings.clear();
        dialogs_.answers = {{QStringLiteral("/p/b.jpg")}};
        toolButton("TOpenBtn")->click();
        QVERIFY(prompter_.warnings.isEmpty());
        QVERIFY(treeText().first().endsWith(QStringLiteral("b.jpg")));
        window_.reset(); // before the disk goes
    }

    void theTabShowsTheCurrentShowAndOpenWaitsForATree() {
        startWindow();
        QToolButton* open = toolButton("TOpenBtn");
        // With no show filed the tree is empty, and Open stays disabled until it has a row.
        QVERIFY(!open->isEnabled());
        auto* status = window_->findChild<QLabel*>(QStringLiteral("Label3A"));
        QCOMPARE(status->text(), QStringLiteral("New Slide Show"));
        tab_->SSNewBtn->click();
        tab_->Edit11->selectAll();
        QTest::keyClicks(tab_->Edit11, QStringLiteral("Snow"));
        // The status label follows the typing at once; the show is not saved until the next step.
        QCOMPARE(status->text(), QStringLiteral("Snow"));
        tab_->SSSaveBtn->click();
        // Saving gives the tree its first row, a show without files, and that is enough to enable
        // Open.
        QVERIFY(open->isEnabled());
        QCOMPARE(treeText(), QStringList{"Snow: "});
        // Leaving the tab and coming back must not lose the button's state or the current show.
        window_->setActiveTab(MainTab::Edit);
        window_->setActiveTab(MainTab::SlideShow);
        QVERIFY(open->isEnabled());
        QCOMPARE(status->text(), QStringLiteral("Snow"));
    }
};

} // namespace

// Supplies main() with a QApplication, which the widgets need before they can be created. The
// class has Q_OBJECT in a .cpp file, so the code moc generates for it is included right after.
QTEST_MAIN(SlideShowTabTest)
#include "tst_slideshowtab.moc"
