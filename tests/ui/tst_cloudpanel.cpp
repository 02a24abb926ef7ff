/*
 * Drives the cloud sharing panel through its widgets and slots and checks what the user sees, what
 * lands on disk and what the services hold. Before a test function, init() builds an offline panel
 * with fake prompts and file dialogs; tests that need a service replace it through livePanel(),
 * whose clients talk to one mock process started in initTestCase(). Such tests usually reset the
 * mock, seed it, call livePanel(), and then store tokens or play the browser. Answers arrive
 * through the event loop, so the tests wait on signals or conditions before comparing. The
 * temporary folder and the mock live across tests; session and panel do not.
 */
#include "CloudMock.h"
#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "cloud/FacebookClient.h"
#include "cloud/FlickrClient.h"
#include "cloud/OAuth2Flow.h"
#include "cloud/TokenVault.h"
#include "organizer/AlbumStore.h"
#include "sharing/CloudPages.h"
#include "sharing/CloudPanel.h"
#include "sharing/FittedPicture.h"
#include "sharing/MailCloudTab.h"
#include "sharing/MemorySecretStore.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace lumetra;

namespace {

// Encodes a one-colour picture in memory. The tests pick different colours or sizes where they
// must tell files apart byte for byte, since the same arguments give the same bytes within a run.
QByteArray jpegBytes(QColor colour, QSize size = QSize(64, 48)) {
    QImage image(size, QImage::Format_RGB32);
    // The constructor leaves the pixels uninitialised, so the fill is what makes the result
    // repeatable.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Upper limit in milliseconds for one wait on the mock. The waits return as soon as their
// condition holds, so a passing run does not spend this time.
constexpr int kWait = 20000;

// A file that cannot be opened reads as empty, so comparing it with real picture bytes fails at
// the comparison and needs no separate existence check.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The fixture holds the panel together with what the panel borrows: session, fakes, secret store
// and album store. Order matters when these are torn down, because the panel is declared before
// the two stores and would otherwise outlive them; cleanup() and livePanel() therefore drop the
// panel first.
class CloudPanelTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Made anew by init(). The panel and the album store are both built on a reference to it, so
    // it may only be replaced while neither exists.
    std::unique_ptr<Session> session_;
    FakePrompter prompter_;
    FakeFileDialogs dialogs_;
    std::unique_ptr<CloudPanel> panel_;
    int albumAdds_ = 0;
    QStringList showAdds_;

    // Looks a widget up by object name and type at any depth below the panel. A missing name or a
    // different type gives null, and the warning puts the name into the test log.
    template <class W>
    W* find(const char* name) {
        W* widget = panel_->findChild<W*>(QString::fromLatin1(name));
        if (!widget) {
            qWarning("missing %s", name);
        }
        return widget;
    }

    // The services' stand-ins, one process for the four.
    std::unique_ptr<test::CloudMock> mock_;
    // Stands in for the system keyring. It exists only once livePanel() has run, and a further
    // livePanel() starts with a fresh one, so storeTokens() has to come after that call.
    std::unique_ptr<MemorySecretStore> secrets_;
    std::unique_ptr<AlbumStore> albums_;
    // Addresses the panel asked to have opened. No browser starts; a test checks the list and
    // hands an address to the mock's browse() to play the user.
    QList<QUrl> browsed_;
    // The photos of the current album as the toolbar uploads will see them. The service callback
    // reads this list when it is called, so a test may fill it after livePanel(). init() does not
    // clear it, hence the clear() in the tests that use it.
    QList<AlbumUploadItem> albumItems_;

    // Binding to port 0 lets the system choose an unused port. The probe closes on return, which
    // frees the number for the sign-in's redirect listener.
    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Made-up application keys in the form the clients are given them. Dropbox gets a key and no
    // secret; the other three get both. The redirect port is picked anew on each call, so no fixed
    // port has to be free on the machine.
    static cloud::ClientSetup testSetup(cloud::Service service) {
        cloud::ClientSetup setup;
        switch (service) {
        case cloud::Service::Google:
            setup.key =
                QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
            setup.secret = QStringLiteral("GOCSPX-mock-secret-0123456");
            break;
        case cloud::Service::Flickr:
            setup.key = QStringLiteral("flickr-test-key");
            setup.secret = QStringLiteral("flickr-test-secret");
            break;
        case cloud::Service::Facebook:
            setup.key = QStringLiteral("123456789012345");
            setup.secret = QStringLiteral("0123456789abcdef0123456789abcdef");
            break;
        case cloud::Service::Dropbox:
            setup.key = QStringLiteral("dropboxtestkey1");
            break;
        }
        setup.redirectPort = freePort();
        return setup;
    }

    // A panel whose clients talk to the stand-ins; withKeys false: a build without application keys.
    void livePanel(bool withKeys = true, bool keyring = true) {
        // The old panel goes first because it may hold raw pointers to the secret store and the
        // album store replaced below. Swapping this order would leave it with dangling pointers
        // while it is destroyed.
        panel_.reset();
        albums_.reset();
        secrets_ = std::make_unique<MemorySecretStore>(keyring);
        albums_ = std::make_unique<AlbumStore>(*session_);
        // The album file lies in its own subfolder, so that folder is made before the store opens
        // the path. On later calls the folder already exists, which mkpath() accepts.
        QDir().mkpath(dir_.filePath(QStringLiteral("Favorites")));
        albums_->OpenAlbumFile(dir_.filePath(QStringLiteral("Favorites/Favorites.cds")));
        browsed_.clear();
        // Unlike the set built in init(), this one leaves addToAlbum and addToShow unset and
        // supplies a real album store instead, so a test can check the records themselves.
        CloudPanelServices services;
        services.prompter = &prompter_;
        services.dialogs = &dialogs_;
        services.openBrowser = [this](const QUrl& address) { browsed_.append(address); };
        services.secrets = secrets_.get();
        services.dataFolder = dir_.path();
        services.albums = albums_.get();
        services.albumItems = [this] { return albumItems_; };
        // withKeys is captured by value because the panel keeps this function after livePanel()
        // has returned. An empty setup is what a missing application key looks like to the panel.
        services.setupFor = [withKeys](cloud::Service service) {
            return withKeys ? testSetup(service) : cloud::ClientSetup{};
        };
        panel_ = std::make_unique<CloudPanel>(*session_, std::move(services));
        panel_->resize(640, 600);
        panel_->show();
    }

    // Tokens as an earlier run left them in the keyring.
    void storeTokens(cloud::Service service) {
        // The entry is written under the vault's own key for the service, so the client finds it
        // as if it had saved it. Call this after livePanel() and before the click on Connect.
        const QJsonObject issued = mock_->issueTokens();
        QString text;
        // Flickr's tokens are stored as the JSON the mock issued. The other services go through
        // OAuthTokens, which gives the text its own serialised form; here it carries just the
        // access and the refresh token.
        if (service == cloud::Service::Flickr) {
            text = QString::fromUtf8(QJsonDocument(issued).toJson());
        } else {
            cloud::OAuthTokens tokens;
            tokens.accessToken = issued.value(QLatin1String("access_token")).toString();
            tokens.refreshToken = issued.value(QLatin1String("refresh_token")).toString();
            text = tokens.toJson();
        }
        secrets_->write(cloud::TokenVault::key(service), text);
    }

    // Sends the mock a JSON instruction, such as a seed or a configuration. QVERIFY returns from
    // this helper alone, so after a timeout the failure is recorded but the calling test goes on.
    void post(const QString& path, const QJsonObject& body) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(mock_->base() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson());
        // The reply makes progress only while events are processed, which qWaitFor() does. The
        // network manager is a local and owns the reply, so the wait must end before this function
        // does.
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, kWait));
        reply->deleteLater();
    }

    // Searches the first column at every depth, so it finds files inside folders as well as
    // top-level rows. With several rows of that text the first one wins; with none the result is
    // null, which lets callers poll it.
    QTreeWidgetItem* rowNamed(QTreeWidget* list, const QString& text) {
        const QList<QTreeWidgetItem*> found = list->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // One exchange with the stand-ins as a second program would make it.
    QByteArray fetch(const QString& address, const QByteArray& post = {}, const QString& bearer = {}) {
        QNetworkAccessManager network;
        const QString path =
            address.startsWith(QLatin1String("https://")) ? QLatin1Char('/') + address.mid(8) : address;
        QUrl url(mock_->base() + path);
        QNetworkRequest request(url);
        if (!bearer.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        }
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The default argument is a null array and means GET. An empty but non-null array would be
        // sent as a POST, so the test is isNull() and not isEmpty().
        QNetworkReply* reply = post.isNull() ? network.get(request) : network.post(request, post);
        // A timeout is logged but not fatal here: the caller gets whatever has arrived, usually
        // nothing, and its own comparison fails.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kWait)) {
            qWarning("no answer from %s", qPrintable(url.toString()));
        }
        // deleteLater() only queues the deletion, so the reply can still be read in the return
        // statement. The manager, its parent, is destroyed after the result has been taken.
        reply->deleteLater();
        return reply->readAll();
    }

    // The Google album of that title as the service holds it: each item's description and bytes.
    QList<QPair<QString, QByteArray>> googleAlbum(const QString& title, int* albumsOfTitle = nullptr) {
        // Uses tokens issued for this call and not the panel's, so the look at the service does
        // not depend on whether the panel is still signed in.
        const QString token = mock_->issueTokens().value(QLatin1String("access_token")).toString();
        // Each step of the chain yields an empty value when the JSON is missing or of another
        // kind. An error answer therefore ends as an empty list and a count of 0, not as a crash.
        const QJsonArray albums =
            QJsonDocument::fromJson(
                fetch(QStringLiteral("/photoslibrary.googleapis.com/v1/albums"), {}, token))
                .object()
                .value(QLatin1String("albums"))
                .toArray();
        QList<QPair<QString, QByteArray>> found;
        int count = 0;
        for (const QJsonValue& album : albums) {
            if (album.toObject().value(QLatin1String("title")).toString() != title) {
                continue;
            }
            // Counting the matches lets a test prove that an upload did not make a second album of
            // the same title. The items of such duplicates would all end up in the one result
            // list.
            ++count;
            // One page of up to 100 items is read and no further page is asked for, which covers
            // the handful of photos these tests upload.
            const QJsonObject body{{"albumId", album.toObject().value(QLatin1String("id"))},
                                   {"pageSize", 100}};
            const QJsonArray items =
                QJsonDocument::fromJson(
                    fetch(QStringLiteral("/photoslibrary.googleapis.com/v1/mediaItems:search"),
                          QJsonDocument(body).toJson(), token))
                    .object()
                    .value(QLatin1String("mediaItems"))
                    .toArray();
            for (const QJsonValue& item : items) {
                const QJsonObject media = item.toObject();
                // In Google Photos a base address with "=d" added delivers the photo as a
                // download, so these bytes can be compared with the file that was sent or saved.
                found.append(
                    {media.value(QLatin1String("description")).toString(),
                     fetch(media.value(QLatin1String("baseUrl")).toString() + QStringLiteral("=d"))});
            }
        }
        if (albumsOfTitle) {
            *albumsOfTitle = count;
        }
        return found;
    }

    // Lists the record type of each row in the album file, in table order. The tests count " A"
    // for an album header, with its leading space, and "DA" for a photo entry.
    QStringList recordTypes() {
        QStringList types;
        Table& table = albums_->table();
        // This is the album store's own table, not a copy. A filter left by earlier work would
        // hide rows from the count, so filter and ordering are cleared; they stay cleared
        // afterwards, and the cursor is left at the end.
        table.setFilter(QString());
        table.setOrdering(QString());
        for (table.first(); !table.eof(); table.next()) {
            types.append(table.value(QStringLiteral("RecordType")).toString());
        }
        return types;
    }

    // Writes into the shared temporary folder, replacing a file an earlier test left under that
    // name. The file is closed when the function returns, so its content is complete for the
    // reader. The path comes back even if opening failed, and then loading it is what fails.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString file = dir_.filePath(name);
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(bytes);
        }
        return file;
    }

    // Connected to Google with tokens of an earlier run, its albums listed.
    bool connectGoogle() {
        // Needs a panel from livePanel(), whose secret store receives the tokens. Any row ends the
        // wait, including the picker row that stands after the albums, so a test that counts
        // albums has to wait for the exact number itself.
        storeTokens(cloud::Service::Google);
        panel_->google->GConnectBtn->click();
        return QTest::qWaitFor([this] { return panel_->google->ListVewAlbs->topLevelItemCount() > 0; },
                               kWait);
    }

