#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "sharing/CloudPages.h"
#include "sharing/CloudPanel.h"
#include "sharing/FittedPicture.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace lumetra;

namespace {

QByteArray jpegBytes(QColor colour, QSize size = QSize(64, 48)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class CloudPanelTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Session> session_;
    FakePrompter prompter_;
    FakeFileDialogs dialogs_;
    std::unique_ptr<CloudPanel> panel_;
    int albumAdds_ = 0;
    QStringList showAdds_;

    template <class W>
    W* find(const char* name) {
        W* widget = panel_->findChild<W*>(QString::fromLatin1(name));
        if (!widget) {
            qWarning("missing %s", name);
        }
        return widget;
    }

private Q_SLOTS:
    void init() {
        AppPaths paths;
        paths.rootPath = dir_.path();
        session_ = std::make_unique<Session>(paths);
        session_->WKDWNLD_PATH = dir_.filePath(QStringLiteral("Pictures")) + QDir::separator();
        prompter_.warnings.clear();
        dialogs_.requests.clear();
        albumAdds_ = 0;
        showAdds_.clear();
        CloudPanelServices services;
        services.prompter = &prompter_;
        services.dialogs = &dialogs_;
        services.addToAlbum = [this] { ++albumAdds_; };
        services.addToShow = [this](const QString& path) { showAdds_.append(path); };
        panel_ = std::make_unique<CloudPanel>(*session_, std::move(services));
        panel_->resize(640, 600);
    }
    void cleanup() { panel_.reset(); }

    // Every control carries its name and its caption or hint.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        const auto row = [](const char* name, const char* caption, const char* hint = "") {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption)
                                << QString::fromLatin1(hint);
        };
        row("GConnectBtn", "Connect");
        row("GUploadBtn", "Upload");
        row("GDownloadBtn", "Download");
        row("CldHelpBtn", "Help");
        row("flickrConnectBtn", "Connect");
        row("flUploadBtn", "Upload");
        row("flDownloadBtn", "Download");
        row("CldFlHelpBtn", "Help");
        row("FBConnectBtn", "Connect");
        row("FBUploadBtn", "Upload");
        row("FBDownloadBtn", "Download");
        row("FBFeedBtn", "Feed");
        row("DBCrtFolderBtn", "Folder");
        row("DBDownloadBtn", "Download");
        row("DBUploadBtn", "Upload");
        row("DBConnectBtn", "Connect");
        row("Label43", "Photo to Send");
        row("Image13", "", "Photo to Send");
        row("Edit13C", "", "Name of Photo to Send");
        row("Label44", "Received Photo");
        row("Image14", "", "Photo Received from Selected Cloud Service");
        row("Edit14", "", "Name of Photo Received");
        row("CldOpenBtn", "Open", "Open Photo or Multimedia File");
        row("CMBALBUMS2", "", "Add Photo Received to Photo Album");
        row("CAddAlbBtn", "Add");
        row("CMBSLS2", "", "Add Photo Received to Slide Show Selected");
        row("CAddSlsBtn", "Add");
        row("RDPHOTOCLD", "Download Photo Only", "Download One Photo Selected");
        row("RDALBUMCLD", "Download Selected Album", "Download entire Photo Album Selected");
        row("ProgressBar1", "");
        row("ProgressLabel", "");
        row("FileName", "");
        row("Created", "");
        row("Size", "");
        row("ToolBar7", "");
        row("GrpCld", "");
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QWidget* widget = panel_->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        }
        QCOMPARE(text, caption);
        QCOMPARE(widget->toolTip(), hint);
    }

    // Captions and names of the pages as they are known: "flickr" is TabFaceBook, "Facebook" TabFlickr;
    // each list on its page, with its columns.
    void pagesAndLists_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<int>>("widths");
        const QStringList titleDescription{QStringLiteral("Title"), QStringLiteral("Description")};
        const QStringList fileDescription{QStringLiteral("FileName"), QStringLiteral("Description")};
        QTest::newRow("ListVewAlbs") << 0 << "Google"
                                     << "TabGoogle"
                                     << "ListVewAlbs" << titleDescription << QList<int>{200};
        QTest::newRow("ListVewPhots") << 0 << "Google"
                                      << "TabGoogle"
                                      << "ListVewPhots" << fileDescription << QList<int>{200};
        QTest::newRow("ListVewSets") << 1 << "flickr"
                                     << "TabFaceBook"
                                     << "ListVewSets" << titleDescription << QList<int>{};
        QTest::newRow("ListVewPhots2") << 1 << "flickr"
                                       << "TabFaceBook"
                                       << "ListVewPhots2" << fileDescription << QList<int>{};
        QTest::newRow("CloudListView3")
            << 2 << "Facebook"
            << "TabFlickr"
            << "CloudListView3" << QStringList{QStringLiteral("Title"), QStringLiteral("Date")}
            << QList<int>{240};
        QTest::newRow("CloudListView4")
            << 2 << "Facebook"
            << "TabFlickr"
            << "CloudListView4" << QStringList{QStringLiteral("FileName"), QStringLiteral("Date")}
            << QList<int>{240};
        QTest::newRow("CloudListView1")
            << 2 << "Facebook"
            << "TabFlickr"
            << "CloudListView1"
            << QStringList{QStringLiteral("Like"), QStringLiteral("User"), QStringLiteral("Notes"),
                           QStringLiteral("Date (dd/mm/yy)")}
            << QList<int>{};
        QTest::newRow("TreeView4") << 3 << "DropBox"
                                   << "TabDropBox"
                                   << "TreeView4" << QStringList{} << QList<int>{};
    }
    void pagesAndLists() {
        QFETCH(int, page);
        QFETCH(QString, caption);
        QFETCH(QString, pageName);
        QFETCH(QString, list);
        QFETCH(QStringList, columns);
        QFETCH(QList<int>, widths);
        QTabWidget* tabs = find<QTabWidget>("TabControl3");
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(page), caption);
        QCOMPARE(tabs->widget(page)->objectName(), pageName);
        auto* view = tabs->widget(page)->findChild<QTreeWidget*>(list);
        QVERIFY2(view, qPrintable(list + QStringLiteral(" not on ") + pageName));
        if (!columns.isEmpty()) {
            QCOMPARE(view->columnCount(), columns.size());
            for (int i = 0; i < columns.size(); ++i) {
                QCOMPARE(view->headerItem()->text(i), columns[i]);
            }
            for (int i = 0; i < widths.size(); ++i) {
                QCOMPARE(view->columnWidth(i), widths[i]);
            }
        }
        QVERIFY(panel_->lists().contains(view) || list == QStringLiteral("TreeView4"));
    }

    void startState() {
        QVERIFY(find<QRadioButton>("RDPHOTOCLD")->isChecked());
        QVERIFY(find<QTreeWidget>("CloudListView1")->isHidden());
        QVERIFY(!find<QTreeWidget>("CloudListView3")->isHidden());
        QVERIFY(find<QWidget>("ProgressBar1")->isHidden());
        for (const char* name :
             {"GUploadBtn", "GDownloadBtn", "flUploadBtn", "flDownloadBtn", "FBUploadBtn", "FBDownloadBtn",
              "FBFeedBtn", "DBCrtFolderBtn", "DBDownloadBtn", "DBUploadBtn"}) {
            QVERIFY2(!find<QWidget>(name)->isEnabled(), name);
        }
        QCOMPARE(panel_->lists().size(), 7);
    }

    // The layout: each lower list under the upper one, 3 apart, both as wide as their page; the
    // download choice below the two name boxes.
    void layout() {
        panel_->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
        const struct {
            int page;
            const char* upper;
            const char* lower;
        } pairs[] = {{0, "ListVewAlbs", "ListVewPhots"},
                     {1, "ListVewSets", "ListVewPhots2"},
                     {2, "CloudListView3", "CloudListView4"}};
        QTabWidget* tabs = panel_->TabControl3;
        for (const auto& pair : pairs) {
            tabs->setCurrentIndex(pair.page);
            QApplication::processEvents();
            auto* upper = find<QTreeWidget>(pair.upper);
            auto* lower = find<QTreeWidget>(pair.lower);
            QCOMPARE(lower->geometry().top(), upper->geometry().bottom() + 1 + 3);
            QCOMPARE(lower->width(), upper->width());
            QVERIFY(upper->width() >= tabs->currentWidget()->width() - 10);
            QVERIFY(lower->geometry().bottom() >= tabs->currentWidget()->height() - 10);
        }
        const int choiceTop = panel_->GrpCld->mapTo(panel_.get(), QPoint()).y();
        for (QWidget* name :
             {static_cast<QWidget*>(panel_->Edit13C), static_cast<QWidget*>(panel_->Edit14)}) {
            QVERIFY(choiceTop >= name->mapTo(panel_.get(), QPoint(0, name->height())).y());
        }
    }

    void tabChangeDisablesAlbumDownloadOnDropbox() {
        QTabWidget* tabs = panel_->TabControl3;
        panel_->RDALBUMCLD->setChecked(true);
        for (int page : {1, 2, 0}) {
            tabs->setCurrentIndex(page);
            QVERIFY(panel_->RDALBUMCLD->isEnabled());
        }
        tabs->setCurrentIndex(3);
        QVERIFY(!panel_->RDALBUMCLD->isEnabled());
        QVERIFY(panel_->RDPHOTOCLD->isChecked());
        tabs->setCurrentIndex(2);
        QVERIFY(panel_->RDALBUMCLD->isEnabled());
    }

    void feedButtonToggles() {
        panel_->show();
        auto* feed = find<QTreeWidget>("CloudListView1");
        auto* albums = find<QTreeWidget>("CloudListView3");
        auto* button = find<QPushButton>("FBFeedBtn");
        panel_->FBFeedBtnClick();
        QCOMPARE(button->text(), QStringLiteral("Albums"));
        QVERIFY(!feed->isHidden());
        QVERIFY(albums->isHidden());
        panel_->FBFeedBtnClick();
        QCOMPARE(button->text(), QStringLiteral("Load Feed"));
        QVERIFY(feed->isHidden());
        QVERIFY(!albums->isHidden());
    }

    void openLoadsThePhotoToSend() {
        const QString file = dir_.filePath(QStringLiteral("beach.jpg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(jpegBytes(Qt::blue));
        out.close();
        dialogs_.answers = {{}, {file}};
        panel_->CldOpenBtnClick(); // cancelled: nothing
        QVERIFY(panel_->Image13->picture().isNull());
        panel_->CldOpenBtnClick();
        QCOMPARE(panel_->Image13->picture().size(), QSize(64, 48));
        QCOMPARE(panel_->Edit13C->text(), QStringLiteral("beach.jpg"));
        QVERIFY(dialogs_.requests.last().nameFilters.first().startsWith(QStringLiteral("Bitmap")));
    }

    // A received photo goes into the album as it came; a different file of that name stays as it was
    // and the entry names a free file holding the received photo. The same photo again reuses its file.
    void addToAlbumKeepsAnExistingDifferentFile() {
        QDir().mkpath(session_->WKDWNLD_PATH);
        const QString taken = session_->WKDWNLD_PATH + QStringLiteral("Sunset.jpg");
        const QByteArray mine = jpegBytes(Qt::red);
        QFile out(taken);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(mine);
        out.close();

        panel_->CMBALBUMS2->addItems({QStringLiteral("Holidays")});
        panel_->CMBALBUMS2->setCurrentIndex(0);
        const QByteArray received = jpegBytes(Qt::green);
        QSignalSpy shown(panel_.get(), &CloudPanel::previewShown);
        panel_->showPicture(received, QStringLiteral("Sunset.jpg"), QStringLiteral("Sunset"));
        QVERIFY(shown.wait());
        QCOMPARE(panel_->Edit14->text(), QStringLiteral("Sunset"));

        panel_->CAddAlbBtnClick();
        QCOMPARE(albumAdds_, 1);
        QCOMPARE(readAll(taken), mine);
        const QString kept = session_->WKDWNLD_PATH + QStringLiteral("Sunset (2).jpg");
        QCOMPARE(session_->CURRENT_PATH, kept);
        QCOMPARE(readAll(kept), received);
        QCOMPARE(session_->CURR_PHOTOALBUM, QStringLiteral("Holidays"));
        QCOMPARE(session_->CURR_TYPE, QStringLiteral("DA"));

        panel_->CAddAlbBtnClick();
        QCOMPARE(session_->CURRENT_PATH, kept);
        QVERIFY(!QFile::exists(session_->WKDWNLD_PATH + QStringLiteral("Sunset (3).jpg")));

        panel_->CMBSLS2->addItems({QStringLiteral("Show")});
        panel_->CMBSLS2->setCurrentIndex(0);
        panel_->CAddSlsBtnClick();
        QCOMPARE(showAdds_, QStringList{kept});
        QCOMPARE(session_->CURRENT_SLIDESHOW, QStringLiteral("Show"));
    }

    void longAlbumNameIsCut() {
        panel_->CMBALBUMS2->addItem(QString(80, u'a'));
        panel_->CMBALBUMS2->setCurrentIndex(0);
        panel_->showPicture(jpegBytes(Qt::gray), QStringLiteral("x"), QStringLiteral("Photo"));
        panel_->CAddAlbBtnClick();
        QCOMPARE(session_->CURR_PHOTOALBUM.size(), 50);
    }

    // Save As keeps the service's bytes, adds ".jpg" to a name without one, and remembers the folder.
    void savePhotoAs() {
        const QByteArray received = jpegBytes(Qt::yellow);
        panel_->showPicture(received, QStringLiteral("p"), QStringLiteral("Harbour"));
        const QString folder = dir_.filePath(QStringLiteral("chosen"));
        QDir().mkpath(folder);
        dialogs_.answers = {{}, {folder + QStringLiteral("/harbour  ")}};
        QVERIFY(!panel_->SavePhotoAs(QStringLiteral("Save Photo from Google Photos")));
        QCOMPARE(dialogs_.requests.first().title, QStringLiteral("Save Photo from Google Photos"));
        QCOMPARE(dialogs_.requests.first().filterIndex, 2);
        QCOMPARE(dialogs_.requests.first().initialPath,
                 session_->WKDWNLD_PATH + QStringLiteral("Harbour.jpg"));
        QVERIFY(panel_->SavePhotoAs(QStringLiteral("Save Photo from Google Photos")));
        QCOMPARE(readAll(folder + QStringLiteral("/harbour.jpg")), received);
        QCOMPARE(session_->WKDWNLD_PATH, folder + QDir::separator());
    }

    // A preview for a row no longer chosen is dropped; the current one shows.
    void stalePreviewDropped() {
        panel_->show();
        QSignalSpy shown(panel_.get(), &CloudPanel::previewShown);
        const cloud::Request first = panel_->showPicture(jpegBytes(Qt::red, QSize(400, 300)),
                                                         QStringLiteral("a"), QStringLiteral("A"));
        const cloud::Request second =
            panel_->showPicture(jpegBytes(Qt::blue, QSize(40, 30)), QStringLiteral("b"), QStringLiteral("B"));
        QVERIFY(shown.wait());
        QThreadPool::globalInstance()->waitForDone(); // the first decode is done too, and its answer
        QCoreApplication::processEvents();            // has been delivered
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().value<cloud::Request>(), second);
        QVERIFY(first != second);
        QCOMPARE(panel_->Image14->picture().size(), QSize(40, 30));
        QCOMPARE(panel_->Edit14->text(), QStringLiteral("B"));
    }
};

QTEST_MAIN(CloudPanelTest)
#include "tst_cloudpanel.moc"
