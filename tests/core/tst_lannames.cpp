/*
 * Checks how the LAN sharing code builds and reads its texts: a profile text is composed and then
 * recognised by its prefix, a description is composed and then sorted into photo, package or
 * ignored, and a received text is turned into a file name. The photo path runs through three
 * steps: receivedPhotoText() writes the time for a locale, MakeReceivedName() reduces that text to
 * a file name, and ReceivedNames keeps names apart. Slots with a partner ending in _data run once
 * per row and fetch their columns by name. The slots share no state, so they can run alone or in
 * another order.
 */
#include "sharing/LanNames.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace lumetra;

class LanNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void profileTexts_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("named") << "Ann" << 42 << "PictoriaApp1:Ann 42";
        QTest::newRow("two words") << "Carl Smith" << 0 << "PictoriaApp1:Carl Smith 0";
        // Without a name the separating space goes too: the number follows the colon directly.
        QTest::newRow("empty") << "" << 149 << "PictoriaApp1:149";
        // A name made only of white space counts as no name. Used as it stands, it would give four
        // spaces before the 7.
        QTest::newRow("blank") << "   " << 7 << "PictoriaApp1:7";
        QTest::newRow("tab") << "\t" << 7 << "PictoriaApp1:7";
    }
    void profileTexts() {
        QFETCH(QString, user);
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(lanProfileText(user, number), text);
        // Builder and filter must agree on the prefix, or the program would not list profiles it
        // made itself.
        QVERIFY(isListedProfile(text));
    }

    // The drawn number stays within 0-149 and does take both ends over many draws.
    void randomNumberRange() {
        // The anchors reject extra text on either side, and the group captures the drawn number.
        const QRegularExpression shape(QStringLiteral("^PictoriaApp1:Ann (\\d+)$"));
        QSet<int> seen;
        // With 150 possible values, 20000 even draws give about 133 hits per value, so a missed
        // value by bad luck is practically impossible.
        for (int draw = 0; draw < 20000; ++draw) {
            const QRegularExpressionMatch match = shape.match(lanProfileText(QStringLiteral("Ann")));
            QVERIFY(match.hasMatch());
            const int number = match.captured(1).toInt();
            QVERIFY2(number >= 0 && number <= 149, qPrintable(QString::number(number)));
            seen.insert(number);
        }
        // Since the loop has checked the range, 150 different values can only be the whole of 0 to
        // 149, both ends included.
        QCOMPARE(seen.size(), 150);
        QVERIFY(QRegularExpression(QStringLiteral("^PictoriaApp1:\\d+$"))
                    .match(lanProfileText(QString()))
                    .hasMatch());
    }

    // Only the start of the text counts, in exact case. What follows the prefix is free, and even
    // the colon may be absent.
    void listedProfiles_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("listed");
        QTest::newRow("ours") << "PictoriaApp1:Ann 3" << true;
        QTest::newRow("mobile") << "PictoriaApp1:Phone 3Mobile" << true;
        QTest::newRow("bare prefix") << "PictoriaApp1" << true;
        QTest::newRow("other app") << "PictoriaApp2:Ann 3" << false;
        QTest::newRow("lower case") << "pictoriaapp1:Ann 3" << false;
        // The text is not trimmed first, so a single blank before the prefix is enough to leave
        // the profile out.
        QTest::newRow("leading blank") << " PictoriaApp1:Ann" << false;
        QTest::newRow("empty") << "" << false;
    }
    void listedProfiles() {
        QFETCH(QString, text);
        QFETCH(bool, listed);
        QCOMPARE(isListedProfile(text), listed);
    }

    // Pins the exact layout of both descriptions, then feeds the builders' results to the
    // classifier, so that a change to a leading word on one side only is noticed.
    void descriptions() {
        QCOMPARE(photoDescription(QStringLiteral("PictoriaApp1:Ann 4"), QStringLiteral("/home/c/beach.png")),
                 QStringLiteral("PicturePictoriaApp1:Ann 4|/home/c/beach.png"));
        QCOMPARE(packageDescription(QStringLiteral("Trip"), QStringLiteral("PictoriaApp1:Ann 4")),
                 QStringLiteral("FileTrip^|^PictoriaApp1:Ann 4"));
        QCOMPARE(classifyDescription(photoDescription(QStringLiteral("x"), QStringLiteral("y"))),
                 ReceivedKind::Photo);
        QCOMPARE(classifyDescription(packageDescription(QStringLiteral("x"), QStringLiteral("y"))),
                 ReceivedKind::Package);
    }

    // The kind is carried as an int, so the table needs nothing from the enum but a cast.
    void classification_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("packageName");
        const int ignored = int(ReceivedKind::Ignored);
        QTest::newRow("photo") << "PictureX|a.png" << int(ReceivedKind::Photo) << "";
        QTest::newRow("bare picture") << "Picture" << int(ReceivedKind::Photo) << "";
        // The package name is all that follows "File", so the separator and the profile text stay
        // in it.
        QTest::newRow("package") << "FileTrip^|^PictoriaApp1:Ann 4" << int(ReceivedKind::Package)
                                 << "Trip^|^PictoriaApp1:Ann 4";
        // Only the leading word is cut off: removing "File" wherever it occurs would leave an
        // empty name here.
        QTest::newRow("package of File") << "FileFile" << int(ReceivedKind::Package) << "File";
        // A known word further inside the text does not count; it has to stand at the start.
        QTest::newRow("media") << "MediaPicture" << ignored << "";
        QTest::newRow("media file") << "MediaFile" << ignored << "";
        QTest::newRow("lower case") << "picture" << ignored << "";
        QTest::newRow("pict") << "Pict" << ignored << "";
        QTest::newRow("fil") << "Fil" << ignored << "";
        QTest::newRow("other") << "Video" << ignored << "";
        QTest::newRow("empty") << "" << ignored << "";
    }
    void classification() {
        QFETCH(QString, description);
        QFETCH(int, kind);
        QFETCH(QString, packageName);
        QCOMPARE(int(classifyDescription(description)), kind);
        // Asked for in every row, because a photo or an ignored description must yield an empty
        // package name.
        QCOMPARE(packageNameOf(description), packageName);
    }

    // Letters, digits, dots, underscores and hyphens are kept, other characters are removed
    // without a substitute, and ".jpg" is added at the end.
    void receivedNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("date and time") << "LAN13/12/2024 10:05:09"
                                       << "LAN13122024100509.jpg";
        QTest::newRow("folders and blanks") << "a/b:c d"
                                            << "abcd.jpg";
        QTest::newRow("parent folder") << "../x"
                                       << "x.jpg";
        // Leading dots have to go after the separators. Stripped first, this text would become
        // "\..\x" and then "..x", which still starts with dots.
        QTest::newRow("backslashes") << "..\\..\\x"
                                     << "x.jpg";
        QTest::newRow("markup") << "<b>x</b>"
                                << "bxb.jpg";
        QTest::newRow("image markup") << "<img src=\"file:///etc/passwd\">"
                                      << "imgsrcfileetcpasswd.jpg";
        QTest::newRow("kept punctuation") << "a.b_c-d"
                                          << "a.b_c-d.jpg";
        QTest::newRow("accents") << QStringLiteral("Ren\u00e9e Øre")
                                 << QStringLiteral("Ren\u00e9e\u00d8re.jpg");
        // The e and its combining accent must be composed before filtering. A lone mark is not a
        // letter, so it would be dropped and give "Renee.jpg".
        QTest::newRow("accent as a mark")
            << QStringLiteral("Rene\u0301e") << QStringLiteral("Ren\u00e9e.jpg");
        QTest::newRow("cjk") << QStringLiteral("\u5199\u771f 1") << QStringLiteral("\u5199\u771f1.jpg");
        // This letter takes two UTF-16 units. A filter that looked at single units would see two
        // surrogates, neither of them a letter, and lose it.
        QTest::newRow("letter beyond 16 bits")
            << QStringLiteral("\U00020000x") << QStringLiteral("\U00020000x.jpg");
        QTest::newRow("emoji") << QStringLiteral("a\U0001F600b") << "ab.jpg";
        QTest::newRow("direction marks") << QStringLiteral("\u200Fa\u202Eb\u200E") << "ab.jpg";
        QTest::newRow("controls") << QStringLiteral("a\r\n\tb\x01") << "ab.jpg";
        // The explicit length of 3 keeps the NUL and the b; without it the string would end after
        // the a.
        QTest::newRow("nul") << QString::fromUtf16(u"a\u0000b", 3) << "ab.jpg";
        // A text of which nothing is left gets a fixed name, as ".jpg" alone would be a hidden
        // file on Unix.
        QTest::newRow("dots only") << ".."
                                   << "Received.jpg";
        QTest::newRow("empty") << ""
                               << "Received.jpg";
    }
    void receivedNames() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(MakeReceivedName(text), name);
    }

    // However long the text, the name fits the file system's 255 bytes.
    void longNamesFit() {
        // The limit is in bytes, not characters: 400 of these letters take 800 bytes in UTF-8.
        // With 4 bytes for ".jpg", at most 125 of them fit, making 254 bytes.
        const QString name = MakeReceivedName(QString(400, QChar(0x00e9)));
        QVERIFY(name.toUtf8().size() <= 255);
        QVERIFY(name.endsWith(QLatin1String(".jpg")));
        // The text must be shortened, not replaced by the fixed name.
        QVERIFY(name.startsWith(QChar(0x00e9)));
    }

    void receivedPhotoTextInDayMonthYear() {
        // Day 13 cannot be a month, so swapped fields would show, and the single-digit minute and
        // second show whether leading zeros are kept.
        const QDateTime when(QDate(2024, 12, 13), QTime(10, 5, 9));
        const QString text = receivedPhotoText(when, QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(text, QStringLiteral("LAN13/12/2024 10:05:09"));
        QCOMPARE(MakeReceivedName(text), QStringLiteral("LAN13122024100509.jpg"));
    }

    // In every locale: the four-digit year, the seconds, no zone, no layout marks.
    void receivedPhotoTextInOtherLocales_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan);
        QTest::newRow("he_IL") << QLocale(QLocale::Hebrew, QLocale::Israel);
        QTest::newRow("fa_IR") << QLocale(QLocale::Persian, QLocale::Iran);
        QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China);
        QTest::newRow("C") << QLocale::c();
    }
    void receivedPhotoTextInOtherLocales() {
        QFETCH(QLocale, locale);
        const QDateTime when(QDate(2024, 12, 13), QTime(10, 5, 9), Qt::LocalTime);
        const QString text = receivedPhotoText(when, locale);
        QVERIFY2(text.startsWith(QLatin1String("LAN")), qPrintable(text));
        QLocale plain = locale;
        // With group separators the year would be looked for as "2,024" in en_US. The digits stay
        // those of the locale.
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        QVERIFY2(text.contains(plain.toString(2024)), qPrintable(text));
        QVERIFY2(!text.contains(u'(') && !text.contains(u'['), qPrintable(text));
        // In this date and time only the seconds can give "09", so finding it proves they are
        // shown. Either the locale's own digits or Latin ones will do.
        QVERIFY2(text.contains(locale.zeroDigit() + locale.toString(9)) || text.contains(QLatin1String("09")),
                 qPrintable(text));
        for (const QChar c : text) {
            QVERIFY2(c.category() != QChar::Other_Format, qPrintable(text));
        }
        const QString zone = when.timeZoneAbbreviation();
        // An empty abbreviation is contained in any text, and a single letter could match "LAN"
        // itself, so neither would prove anything.
        if (zone.size() > 1) {
            QVERIFY2(!text.contains(zone), qPrintable(text));
        }
        QVERIFY2(!text.contains(QLatin1String("UTC")) && !text.contains(QLatin1String("GMT")),
                 qPrintable(text));
        const QString name = MakeReceivedName(text);
        QVERIFY(name.startsWith(QLatin1String("LAN")));
        QVERIFY(!name.contains(u'/') && !name.contains(u':') && !name.contains(u' '));
    }

    // Every locale the toolkit knows: four-digit year, no zone left behind, no layout marks.
    void receivedPhotoTextInEveryLocale() {
        const QDateTime when(QDate(2024, 12, 13), QTime(10, 5, 9), Qt::LocalTime);
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // A short or empty list would let the loop pass without testing much.
        QVERIFY(locales.size() > 100);
        // Failures are gathered and reported together, so one run shows each locale that needs
        // attention.
        QStringList wrong;
        for (const QLocale& locale : locales) {
            QLocale plain = locale;
            plain.setNumberOptions(QLocale::OmitGroupSeparator);
            const QString text = receivedPhotoText(when, locale);
            const bool marks = std::any_of(text.cbegin(), text.cend(),
                                           [](QChar c) { return c.category() == QChar::Other_Format; });
            // A space or comma at the end would be the remains of a removed zone. The 18 UTF-16
            // units are 7 for "LAN" and ".jpg" plus at least 11 for date and time, which fails if
            // a locale's digits were filtered out.
            if (!text.contains(plain.toString(2024)) || text.contains(u'(') || text.contains(u'[') || marks ||
                text.endsWith(u' ') || text.endsWith(u',') || MakeReceivedName(text).size() < 18) {
                wrong.append(locale.name() + QStringLiteral(": ") + text);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // The object remembers what it handed out, so the order of these calls matters: each expected
    // suffix depends on the calls before it. The number goes before the extension and starts at 2.
    void namesGivenTwice() {
        ReceivedNames names;
        const QString name = QStringLiteral("LAN13122024100509.jpg");
        QCOMPARE(names.take(name), name);
        QCOMPARE(names.take(name), QStringLiteral("LAN13122024100509-2.jpg"));
        QCOMPARE(names.take(name), QStringLiteral("LAN13122024100509-3.jpg"));
        QCOMPARE(names.take(QStringLiteral("LAN13122024100510.jpg")),
                 QStringLiteral("LAN13122024100510.jpg"));
        // A name that is itself a "-2" variant is not handed out twice.
        QCOMPARE(names.take(QStringLiteral("LAN13122024100509-2.jpg")),
                 QStringLiteral("LAN13122024100509-2-2.jpg"));
        // Variants -2 and -3 are taken by now, so the next free one is -4.
        QCOMPARE(names.take(name), QStringLiteral("LAN13122024100509-4.jpg"));
        QVERIFY(names.given(name));
        QVERIFY(!names.given(QStringLiteral("other.jpg")));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(LanNamesTest)
#include "tst_lannames.moc"