private Q_SLOTS:
    // Starts the mock once for the whole run. Qt Test does not run the test functions if this one
    // fails, so they may use mock_ without checking it. What the services hold carries over
    // between tests until a test sends "reset".
    void initTestCase() {
        mock_ = std::make_unique<test::CloudMock>(
            QStringList{QStringLiteral("google"), QStringLiteral("flickr"), QStringLiteral("facebook"),
                        QStringLiteral("dropbox")});
        const QString failure = mock_->start();
        if (!failure.isEmpty()) {
            QFAIL(qPrintable(failure));
        }
    }

    // Qt Test calls this before each test function and also before each data row, so the rows of
    // controls() and pagesAndLists() get a new session and panel as well.
    void init() {
        AppPaths paths;
        paths.rootPath = dir_.path();
        session_ = std::make_unique<Session>(paths);
        // The path ends in a separator, and the tests append file names directly to it.
        // savePhotoAs() checks that the panel keeps this form when it changes the folder.
        session_->WKDWNLD_PATH = dir_.filePath(QStringLiteral("Pictures")) + QDir::separator();
        // The fakes are members and outlive a single test, so their records and queued answers are
        // emptied here. Otherwise first() and whole-list comparisons would see what an earlier
        // test left.
        prompter_.warnings.clear();
        prompter_.questions.clear();
        prompter_.texts.clear();
        dialogs_.requests.clear();
        dialogs_.answers.clear();
        albumAdds_ = 0;
        showAdds_.clear();
        // This panel gets no browser, secrets, client setup or album store, which is enough for
        // tests of the widgets. The two callbacks only record that the panel asked for an album
        // entry or a slide show entry.
        CloudPanelServices services;
        services.prompter = &prompter_;
        services.dialogs = &dialogs_;
        services.addToAlbum = [this] { ++albumAdds_; };
        services.addToShow = [this](const QString& path) { showAdds_.append(path); };
        panel_ = std::make_unique<CloudPanel>(*session_, std::move(services));
        panel_->resize(640, 600);
    }
    // Runs after each test, also a failed one. The panel holds a raw pointer to the album store,
    // and both refer to the session that the next init() replaces, so the panel is destroyed first
    // and then the store.
    void cleanup() {
        panel_.reset();
        albums_.reset();
    }

    // Every control carries its name and its caption or hint.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        // The row name is the widget's object name, so a failure names the control. The hint
        // defaults to empty, and that is checked too: a control listed without one must have no
        // tooltip.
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
        // The lookup by QWidget accepts any widget class, so a control may change its type as long
        // as it keeps its name.
        QWidget* widget = panel_->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QString text;
        // Radio buttons and push buttons share QAbstractButton. For a widget that is neither
        // button nor label, such as a combo box or line edit, the text stays empty, which is why
        // those rows give an empty caption.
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
        // The widths column holds the leading columns with a known width: {200} checks column 0
        // and leaves column 1 alone, and an empty list checks none. An empty columns list, as for
        // TreeView4, skips the header checks altogether.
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
        // The search starts at the page and not at the panel, so a list that exists but sits on
        // another page fails here.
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
        // Seven rows of the data table must be found in lists(). With the size of 7 checked in
        // startState(), this leaves no room in it for TreeView4.
        QVERIFY(panel_->lists().contains(view) || list == QStringLiteral("TreeView4"));
    }

    // Checks what the user finds before connecting. isHidden() tells whether a widget itself was
    // hidden and works although init() does not show the panel; isVisible() would be false for
    // every widget here.
    void startState() {
        QVERIFY(find<QRadioButton>("RDPHOTOCLD")->isChecked());
        QVERIFY(find<QTreeWidget>("CloudListView1")->isHidden());
        QVERIFY(!find<QTreeWidget>("CloudListView3")->isHidden());
        QVERIFY(find<QWidget>("ProgressBar1")->isHidden());
        // These ten buttons need a signed-in service. The Connect buttons are not in the list.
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
        // Geometry is only settled once the window is on screen, so the measurements below have to
        // wait for it.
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
            // A page that is not current need not have been laid out yet. Making it current and
            // processing events gives its lists their final geometry before they are measured.
            tabs->setCurrentIndex(pair.page);
            QApplication::processEvents();
            auto* upper = find<QTreeWidget>(pair.upper);
            auto* lower = find<QTreeWidget>(pair.lower);
            // QRect::bottom() is top + height - 1, the last row inside the widget. For an upper
            // list at top 0 with height 200 it is 199, so the lower list must start at 199 + 1 + 3
            // = 203.
            QCOMPARE(lower->geometry().top(), upper->geometry().bottom() + 1 + 3);
            QCOMPARE(lower->width(), upper->width());
            // The slack of 10 leaves room for page margins, while a list that stops filling the
            // page still fails.
            QVERIFY(upper->width() >= tabs->currentWidget()->width() - 10);
            QVERIFY(lower->geometry().bottom() >= tabs->currentWidget()->height() - 10);
        }
        // The group box and the name boxes need not share a parent, so their positions are mapped
        // to the panel before they are compared.
        const int choiceTop = panel_->GrpCld->mapTo(panel_.get(), QPoint()).y();
        for (QWidget* name :
             {static_cast<QWidget*>(panel_->Edit13C), static_cast<QWidget*>(panel_->Edit14)}) {
            // The point at the box's full height is the first row below it, so equality means the
            // two touch without overlapping.
            QVERIFY(choiceTop >= name->mapTo(panel_.get(), QPoint(0, name->height())).y());
        }
    }

    void tabChangeDisablesAlbumDownloadOnDropbox() {
        QTabWidget* tabs = panel_->TabControl3;
        panel_->RDALBUMCLD->setChecked(true);
        // Page 0 comes last on purpose: setCurrentIndex() emits nothing for the page that is
        // already current, and arriving from page 2 makes it a real change.
        for (int page : {1, 2, 0}) {
            tabs->setCurrentIndex(page);
            QVERIFY(panel_->RDALBUMCLD->isEnabled());
        }
        // Page 3 is Dropbox. Disabling the album choice is not enough there, since a disabled
        // radio button could stay checked; the choice has to move to the single photo. Leaving the
        // page enables the album choice again.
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
        // The slot is called directly because the button is disabled until Facebook is connected,
        // and click() does nothing on a disabled button.
        panel_->FBFeedBtnClick();
        QCOMPARE(button->text(), QStringLiteral("Albums"));
        QVERIFY(!feed->isHidden());
        QVERIFY(albums->isHidden());
        panel_->FBFeedBtnClick();
        // The caption does not return to its first value: the button starts as "Feed" and after
        // one round trip reads "Load Feed".
        QCOMPARE(button->text(), QStringLiteral("Load Feed"));
        QVERIFY(feed->isHidden());
        QVERIFY(!albums->isHidden());
    }

    void openLoadsThePhotoToSend() {
        const QString file = dir_.filePath(QStringLiteral("beach.jpg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(jpegBytes(Qt::blue));
        // Closing writes out the buffered data, so the panel reads a complete file when it opens
        // it by path.
        out.close();
        // One entry is used per dialog, in order. The empty list stands for a cancelled dialog,
        // the second entry for the chosen file.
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
        // init() only names the download folder, so the test creates it before putting a file
        // there.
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
        // The spy has to exist before showPicture(), because the decoding runs elsewhere and its
        // signal comes through the event loop.
        QSignalSpy shown(panel_.get(), &CloudPanel::previewShown);
        panel_->showPicture(received, QStringLiteral("Sunset.jpg"), QStringLiteral("Sunset"));
        QVERIFY(shown.wait());
        // The box shows the title, the third argument, and not the file name given as the second.
        QCOMPARE(panel_->Edit14->text(), QStringLiteral("Sunset"));

        panel_->CAddAlbBtnClick();
        QCOMPARE(albumAdds_, 1);
        // The red picture was there first under the received photo's name, so it must still hold
        // its own bytes while the green one goes to "Sunset (2).jpg". The session then points at
        // the file actually written.
        QCOMPARE(readAll(taken), mine);
        const QString kept = session_->WKDWNLD_PATH + QStringLiteral("Sunset (2).jpg");
        QCOMPARE(session_->CURRENT_PATH, kept);
        QCOMPARE(readAll(kept), received);
        QCOMPARE(session_->CURR_PHOTOALBUM, QStringLiteral("Holidays"));
        QCOMPARE(session_->CURR_TYPE, QStringLiteral("DA"));

        // Now "Sunset (2).jpg" exists with exactly the received bytes, so the same path is used
        // again and no "(3)" appears.
        panel_->CAddAlbBtnClick();
        QCOMPARE(session_->CURRENT_PATH, kept);
        QVERIFY(!QFile::exists(session_->WKDWNLD_PATH + QStringLiteral("Sunset (3).jpg")));

        panel_->CMBSLS2->addItems({QStringLiteral("Show")});
        panel_->CMBSLS2->setCurrentIndex(0);
        // Adding to the slide show uses the copy the album add already made: the recorded path is
        // that file, not the name the service gave.
        panel_->CAddSlsBtnClick();
        QCOMPARE(showAdds_, QStringList{kept});
        QCOMPARE(session_->CURRENT_SLIDESHOW, QStringLiteral("Show"));
    }

    void longAlbumNameIsCut() {
        // The name is 80 characters long; the session must receive 50 of them.
        panel_->CMBALBUMS2->addItem(QString(80, u'a'));
        panel_->CMBALBUMS2->setCurrentIndex(0);
        panel_->showPicture(jpegBytes(Qt::gray), QStringLiteral("x"), QStringLiteral("Photo"));
        panel_->CAddAlbBtnClick();
        QCOMPARE(session_->CURR_PHOTOALBUM.size(), 50);
    }

    // Save As keeps the service's bytes, adds ".jpg" to a name without one, and remembers the folder.
    void savePhotoAs() {
        const QByteArray received = jpegBytes(Qt::yellow);
        // There is no wait for the preview: saving works on the bytes as received and not on the
        // decoded picture, which the byte comparison below confirms.
        panel_->showPicture(received, QStringLiteral("p"), QStringLiteral("Harbour"));
        const QString folder = dir_.filePath(QStringLiteral("chosen"));
        QDir().mkpath(folder);
        // The first dialog is cancelled, so SavePhotoAs() returns false. The second answers with
        // two trailing spaces and no extension; "harbour  " must become "harbour.jpg", so the
        // spaces go before ".jpg" is added.
        dialogs_.answers = {{}, {folder + QStringLiteral("/harbour  ")}};
        QVERIFY(!panel_->SavePhotoAs(QStringLiteral("Save Photo from Google Photos")));
        QCOMPARE(dialogs_.requests.first().title, QStringLiteral("Save Photo from Google Photos"));
        QCOMPARE(dialogs_.requests.first().filterIndex, 2);
        // The suggested name is built from the title "Harbour" plus ".jpg", not from the file name
        // "p", and lies in the folder in force at that moment.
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
        // Both pictures are requested without returning to the event loop, so the first cannot be
        // delivered before the second replaces it. The different sizes show which one ends up in
        // the view.
        const cloud::Request first = panel_->showPicture(jpegBytes(Qt::red, QSize(400, 300)),
                                                         QStringLiteral("a"), QStringLiteral("A"));
        const cloud::Request second =
            panel_->showPicture(jpegBytes(Qt::blue, QSize(40, 30)), QStringLiteral("b"), QStringLiteral("B"));
        QVERIFY(shown.wait());
        QThreadPool::globalInstance()->waitForDone(); // the first decode is done too, and its answer
        QCoreApplication::processEvents();            // has been delivered
        QCOMPARE(shown.size(), 1);
        // The signal carries the number of the request it answers, the same value showPicture()
        // returned. Comparing it shows that the one signal belongs to the second call.
        QCOMPARE(shown.first().first().value<cloud::Request>(), second);
        QVERIFY(first != second);
        QCOMPARE(panel_->Image14->picture().size(), QSize(40, 30));
        QCOMPARE(panel_->Edit14->text(), QStringLiteral("B"));
    }
    // Pictures of the whole tab for a person to look at: LUMETRA_CLOUD_SHOTS=folder.
    void shots() {
        const QString folder = qEnvironmentVariable("LUMETRA_CLOUD_SHOTS");
        if (folder.isEmpty()) {
            QSKIP("LUMETRA_CLOUD_SHOTS not set");
        }
        // Builds the complete tab with its own panel, as the pictures are meant to show more than
        // panel_. No client setup is given, so the rows below are put in by hand.
        MailPanelServices mail;
        mail.prompter = &prompter_;
        mail.dialogs = &dialogs_;
        CloudPanelServices cloud;
        cloud.prompter = &prompter_;
        cloud.dialogs = &dialogs_;
        MailCloudTab tab(*session_, std::move(mail), std::move(cloud));
        tab.CMBALBUMS2->addItems({QStringLiteral("Holidays"), QStringLiteral("Family")});
        tab.CMBSLS2->addItems({QStringLiteral("New Slide Show")});
        auto* albums = tab.Panel14->google->ListVewAlbs;
        // An item constructed with a tree as parent appends itself to it, and the tree owns it, so
        // the pointer is not kept.
        new QTreeWidgetItem(
            albums, {QStringLiteral("Summer 2024"), QStringLiteral("https://lh3.googleusercontent.com/abc")});
        new QTreeWidgetItem(albums, {QStringLiteral("Pick from Google Photos…"),
                                     QStringLiteral("Choose photos in Google Photos")});
        new QTreeWidgetItem(tab.Panel14->google->ListVewPhots,
                            {QStringLiteral("IMG_0001.jpg"), QStringLiteral("Beach")});
        tab.Panel14->showPicture(jpegBytes(QColor(70, 130, 200), QSize(800, 600)),
                                 QStringLiteral("IMG_0001.jpg"), QStringLiteral("Beach"));
        for (const QSize size : {QSize(1280, 800), QSize(760, 480)}) {
            tab.resize(size);
            tab.show();
            QVERIFY(QTest::qWaitForWindowExposed(&tab));
            // The decode must be finished before grabbing; processEvents() in the loop then
            // delivers the picture to the tab. Without both steps the first images could show an
            // empty preview.
            QThreadPool::globalInstance()->waitForDone();
            for (int page = 0; page < 4; ++page) {
                tab.TabControl3->setCurrentIndex(page);
                QCoreApplication::processEvents();
                // The names tell size and page apart, for example cloud-1280x800-page0.png. save()
                // does not create folders, so the test fails if the one named in the variable does
                // not exist.
                QVERIFY(tab.grab().save(QStringLiteral("%1/cloud-%2x%3-page%4.png")
                                            .arg(folder)
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(page)));
            }
        }
    }

    // Stored tokens: connected without the browser, albums listed with the picker row last, Upload and
    // Download enabled; a photo row previews, and an answer for a row left meanwhile is dropped.
    void googleStoredTokensListsAndPreviews() {
        mock_->control(QStringLiteral("reset"));
        // Seeding comes before the panel connects, because the album list is fetched at sign-in.
        post(QStringLiteral("/_google/seed"), {{"albums", 2}, {"photos", 3}});
        livePanel();
        storeTokens(cloud::Service::Google);
        GooglePage& page = *panel_->google;
        page.GConnectBtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.GUploadBtn->isEnabled(), kWait);
        QVERIFY(page.GDownloadBtn->isEnabled());
        QCOMPARE(page.GConnectBtn->text(), QStringLiteral("Disconnect"));
        QVERIFY(browsed_.isEmpty());
        // Two seeded albums and the picker row make 3.
        QTRY_COMPARE_WITH_TIMEOUT(page.ListVewAlbs->topLevelItemCount(), 3, kWait);
        QCOMPARE(page.ListVewAlbs->topLevelItem(0)->text(0), QStringLiteral("Album 001"));
        QCOMPARE(page.ListVewAlbs->topLevelItem(2)->text(0), QStringLiteral("Pick from Google Photos…"));

        page.ListVewAlbs->setCurrentItem(page.ListVewAlbs->topLevelItem(0));
        QTRY_COMPARE_WITH_TIMEOUT(page.ListVewPhots->topLevelItemCount(), 3, kWait);
        QSignalSpy shown(panel_.get(), &CloudPanel::previewShown);
        page.ListVewPhots->setCurrentItem(page.ListVewPhots->topLevelItem(1));
        // The request number is read right after the row is chosen and before events run, so the
        // second selection replaces it while its answer is still outstanding.
        const cloud::Request left = panel_->previewRequest();
        page.ListVewPhots->setCurrentItem(page.ListVewPhots->topLevelItem(2));
        const cloud::Request chosen = panel_->previewRequest();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kWait);
        // Waiting for the decoders and processing their results gives a late answer for the first
        // row every chance to appear before its absence is checked.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        for (const QList<QVariant>& signal : std::as_const(shown)) {
            QVERIFY(signal.first().value<cloud::Request>() != left);
        }
        QCOMPARE(shown.last().first().value<cloud::Request>(), chosen);
        QVERIFY(!panel_->Image14->picture().isNull());
        // Row 2 counts from zero, so it is the third photo.
        QCOMPARE(panel_->Edit14->text(), QStringLiteral("Photo 3"));
        QVERIFY(QImage::fromData(panel_->receivedBytes()).width() > 0);
    }

    // No tokens: the browser (played by the test) signs in; the button turns only then.
    void googleBrowserSignIn() {
        mock_->control(QStringLiteral("reset"));
        livePanel();
        GooglePage& page = *panel_->google;
        page.GConnectBtn->click();
        // The sign-in address arrives through the opener callback. Until the redirect has come
        // back and the code is exchanged, the button must still say Connect.
        QTRY_COMPARE_WITH_TIMEOUT(browsed_.size(), 1, kWait);
        QCOMPARE(page.GConnectBtn->text(), QStringLiteral("Connect"));
        QCOMPARE(mock_->browse(browsed_.first()), 200);
        QTRY_COMPARE_WITH_TIMEOUT(page.GConnectBtn->text(), QStringLiteral("Disconnect"), kWait);
        QVERIFY(panel_->GCONNECTED_FLG);
        // The finished sign-in must also leave its tokens under the service's vault key, where a
        // later run would look for them.
        QVERIFY(secrets_->read(cloud::TokenVault::key(cloud::Service::Google)).value.size() > 0);
        QVERIFY(prompter_.warnings.isEmpty());
        page.GConnectBtn->click(); // disconnect
        QCOMPARE(page.GConnectBtn->text(), QStringLiteral("Connect"));
        QVERIFY(!page.GUploadBtn->isEnabled());
    }

    void missingKey() {
        livePanel(false);
        panel_->google->GConnectBtn->click();
        panel_->dropbox->DBConnectBtn->click();
        // The list is compared directly after the clicks: both messages come from the click
        // itself, in click order, and no sign-in page is opened.
        QCOMPARE(
            prompter_.warnings,
            (QStringList{QStringLiteral("Please provide a valid application ID for the client component"),
                         QStringLiteral("Please provide a valid application ID for the Storage component")}));
        QCOMPARE(panel_->google->GConnectBtn->text(), QStringLiteral("Connect"));
        QCOMPARE(panel_->dropbox->DBConnectBtn->text(), QStringLiteral("Connect"));
        QVERIFY(browsed_.isEmpty());
    }

    // Posting to a person's albums is gone: a message, and nothing sent.
    void facebookUploadSendsNothing() {
        mock_->control(QStringLiteral("reset"));
        livePanel();
        storeTokens(cloud::Service::Facebook);
        panel_->facebook->FBConnectBtn->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel_->facebook->FBUploadBtn->isEnabled(), kWait);
        const QString file = dir_.filePath(QStringLiteral("send.jpg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(jpegBytes(Qt::cyan));
        out.close();
        // A photo is ready to send, so the messages below cannot be put down to a missing one.
        QVERIFY(panel_->loadPhotoToSend(file));
        prompter_.warnings.clear();
        // Connecting makes calls of its own, so only those after this point count. Listing may
        // still be running and is allowed as GET; a single POST would fail the loop.
        const int before = static_cast<int>(mock_->calls().size());
        panel_->facebook->FBUploadBtn->click();
        panel_->TUpldFBBtnClick();
        // The page's button and the toolbar's slot are both tried, so the same message is expected
        // twice.
        QCOMPARE(prompter_.warnings, QStringList(2, QString::fromLatin1(cloud::kFacebookNoPosting)));
        QCoreApplication::processEvents();
        const QJsonArray calls = mock_->calls();
        for (qsizetype i = before; i < calls.size(); ++i) {
            QCOMPARE(calls.at(i).toObject().value(QStringLiteral("method")).toString(),
                     QStringLiteral("GET"));
        }
    }

    // Dropbox: a folder made, a file uploaded into it, its details and preview.
    void dropboxFolderUploadDetails() {
        mock_->control(QStringLiteral("reset"));
        livePanel();
        storeTokens(cloud::Service::Dropbox);
        DropboxPage& page = *panel_->dropbox;
        page.DBConnectBtn->click();
        // This page spells the caption "DisConnect", unlike the Google page's "Disconnect".
        QTRY_COMPARE_WITH_TIMEOUT(page.DBConnectBtn->text(), QStringLiteral("DisConnect"), kWait);
        QVERIFY(page.DBUploadBtn->isEnabled());
        // The answer is queued before the click because the prompt for the folder name is answered
        // during it.
        prompter_.texts = {QStringLiteral("Trips")};
        page.DBCrtFolderBtn->click();
        QVERIFY(prompter_.questions.contains(QStringLiteral("Name: Name for new folder")));
        QTreeWidgetItem* folder = nullptr;
        // The assignment inside the condition is intended: each poll looks the row up again, and
        // the wait ends with folder set to the found row.
        QVERIFY(QTest::qWaitFor([&] { return (folder = rowNamed(page.TreeView4, QStringLiteral("Trips"))); },
                                kWait));
        // The current folder decides where the upload goes, which the parent check further down
        // confirms.
        page.TreeView4->setCurrentItem(folder);

        const QString file = dir_.filePath(QStringLiteral("beach.jpg"));
        const QByteArray bytes = jpegBytes(Qt::magenta, QSize(300, 200));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        dialogs_.answers = {{file}};
        page.DBUploadBtn->click();
        QTreeWidgetItem* uploaded = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                uploaded = rowNamed(page.TreeView4, QStringLiteral("beach.jpg"));
                return uploaded != nullptr;
            },
            kWait));
        QCOMPARE(uploaded->parent()->text(0), QStringLiteral("Trips"));
        QCOMPARE(panel_->Edit13C->text(), QStringLiteral("beach.jpg"));
        QVERIFY(page.ProgressBar1->isHidden());

        QSignalSpy shown(panel_.get(), &CloudPanel::previewShown);
        page.TreeView4->setCurrentItem(uploaded);
        QCOMPARE(page.FileName->text(), QStringLiteral("beach.jpg"));
        // The size label holds the plain number of bytes, without unit or separators.
        QCOMPARE(page.Size->text(), QString::number(bytes.size()));
        QVERIFY(!page.Created->text().isEmpty());
        QVERIFY(shown.wait(kWait));
        QVERIFY(!panel_->Image14->picture().isNull());
        // The preview has to come without making a shared link, so looking at a picture must not
        // publish it.
        QVERIFY(mock_->callsTo(QStringLiteral("create_shared_link")).isEmpty());

        // Back down into a file the user names, byte for byte.
        const QString target = dir_.filePath(QStringLiteral("back.jpg"));
        // The dialog is offered the file's own name in the download folder but answers with
        // another path, and the bytes must land there.
        dialogs_.answers = {{target}};
        prompter_.warnings.clear();
        page.DBDownloadBtn->click();
        QCOMPARE(dialogs_.requests.last().initialPath, session_->WKDWNLD_PATH + QStringLiteral("beach.jpg"));
        QTRY_COMPARE_WITH_TIMEOUT(prompter_.warnings,
                                  QStringList{QStringLiteral("File beach.jpg downloaded")}, kWait);
        QCOMPARE(readAll(target), bytes);
        QVERIFY(page.ProgressBar1->isHidden());
    }

    // The toolbar's album upload to flickr: connected first, one set of the album's title made around
    // the first photo, every photo in it once, the search word its one tag.
    void flickrAlbumUploadMakesOneSet() {
        mock_->control(QStringLiteral("reset"));
        livePanel();
        storeTokens(cloud::Service::Flickr);
        albumItems_.clear();
        for (int i = 0; i < 3; ++i) {
            const QString file = dir_.filePath(QStringLiteral("album-%1.jpg").arg(i));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(jpegBytes(QColor(40 * i, 80, 120)));
            out.close();
            // The third value is the search word, given with surrounding spaces. On the service it
            // must turn up trimmed and, although it has a space inside, as one tag.
            albumItems_.append({file, QStringLiteral("Photo %1").arg(i), QStringLiteral(" Summer Fun ")});
        }
        // No such file exists. The upload must pass over it, so the totals below are 3 and not 4.
        albumItems_.append({dir_.filePath(QStringLiteral("gone.jpg")), QString(), QString()});
        session_->CURR_PHOTOALBUM = QStringLiteral("Beach 2024");
        QSignalSpy finished(panel_.get(), &CloudPanel::albumUploadFinished);
        // Nothing has connected yet; stored tokens are in place, so the slot can sign in by itself
        // before it uploads.
        panel_->TUpldflckrBtnClick();
        QVERIFY(finished.wait(kWait * 2));
        QCOMPARE(prompter_.questions.first(),
                 QStringLiteral("Do you want to Upload this Photo Album - Beach 2024 to flickr Photos ?"));
        QCOMPARE(finished.first().first().toString(),
                 QStringLiteral("3 photo(s) of Beach 2024 uploaded to flickr."));

        // What the service holds now, as another client sees it.
        cloud::TokenVault vault(secrets_.get(), dir_.path());
        cloud::ClientSetup setup = testSetup(cloud::Service::Flickr);
        setup.tokens = &vault;
        cloud::FlickrClient reader(setup);
        QSignalSpy signedIn(&reader, &cloud::CloudClient::signedIn);
        reader.signIn();
        QVERIFY(signedIn.wait(kWait));
        QSignalSpy sets(&reader, &cloud::CloudClient::albumsListed);
        reader.listAlbums(1);
        QVERIFY(sets.wait(kWait));
        QList<cloud::Album> beach;
        // The first signal argument is the request number and the second the list, hence at(1).
        // Sets of other titles are skipped, so the count below shows whether this upload made one
        // set or several.
        for (const cloud::Album& set : sets.first().at(1).value<QList<cloud::Album>>()) {
            if (set.title == QStringLiteral("Beach 2024")) {
                beach.append(set);
            }
        }
        QCOMPARE(beach.size(), 1);
        QCOMPARE(beach.first().description, QStringLiteral("Beach 2024 Description"));
        QSignalSpy photos(&reader, &cloud::CloudClient::photosListed);
        reader.listPhotos(2, beach.first());
        QVERIFY(photos.wait(kWait));
        const QList<cloud::Photo> inSet = photos.first().at(1).value<QList<cloud::Photo>>();
        QCOMPARE(inSet.size(), 3);
        for (const cloud::Photo& photo : inSet) {
            // The photo's name on flickr is the trimmed search word, not its description "Photo 0"
            // or its file name.
            QCOMPARE(photo.name, QStringLiteral("Summer Fun"));
            QCOMPARE(photo.tags.size(), 1);
            QVERIFY(!photo.hasLocation);
        }
    }

    // A whole Google album into the download folder: the service's bytes, one header and an entry a
    // photo; the same album again adds nothing.
    void googleAlbumDownload() {
        mock_->control(QStringLiteral("reset"));
        post(QStringLiteral("/_google/seed"), {{"albums", 1}, {"photos", 3}});
        // A folder of its own keeps files of other tests out of the count below. It is set before
        // the panel is built and has not been created yet.
        session_->WKDWNLD_PATH = dir_.filePath(QStringLiteral("AlbumDownload")) + QDir::separator();
        livePanel();
        QVERIFY(connectGoogle());
        GooglePage& page = *panel_->google;
        page.ListVewAlbs->setCurrentItem(page.ListVewAlbs->topLevelItem(0));
        QTRY_COMPARE_WITH_TIMEOUT(page.ListVewPhots->topLevelItemCount(), 3, kWait);
        panel_->RDALBUMCLD->setChecked(true);
        QSignalSpy finished(panel_.get(), &CloudPanel::albumDownloadFinished);
        page.GDownloadBtn->click();
        QVERIFY(finished.wait(kWait));
        QCOMPARE(finished.first().first().toInt(), 3);

        QList<QByteArray> held;
        // The comparison is with what the service itself delivers. File names are left open; each
        // saved file must match one of the three byte arrays.
        for (const auto& item : googleAlbum(QStringLiteral("Album 001"))) {
            held.append(item.second);
        }
        QCOMPARE(held.size(), 3);
        const QStringList files = QDir(session_->WKDWNLD_PATH).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 3);
        for (const QString& name : files) {
            QVERIFY2(held.contains(readAll(session_->WKDWNLD_PATH + name)), qPrintable(name));
        }
        QStringList types = recordTypes();
        // One album of three photos gives one header and three entries.
        QCOMPARE(types.count(QStringLiteral(" A")), 1);
        QCOMPARE(types.count(QStringLiteral("DA")), 3);

        // The second run finishes with the same record counts, so the photos already entered are
        // recognised and not added twice.
        page.GDownloadBtn->click();
        QVERIFY(finished.wait(kWait));
        types = recordTypes();
        QCOMPARE(types.count(QStringLiteral(" A")), 1);
        QCOMPARE(types.count(QStringLiteral("DA")), 3);
    }

    // The photo to send goes into "Lumetra Album" (made when missing) as the file's own bytes; an item
    // the service refuses shows the service's text instead of the success message.
    void googleSingleUpload_data() {
        // An empty text stands for the accepted case; otherwise it is the message the mock
        // attaches to the item.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("accepted") << QString();
        QTest::newRow("refused") << QStringLiteral("Failed: The media item quota is exhausted.");
    }
    void googleSingleUpload() {
        QFETCH(QString, refusal);
        mock_->control(QStringLiteral("reset"));
        post(QStringLiteral("/_google/seed"), {{"albums", 1}});
        if (!refusal.isEmpty()) {
            // The refusal is set for the single item, not for the request as a whole, so creating
            // the album still succeeds.
            post(QStringLiteral("/_google/config"),
                 {{"item_status", QJsonObject{{"code", 8}, {"message", refusal}}}});
        }
        livePanel();
        QVERIFY(connectGoogle());
        const QByteArray bytes = jpegBytes(Qt::darkGreen, QSize(120, 90));
        QVERIFY(panel_->loadPhotoToSend(writeFile(QStringLiteral("send.jpg"), bytes)));
        // "Album 001" is selected, yet the photo must go into "Lumetra Album": the chosen row does
        // not decide where a single upload goes.
        panel_->google->ListVewAlbs->setCurrentItem(panel_->google->ListVewAlbs->topLevelItem(0));
        prompter_.warnings.clear();
        panel_->GUploadBtnClick();
        QTRY_COMPARE_WITH_TIMEOUT(prompter_.warnings.size(), 1, kWait);
        int albums = 0;
        const auto held = googleAlbum(QStringLiteral("Lumetra Album"), &albums);
        // The album exists in both cases. After a refusal it is there but empty.
        QCOMPARE(albums, 1);
        if (refusal.isEmpty()) {
            QCOMPARE(prompter_.warnings.first(),
                     panel_->Label43->text() +
                         QStringLiteral(" successfully uploaded to Google Plus Photos."));
            QCOMPARE(held.size(), 1);
            QCOMPARE(held.first().second, bytes);
        } else {
            QCOMPARE(prompter_.warnings.first(), refusal);
            QVERIFY(held.isEmpty());
        }
    }

    // The toolbar's album upload to Google: No sends nothing; Yes makes the album once and sends each
    // photo that still exists with its description.
    void googleToolbarAlbumUpload() {
        mock_->control(QStringLiteral("reset"));
        livePanel();
        QVERIFY(connectGoogle());
        albumItems_.clear();
        QList<QByteArray> sent;
        for (int i = 0; i < 2; ++i) {
            // The bytes are kept in upload order, so each item on the service can be compared with
            // the file it came from.
            sent.append(jpegBytes(QColor(60 * i, 90, 30)));
            albumItems_.append({writeFile(QStringLiteral("trip-%1.jpg").arg(i), sent.last()),
                                QStringLiteral("Day %1").arg(i), QString()});
        }
        albumItems_.append({dir_.filePath(QStringLiteral("gone.jpg")), QStringLiteral("Gone"), QString()});
        session_->CURR_PHOTOALBUM = QStringLiteral("Trip 2024");
        // Connecting and listing have made calls already, so the test compares the number before
        // and after the refused question.
        const int before = static_cast<int>(mock_->calls().size());
        prompter_.answer = [](const QString&) { return false; };
        panel_->TUpldGoogBtnClick();
        // prompter_ is shared by all tests and init() does not restore this function, so it is
        // left answering yes for the rest of this test and those that follow.
        prompter_.answer = [](const QString&) { return true; };
        QCOMPARE(prompter_.questions,
                 QStringList{QStringLiteral(
                     "Do you want to Upload this Photo Album - Trip 2024 to Google Photos ?")});
        // A request started by the slot would only get going once events run, so they are
        // processed before checking that the number of calls is unchanged.
        QCoreApplication::processEvents();
        QCOMPARE(static_cast<int>(mock_->calls().size()), before);

        QSignalSpy finished(panel_.get(), &CloudPanel::albumUploadFinished);
        panel_->TUpldGoogBtnClick();
        QVERIFY(finished.wait(kWait * 2));
        int albums = 0;
        const auto held = googleAlbum(QStringLiteral("Trip 2024"), &albums);
        QCOMPARE(albums, 1);
        QCOMPARE(held.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // Checks order as well as content: the service must hold "Day 0" before "Day 1", each
            // with its own bytes.
            QCOMPARE(held[i].first, QStringLiteral("Day %1").arg(i));
            QCOMPARE(held[i].second, sent[i]);
        }
        QCOMPARE(finished.first().first().toString(),
                 QStringLiteral("2 photo(s) of Trip 2024 uploaded to Google Photos."));

        // A list the service refuses ends that run with its text; the next run finds the album by title.
        mock_->control(QStringLiteral("fail"),
                       {{"path", "photoslibrary\\.googleapis\\.com/v1/albums$"},
                        {"status", 403},
                        {"body", "{\"error\": {\"code\": 403, \"message\": \"The caller does not have "
                                 "permission\", \"status\": \"PERMISSION_DENIED\"}}"},
                        {"times", 1}});
        // Clearing the spy makes first() mean the run that starts now. The failure set up above
        // matches only the album list address, because its pattern ends there, and applies once,
        // so the run after this one gets through.
        finished.clear();
        prompter_.warnings.clear();
        panel_->TUpldGoogBtnClick();
        QVERIFY(finished.wait(kWait));
        QVERIFY(finished.first().first().toString().contains(
            QStringLiteral("The caller does not have permission")));
        // A failed run reports the same text twice, through the finished signal and as a warning
        // to the user.
        QCOMPARE(prompter_.warnings, QStringList{finished.first().first().toString()});
        finished.clear();
        panel_->TUpldGoogBtnClick();
        QVERIFY(finished.wait(kWait * 2));
        QCOMPARE(finished.first().first().toString(),
                 QStringLiteral("2 photo(s) of Trip 2024 uploaded to Google Photos."));
        // Two photos from the first run and two from the third make 4: the failed run adds none,
        // and a repeated upload sends the photos again. They share one album because it is found
        // by its title.
        QCOMPARE(googleAlbum(QStringLiteral("Trip 2024"), &albums).size(), 4);
        QCOMPARE(albums, 1);
    }

    // A token the service stops taking, and a refresh it refuses: the sign-in starts again.
    void refusedTokenSignsInAgain() {
        mock_->control(QStringLiteral("reset"));
        post(QStringLiteral("/_google/seed"), {{"albums", 1}, {"photos", 1}});
        livePanel();
        QVERIFY(connectGoogle());
        QVERIFY(browsed_.isEmpty());
        // The access token stops working while the panel still believes it is connected. The
        // refresh is made to fail as well, and up to 10 times, so that a repeated attempt cannot
        // succeed.
        mock_->control(QStringLiteral("expire"));
        mock_->control(
            QStringLiteral("fail"),
            {{"path", "oauth2\\.googleapis\\.com/token"},
             {"status", 400},
             {"body", "{\"error\": \"invalid_grant\", \"error_description\": \"Token has been revoked.\"}"},
             {"times", 10}});
        // Choosing an album makes the next request with the expired token, which is what uncovers
        // the problem; no button is clicked.
        panel_->google->ListVewAlbs->setCurrentItem(panel_->google->ListVewAlbs->topLevelItem(0));
        QTRY_COMPARE_WITH_TIMEOUT(browsed_.size(), 1, kWait);
        QVERIFY(!panel_->GCONNECTED_FLG);
        mock_->control(QStringLiteral("reset")); // the token address answers again, for the new code
        QCOMPARE(mock_->browse(browsed_.first()), 200);
        QTRY_VERIFY_WITH_TIMEOUT(panel_->GCONNECTED_FLG, kWait);
    }

    // Without a keyring the sign-in holds for this run only, and the user is told.
    void signInWithoutKeyring() {
        mock_->control(QStringLiteral("reset"));
        // The second argument makes the secret store behave as if no keyring were available.
        livePanel(true, false);
        panel_->google->GConnectBtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(browsed_.size(), 1, kWait);
        QCOMPARE(mock_->browse(browsed_.first()), 200);
        QTRY_VERIFY_WITH_TIMEOUT(panel_->GCONNECTED_FLG, kWait);
        // The sign-in itself succeeds, so the panel counts as connected, and the user gets exactly
        // this one message.
        QCOMPARE(prompter_.warnings,
                 QStringList{QStringLiteral("The sign-in to Google Photos is not remembered: no keyring is "
                                            "available, so it holds until the program ends.")});
    }
};

// Provides main() with an application object for the widgets and runs the private slots as tests.
// The class is declared in a source file, so the moc output is included after it.
QTEST_MAIN(CloudPanelTest)
#include "tst_cloudpanel.moc"
