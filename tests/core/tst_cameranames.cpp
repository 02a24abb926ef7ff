// Snapshot names and capture-setting lines of the camera window, across locales, zones and rates.
#include "devices/CameraNames.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace lumetra;

namespace {

const QDateTime WHEN(QDate(2025, 12, 13), QTime(9, 45, 12));

bool onlyNameCharacters(const QString& name) {
    for (const char32_t c : name.toUcs4()) {
        if (!(QChar::isLetter(c) || QChar::isDigit(c) || c == U'.' || c == U'-')) {
            return false;
        }
    }
    return true;
}

} // namespace

class CameraNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileNameKeepsAllButSeparators_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date and time") << "CAM13/12/2025 09:45:12"
                                       << "CAM13122025094512.jpg";
        QTest::newRow("folder part") << "../up/there"
                                     << "..upthere.jpg";
        QTest::newRow("other punctuation stays") << "a-b_c.d,e"
                                                 << "a-b_c.d,e.jpg";
        QTest::newRow("empty") << ""
                               << ".jpg";
    }
    void fileNameKeepsAllButSeparators() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MakeCameraFileName(text), expected);
    }

    // The locale's short date and long time, the zone and every mark left out.
    void snapshotNamePerLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                               << "CAM13122025094512.jpg";
        QTest::newRow("en_US, AM kept")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "CAM12132594512AM.jpg";
        QTest::newRow("de_DE, dots kept")
            << QLocale(QLocale::German, QLocale::Germany) << "CAM13.12.25094512.jpg";
        QTest::newRow("C, month name kept") << QLocale::c() << "CAM13Dec2025094512.jpg";
        // Right-to-left marks around the date's separators; the locale's own digits.
        QTest::newRow("ar_DZ, marks dropped")
            << QLocale(QLocale::Arabic, QLocale::Algeria) << QString::fromUtf8("CAM1312202594512\u0635.jpg");
        QTest::newRow("ar_EG, Arabic digits") << QLocale(QLocale::Arabic, QLocale::Egypt)
                                              << QString::fromUtf8("CAM\u0661\u0663\u0661\u0662\u0662\u0660"
                                                                   "\u0662\u0665\u0669\u0664\u0665\u0661"
                                                                   "\u0662\u0635.jpg");
    }
    void snapshotNamePerLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(cameraSnapshotName(WHEN, locale), expected);
    }

    // The long time format of most locales names the zone; whatever zone the machine is in, the name of
    // one moment of the clock's face is the same.
    void snapshotNameIgnoresZone_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("CET") << QByteArray("Europe/Paris");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("IST") << QByteArray("Asia/Kolkata");
        QTest::newRow("PST") << QByteArray("America/Los_Angeles");
    }
    void snapshotNameIgnoresZone() {
        QFETCH(QByteArray, zone);
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QString gbName = cameraSnapshotName(WHEN, gb);
        const QString usName = cameraSnapshotName(WHEN, us);
        const QString zoneShown = QLocale(QLocale::English).toString(WHEN, QStringLiteral("t"));
        qputenv("TZ", saved);
        tzset();
        QCOMPARE(gbName, QStringLiteral("CAM13122025094512.jpg"));
        QCOMPARE(usName, QStringLiteral("CAM12132594512AM.jpg"));
        QVERIFY2(!zoneShown.isEmpty(), "the zone this test leaves out was not written at all");
    }

    // Every locale Qt knows: letters, digits and dots only (no direction marks, no separators), the
    // clock's hour, minute and second in it, and a name for every locale's zone-carrying format.
    void snapshotNameInEveryLocale() {
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        QVERIFY(locales.size() > 100);
        int rightToLeft = 0;
        for (const QLocale& locale : locales) {
            const QString name = cameraSnapshotName(WHEN, locale);
            QVERIFY2(name.startsWith(QLatin1String("CAM")) && name.endsWith(QLatin1String(".jpg")),
                     qPrintable(locale.name() + u' ' + name));
            QVERIFY2(onlyNameCharacters(name), qPrintable(locale.name() + u' ' + name));
            // The seconds, in the locale's own digits, are in every name.
            const QString seconds = locale.toString(12);
            QVERIFY2(name.contains(seconds), qPrintable(locale.name() + u' ' + name));
            const QString written = locale.toString(WHEN.date(), QLocale::ShortFormat) +
                                    locale.toString(WHEN.time(), QLocale::LongFormat);
            if (std::any_of(written.cbegin(), written.cend(),
                            [](QChar c) { return c.category() == QChar::Other_Format; })) {
                ++rightToLeft;
            }
        }
        QVERIFY2(rightToLeft > 0,
                 "no locale wrote direction marks: the check above proved nothing about them");
    }

    void snapshotNamesNeverRepeat() {
        QDateTime now = WHEN;
        SnapshotNames names([&now] { return now; }, QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(names.peek(), QStringLiteral("CAM13122025094512.jpg"));
        QCOMPARE(names.peek(), QStringLiteral("CAM13122025094512.jpg")); // looking gives nothing away
        const QStringList sameSecond = {names.take(), names.take(), names.take()};
        QCOMPARE(sameSecond, (QStringList{"CAM13122025094512.jpg", "CAM13122025094512-2.jpg",
                                          "CAM13122025094512-3.jpg"}));
        QCOMPARE(names.peek(), QStringLiteral("CAM13122025094512-4.jpg"));
        now = now.addSecs(1);
        QCOMPARE(names.take(), QStringLiteral("CAM13122025094513.jpg"));
        // A name that looks like a variant already given pushes the next one on.
        QCOMPARE(names.take(QStringLiteral("CAM13122025094514-2.jpg")),
                 QStringLiteral("CAM13122025094514-2.jpg"));
        now = now.addSecs(1);
        QCOMPARE(names.take(), QStringLiteral("CAM13122025094514.jpg"));
        QCOMPARE(names.take(), QStringLiteral("CAM13122025094514-3.jpg"));
    }

    void frameRateShortest_data() {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("NTSC") << 29.97f << "29.97";
        QTest::newRow("NTSC as 30000/1001") << float(30000.0 / 1001.0) << "29.97003";
        QTest::newRow("whole") << 30.0f << "30";
        QTest::newRow("half") << 7.5f << "7.5";
        QTest::newRow("film") << 23.976f << "23.976";
        QTest::newRow("high") << 59.94f << "59.94";
        QTest::newRow("slow") << 0.2f << "0.2";
        QTest::newRow("third") << 1.0f / 3.0f << "0.33333334";
        QTest::newRow("zero") << 0.0f << "0";
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << "0";
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << "0";
    }
    void frameRateShortest() {
        QFETCH(float, rate);
        QFETCH(QString, expected);
        QCOMPARE(frameRateText(rate), expected);
    }

    // Every text reads back to its float, and none is longer than a float's 9 significant digits.
    void frameRateReadsBack() {
        for (int n = 1; n <= 24000; ++n) {
            const float rate = float(n) / 100.0f + float(n % 7) / 1001.0f;
            const QString text = frameRateText(rate);
            bool ok = false;
            QCOMPARE(text.toFloat(&ok), rate);
            QVERIFY(ok);
            QString digits = text;
            digits.remove(u'.');
            while (digits.startsWith(u'0') && digits.size() > 1) {
                digits.remove(0, 1);
            }
            QVERIFY2(digits.size() <= 9, qPrintable(text));
        }
    }

    void captureSettingLine_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("rate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1080p NTSC") << 1920 << 1080 << 29.97f << "1920 x 1080 x 29.97";
        QTest::newRow("VGA 30") << 640 << 480 << 30.0f << "640 x 480 x 30";
        QTest::newRow("slow") << 320 << 240 << 7.5f << "320 x 240 x 7.5";
    }
    void captureSettingLine() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(float, rate);
        QFETCH(QString, expected);
        QCOMPARE(captureSettingText(width, height, rate), expected);
    }
};

QTEST_GUILESS_MAIN(CameraNamesTest)
#include "tst_cameranames.moc"
