#include "app/StyleCatalog.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace lumetra;

namespace {

const QStringList STYLE_LIST = {"Air.Style",
                                "Amakrits.Style",
                                "AquaGraphite.style",
                                "Blend.Style",
                                "Dark.style",
                                "FMX.Platform.iOS.style",
                                "FMX.Platform.Mac.style",
                                "FMX.Platform.Win.style",
                                "GoldenGraphite.style",
                                "iOS.Style",
                                "iOSNative.Style",
                                "Light.Style",
                                "Mac.Style",
                                "MacBlue.Style",
                                "MacGraphite.Style",
                                "RubyGraphite.style",
                                "Windows7.Style",
                                "CoralCrystal.Style",
                                "CoralDark.Style",
                                "EmeraldCrystal.Style",
                                "EmeraldDark.Style",
                                "Jet.Style",
                                "Radiant.Style",
                                "Sterling.Style",
                                "Vapor.Style",
                                "Transparent.Style",
                                "Calypso.Style",
                                "PuertoRico.Style",
                                "Stellar.Style",
                                "WedgeWoodLight.Style",
                                "Purple.Style",
                                "Modern.Style",
                                "Green.Style",
                                "Gray.Style",
                                "Blue.Style"};

// WCAG contrast ratio of two opaque colours.
double contrast(QColor a, QColor b) {
    auto luminance = [](QColor c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The background an empty list shows under sheet.
QColor listBackground(const QString& sheet) {
    QWidget host;
    host.setStyleSheet(sheet);
    auto* list = new QListWidget(&host);
    list->setGeometry(0, 0, 200, 120);
    const QImage image = list->grab().toImage();
    return image.pixelColor(100, 60);
}

} // namespace

class StyleCatalogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsEveryStyleInOrder() {
        const StyleCatalog catalog(QStringLiteral(STYLE_DIR));
        QCOMPARE(catalog.names(), STYLE_LIST);
        for (int i = 0; i < STYLE_LIST.size(); ++i) {
            QCOMPARE(catalog.indexOf(STYLE_LIST.at(i)), i);
        }
    }

    void everyStyleHasAReadableSheet_data() {
        QTest::addColumn<QString>("name");
        for (const QString& name : STYLE_LIST) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }

    // Each style's sheet exists, Qt accepts it on a window with the controls it styles, and the
    // list text colour chosen for the style stands out from the sheet's list background.
    void everyStyleHasAReadableSheet() {
        QFETCH(QString, name);
        const StyleCatalog catalog(QStringLiteral(STYLE_DIR));
        QVERIFY(QFile::exists(catalog.sheetPath(name)));
        const QString sheet = catalog.styleSheet(name);
        QVERIFY(!sheet.trimmed().isEmpty());

        QTest::failOnWarning(QRegularExpression(QStringLiteral("(?i)parse|stylesheet|style sheet")));
        QMainWindow window;
        window.setStyleSheet(sheet);
        window.addToolBar(QStringLiteral("Tools"))->addAction(QStringLiteral("Open"));
        window.statusBar()->showMessage(QStringLiteral("Ready"));
        auto* tabs = new QTabWidget;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(new QPushButton(QStringLiteral("OK")));
        layout->addWidget(new QLineEdit(QStringLiteral("text")));
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        layout->addWidget(combo);
        layout->addWidget(new QSpinBox);
        layout->addWidget(new QSlider(Qt::Horizontal));
        auto* group = new QGroupBox(QStringLiteral("Group"));
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->addWidget(new QCheckBox(QStringLiteral("Check")));
        groupLayout->addWidget(new QRadioButton(QStringLiteral("Radio")));
        layout->addWidget(group);
        auto* list = new QListWidget;
        list->addItems({QStringLiteral("a"), QStringLiteral("b")});
        list->setCurrentRow(0);
        layout->addWidget(list);
        auto* tree = new QTreeWidget;
        new QTreeWidgetItem(tree, {QStringLiteral("node")});
        layout->addWidget(tree);
        layout->addWidget(new QScrollBar(Qt::Vertical));
        tabs->addTab(page, QStringLiteral("Page"));
        window.setCentralWidget(tabs);
        QMenu menu;
        menu.setStyleSheet(sheet);
        menu.addAction(QStringLiteral("Item"));
        window.resize(500, 700);
        QVERIFY(!window.grab().isNull());
        QVERIFY(!menu.grab().isNull());

        const QColor text = QColor::fromRgba(StyleCatalog::textColor(catalog.indexOf(name)));
        const QColor background = listBackground(sheet);
        QVERIFY2(contrast(text, background) >= 3.0,
                 qPrintable(QStringLiteral("%1 on %2").arg(text.name(), background.name())));
        if (StyleCatalog::usesAquaCloudText(name)) {
            QVERIFY(contrast(QColor::fromRgba(StyleCatalog::AQUA), background) >= 3.0);
        }
    }

    void textColorByIndex_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<quint32>("color");
        QTest::newRow("no style") << -1 << 0xFFFFFFFFu;
        QTest::newRow("Air") << 0 << 0xFFFFFFFFu;
        QTest::newRow("Dark") << 4 << 0xFFFFFFFFu;
        QTest::newRow("FMX iOS") << 5 << 0xFF0000FFu;
        QTest::newRow("FMX Win") << 7 << 0xFF0000FFu;
        QTest::newRow("GoldenGraphite") << 8 << 0xFFFFA500u;
        QTest::newRow("iOS") << 9 << 0xFF000000u;
        QTest::newRow("Mac") << 12 << 0xFF000000u;
        QTest::newRow("MacBlue") << 13 << 0xFF8A2BE2u;
        QTest::newRow("MacGraphite") << 14 << 0xFF8A2BE2u;
        QTest::newRow("RubyGraphite") << 15 << 0xFFFF6347u;
        QTest::newRow("Windows7") << 16 << 0xFF8A2BE2u;
        QTest::newRow("CoralCrystal") << 17 << 0xFFF0FBFFu;
        QTest::newRow("CoralDark") << 18 << 0xFF000000u;
        QTest::newRow("EmeraldCrystal") << 19 << 0xFFF0FBFFu;
        QTest::newRow("EmeraldDark") << 20 << 0xFF000000u;
        QTest::newRow("Jet") << 21 << 0xFFF0FBFFu;
        QTest::newRow("Radiant") << 22 << 0xFF0000FFu;
        QTest::newRow("Sterling") << 23 << 0xFF008000u;
        QTest::newRow("Vapor") << 24 << 0xFF808080u;
        QTest::newRow("Transparent") << 25 << 0xFFF0FBFFu;
    }

    void textColorByIndex() {
        QFETCH(int, index);
        QFETCH(quint32, color);
        QCOMPARE(StyleCatalog::textColor(index), color);
    }

    void normalizedStyleName_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("vapor") << "Vapor.Style"
                               << "Air.Style";
        QTest::newRow("air") << "Air.Style"
                             << "Air.Style";
        QTest::newRow("other") << "Jet.Style"
                               << "Jet.Style";
        QTest::newRow("other case") << "vapor.style"
                                    << "vapor.style";
        QTest::newRow("empty") << ""
                               << "";
    }

    void normalizedStyleName() {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QCOMPARE(StyleCatalog::normalizedStyleName(stored), name);
    }

    void aquaCloudText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("aqua");
        QTest::newRow("Blue") << "Blue.Style" << true;
        QTest::newRow("Green") << "Green.Style" << true;
        QTest::newRow("Purple") << "Purple.Style" << true;
        QTest::newRow("Gray") << "Gray.Style" << true;
        QTest::newRow("Air") << "Air.Style" << false;
        QTest::newRow("Modern") << "Modern.Style" << false;
        QTest::newRow("other case") << "blue.style" << false;
    }

    void aquaCloudText() {
        QFETCH(QString, name);
        QFETCH(bool, aqua);
        QCOMPARE(StyleCatalog::usesAquaCloudText(name), aqua);
    }

    void unknownNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "Nothing.Style";
        QTest::newRow("other case") << "air.style";
        QTest::newRow("sheet file") << "dark.qss";
        QTest::newRow("empty") << "";
    }

    void unknownNames() {
        QFETCH(QString, name);
        const StyleCatalog catalog(QStringLiteral(STYLE_DIR));
        QCOMPARE(catalog.indexOf(name), -1);
        QVERIFY(catalog.sheetPath(name).isEmpty());
        QVERIFY(catalog.styleSheet(name).isEmpty());
    }

    // A folder with a map that names a missing sheet and a sheet outside the folder.
    void brokenEntriesGiveNoSheet() {
        QTemporaryDir dir;
        QFile map(dir.filePath(StyleCatalog::MAP_FILE));
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write("# looks\n[Styles]\nReal.Style = real.qss\nGhost.Style = ghost.qss\n"
                  "Outside.Style = ../real.qss\nnot a line\n");
        map.close();
        QFile real(dir.filePath(QStringLiteral("real.qss")));
        QVERIFY(real.open(QIODevice::WriteOnly));
        real.write("QWidget { color: red; }\n");
        real.close();

        const StyleCatalog catalog(dir.path());
        QCOMPARE(catalog.names(), QStringList({"Real.Style", "Ghost.Style"}));
        QCOMPARE(catalog.styleSheet(QStringLiteral("Real.Style")),
                 QStringLiteral("QWidget { color: red; }\n"));
        QCOMPARE(catalog.indexOf(QStringLiteral("Ghost.Style")), 1);
        QVERIFY(catalog.styleSheet(QStringLiteral("Ghost.Style")).isEmpty());
        QCOMPARE(catalog.indexOf(QStringLiteral("Outside.Style")), -1);
    }

    void missingFolderGivesEmptyCatalog() {
        QTemporaryDir dir;
        const StyleCatalog catalog(dir.filePath(QStringLiteral("absent")));
        QVERIFY(catalog.names().isEmpty());
        QCOMPARE(catalog.indexOf(QStringLiteral("Air.Style")), -1);
        QVERIFY(catalog.styleSheet(QStringLiteral("Air.Style")).isEmpty());
    }
};

QTEST_MAIN(StyleCatalogTest)
#include "tst_stylecatalog.moc"
