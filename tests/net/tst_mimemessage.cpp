/*
 * Exercises the mail builder and parser in namespace mime, partly against each other and partly
 * against fixed raw messages. Outgoing mail goes through buildMessage, is checked on the wire as
 * 7-bit text with CRLF line ends, and is then read back with parseMessage to compare text and
 * attachments. Input that a builder would not produce, such as uuencoded blocks, encoded line
 * breaks and very deep nesting, is written by hand with LF and converted by crlf before parsing.
 * Nothing is sent over a network; files are created only in temporary directories.
 */
#include "mail/MimeMessage.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace lumetra;

namespace {

// Existing CRLF pairs are reduced to LF first. Without that step the second replacement would turn
// "\r\n" into "\r\r\n".
QByteArray crlf(QByteArray text) {
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    return text;
}

// A given seed yields the same bytes on each run, so a failure can be repeated. The bound of 256
// is exclusive, which gives values 0 to 255.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The bytes the uuencoded fixtures below carry (made with Python's binascii.b2a_uu).
QByteArray uuPayload() {
    // The payload is 52 bytes: the loop adds 37 values from 0 to 252 in steps of 7, and the text
    // adds 15. A full uuencoded line carries 45 bytes, so the fixture needs a full line and a
    // short one.
    QByteArray bytes;
    for (int i = 0; i < 256; i += 7)
        bytes.append(char(i));
    return bytes + "Lumetra uu test";
}
const char* const kUuLines = "M  <.%1PC*C$X/T9-5%MB:7!W?H6,DYJAJ*^VO<3+TMG@Y^[U_$QU;65T<F$@\n"
                             "'=74@=&5S=   \n"
                             "`\n";

// Splits at LF only, so a line inside the block keeps its CR. A folded header is not joined: its
// continuation shows up as a separate entry that starts with white space.
QList<QByteArray> headerLines(const QByteArray& message) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    return message.left(end).split('\n');
}

// The category covers CR, LF, tab, NUL and DEL as well as the C1 range. Unicode's line separator
// belongs to another category and is not reported.
bool hasControl(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Every line 7-bit, CRLF-ended and within SMTP's 998 characters.
void verifySevenBit(const QByteArray& raw) {
    QVERIFY(raw.endsWith("\r\n"));
    // The last CRLF is cut off first, or the split would yield an empty extra line. That also
    // leaves the last line without its CR, which is why the loop exempts it from the CR check.
    const QList<QByteArray> lines = raw.chopped(2).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        QVERIFY2(i == lines.size() - 1 || line.endsWith('\r'),
                 qPrintable(QStringLiteral("line %1 lacks CR").arg(i)));
        // The limit of 998 characters excludes the line end. Splitting at LF leaves the CR in
        // place, so 999 bytes are allowed here.
        QVERIFY2(line.size() <= 999,
                 qPrintable(QStringLiteral("line %1 has %2 bytes").arg(i).arg(line.size())));
        // A CR may stand only at the end of a line; one in the middle would be a bare CR in the
        // message.
        QVERIFY(line.indexOf('\r') < 0 || line.indexOf('\r') == line.size() - 1);
        // char may be signed, in which case bytes from 0x80 up would be negative and pass the
        // comparison without the cast.
        for (const char byte : line)
            QVERIFY2(uchar(byte) < 0x80, qPrintable(QStringLiteral("8-bit byte on line %1").arg(i)));
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test: it fills the table for the slot of the same name, which then runs once per row.
class TestMimeMessage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsEverythingAndStaysSevenBit();
    void bodiesOfEveryKindStaySevenBit_data();
    void bodiesOfEveryKindStaySevenBit();
    void buildRefusesBadAddressesAndUnreadableFiles();
    void headerInjectionInSubjectStaysOneHeader();
    void addressLists_data();
    void addressLists();
    void encodedWordsNeverYieldLineBreaks();
    void headersGiveDateSenderSubject();
    void uuencodedTransferEncodingIsDecoded();
    void uuencodedBlocksInPlainTextBecomeAttachments();
    void attachmentNamesDecoded_data();
    void attachmentNamesDecoded();
    void nestedMultipartFindsTextAndFiles();
    void messageWithoutPlainText();
    void hostileStructureIsBounded();
};

// Sends one mail that combines the hard cases through buildMessage and parseMessage: non-ASCII
// names, a folded subject, an overlong body line, and attachments given both as data and as a
// file.
void TestMimeMessage::roundTripKeepsEverythingAndStaysSevenBit() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pngPath = dir.filePath(QStringLiteral("Übersicht Urlaub.png"));
    // Seed 2 here and seed 1 for the photo give different contents, so attachments that trade
    // places are noticed.
    const QByteArray pngBytes = randomBytes(70000, 2);
    {
        // The inner block closes the file at its end, so all bytes are on disk before buildMessage
        // opens it by path.
        QFile file(pngPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(pngBytes), pngBytes.size());
    }

    OutgoingMail mail;
    mail.from = QStringLiteral("Jörg Müller <joerg@example.org>");
    mail.replyTo = QStringLiteral("joerg@example.org");
    // The recipients are separated by a semicolon, while the copy line below has a comma inside a
    // quoted name, where it must not separate anything.
    mail.to = QStringLiteral("Ann Åberg <ann@example.org>; bob@example.net");
    mail.cc = QStringLiteral("\"Smith, Carl\" <carl@example.com>");
    mail.subject = QStringLiteral(
        "Grüße aus Köln – 写真 vom Wochenende, mit einem recht langen Betreff der gefaltet wird");
    // 1500 characters do not fit into one line of 998, so the body has to be encoded with breaks
    // that the parser takes out again.
    const QString longLine = QString(1500, QLatin1Char('x'));
    mail.body =
        QStringLiteral("Hallo Ann,\nhier die Fotos — schön!\n\n") + longLine + QStringLiteral("\nGruß\n");

    MailAttachment photo;
    photo.name = QStringLiteral("Foto ä.jpg");
    photo.data = randomBytes(100000, 1);
    MailAttachment fromFile;
    // Only the path is set. The name and type expected after parsing therefore have to come from
    // the file name.
    fromFile.path = pngPath;
    MailAttachment longName;
    longName.name =
        QStringLiteral("Ein sehr langer Dateiname mit Umlauten äöü und noch mehr Text damit er umbricht.zip");
    longName.data = "PK\x03\x04 not really a zip";
    mail.attachments = {photo, fromFile, longName};

    QByteArray raw;
    QString error;
    QVERIFY2(mime::buildMessage(mail, &raw, &error), qPrintable(error));

    verifySevenBit(raw);
    // A failing QVERIFY leaves only the function it stands in. verifySevenBit would return here as
    // if nothing had happened, so the failure is picked up by hand.
    if (QTest::currentTestFailed())
        return;
    // The extra 2 keeps the CRLF of the last header line while leaving out the empty line.
    const QByteArray headers = raw.left(raw.indexOf("\r\n\r\n") + 2);
    for (const char* name : {"\r\nDate: ", "\r\nMessage-Id: <", "\r\nMIME-Version: 1.0", "\r\nReply-To: "}) {
        // The CRLF put in front lets the very first header match the same patterns, which all
        // begin with a line break.
        QVERIFY2(QByteArray("\r\n" + headers).contains(name), name);
    }
    QVERIFY(headers.contains("@example.org>"));
    // The asterisk marks the RFC 2231 form of a parameter, which can state a character set and be
    // split over several pieces.
    QVERIFY(raw.contains("filename*"));

    const MailMessage back = mime::parseMessage(raw);
    QCOMPARE(back.subject, mail.subject);
    // Sender and recipients are checked piece by piece, so the test does not depend on how names
    // are quoted or addresses joined.
    QVERIFY(back.from.contains(QStringLiteral("Jörg Müller")));
    QVERIFY(back.from.contains(QStringLiteral("joerg@example.org")));
    QVERIFY(back.to.contains(QStringLiteral("Ann Åberg")));
    QVERIFY(back.to.contains(QStringLiteral("bob@example.net")));
    QStringList cc;
    // The parsed copy line goes through parseAddressList again: one address must come out, not
    // two, although the name "Smith, Carl" holds a comma.
    QVERIFY(mime::parseAddressList(back.cc, &cc, &error));
    QCOMPARE(cc, QStringList{QStringLiteral("carl@example.com")});
    QVERIFY(back.cc.contains(QStringLiteral("Smith, Carl")));
    QVERIFY(back.date.isValid());
    // The builder stamps the current time. An hour of tolerance covers slow runs but still catches
    // a local time sent with a wrong zone offset of an hour or more.
    QVERIFY(qAbs(back.date.secsTo(QDateTime::currentDateTimeUtc())) < 3600);
    QCOMPARE(back.body, mail.body);

    QCOMPARE(back.attachments.size(), 3);
    QCOMPARE(back.attachments.at(0).name, photo.name);
    // No attachment sets a type, and the photo holds random bytes, so image/jpeg can come only
    // from the ".jpg" in its name.
    QCOMPARE(back.attachments.at(0).mimeType, QStringLiteral("image/jpeg"));
    QCOMPARE(back.attachments.at(0).data, photo.data);
    QCOMPARE(back.attachments.at(1).name, QStringLiteral("Übersicht Urlaub.png"));
    QCOMPARE(back.attachments.at(1).mimeType, QStringLiteral("image/png"));
    QCOMPARE(back.attachments.at(1).data, pngBytes);
    QCOMPARE(back.attachments.at(2).name, longName.name);
    QCOMPARE(back.attachments.at(2).mimeType, QStringLiteral("application/zip"));
    QCOMPARE(back.attachments.at(2).data, longName.data);
}

void TestMimeMessage::bodiesOfEveryKindStaySevenBit_data() {
    QTest::addColumn<QString>("body");
    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII") << QStringLiteral("plain\nlines\n");
    QTest::newRow("Latin with CRLF") << QStringLiteral("Grüße\r\naus Köln\r\n");
    // 800 characters of three UTF-8 bytes each make 2400 bytes on one line, and the text ends
    // without a line break, so length, encoding and the added end are tested together.
    QTest::newRow("mostly CJK") << QStringLiteral("写真").repeated(400) + QStringLiteral("\n終わり");
    // These characters are all plain ASCII; the length alone forces an encoding.
    QTest::newRow("ASCII line of 5000") << QString(5000, QLatin1Char('y'));
    // A lone dot ends the data in SMTP, and "From " at the start of a line separates messages in
    // mbox files. Both must come back unchanged.
    QTest::newRow("dot and From lines") << QStringLiteral(".\nFrom here\n..\n");
}

void TestMimeMessage::bodiesOfEveryKindStaySevenBit() {
    QFETCH(QString, body);
    OutgoingMail mail;
    mail.from = QStringLiteral("me@example.org");
    mail.to = QStringLiteral("you@example.org");
    mail.body = body;
    QByteArray raw;
    QString error;
    QVERIFY2(mime::buildMessage(mail, &raw, &error), qPrintable(error));
    verifySevenBit(raw);
    QString expected = body;
    // The parser gives LF line ends whatever the input used, so "Grüße\r\naus Köln\r\n" is
    // expected as "Grüße\naus Köln\n". An empty body stays empty and gains no line break.
    expected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!expected.isEmpty() && !expected.endsWith(QLatin1Char('\n')))
        expected += QLatin1Char('\n'); // the text goes out as whole lines
    QCOMPARE(mime::parseMessage(raw).body, expected);
}

void TestMimeMessage::buildRefusesBadAddressesAndUnreadableFiles() {
    OutgoingMail good;
    good.from = QStringLiteral("me@example.org");
    good.to = QStringLiteral("you@example.org");
    QByteArray raw;
    QString error;
    // The unchanged mail is accepted first. Each case below differs from it in one field, so a
    // refusal can be put down to that field.
    QVERIFY(mime::buildMessage(good, &raw, &error));

    struct Case {
        const char* what;
        OutgoingMail mail;
    };
    QList<Case> cases;
    OutgoingMail m = good;
    m.to = QStringLiteral("you@example.org\r\nRCPT TO:<evil@example.net>");
    cases.append({"CR/LF in a recipient", m});
    m = good;
    m.cc = QStringLiteral("Bob <bob@example.org>\nBcc: evil@example.net");
    cases.append({"LF in a copy recipient", m});
    m = good;
    m.from = QStringLiteral("me@example.org\r");
    cases.append({"CR in the sender", m});
    m = good;
    m.to = QString();
    cases.append({"no recipient", m});
    m = good;
    m.to = QStringLiteral("not an address");
    cases.append({"no addr-spec", m});
    for (const Case& c : cases) {
        // Clearing the text keeps a message from an earlier case from satisfying the check for
        // this one.
        error.clear();
        QVERIFY2(!mime::buildMessage(c.mail, &raw, &error), c.what);
        QVERIFY2(!error.isEmpty(), c.what);
    }

    QTemporaryDir dir;
    m = good;
    MailAttachment missing;
    // Nothing creates this file, so the path points into an existing folder but cannot be opened.
    missing.path = dir.filePath(QStringLiteral("gone.jpg"));
    m.attachments = {missing};
    QVERIFY(!mime::buildMessage(m, &raw, &error));
    // Looking for the path, not just for some text, shows that the message names the file and is
    // not left over from the cases above.
    QVERIFY2(error.contains(missing.path), qPrintable(error));
    MailAttachment folder;
    // A folder exists but has no contents to attach, so a check for existence alone would let it
    // through.
    folder.path = dir.path();
    m.attachments = {folder};
    QVERIFY(!mime::buildMessage(m, &raw, &error));
    QVERIFY2(error.contains(folder.path), qPrintable(error));
}

// A subject with line breaks is not refused as an address would be: the mail is built, and the
// breaks must not reach the header block as such.
void TestMimeMessage::headerInjectionInSubjectStaysOneHeader() {
    OutgoingMail mail;
    mail.from = QStringLiteral("me@example.org");
    mail.to = QStringLiteral("you@example.org");
    mail.subject = QStringLiteral("Hello\r\nBcc: evil@example.net\r\n\r\nInjected body");
    QByteArray raw;
    QString error;
    QVERIFY2(mime::buildMessage(mail, &raw, &error), qPrintable(error));
    for (const QByteArray& line : headerLines(raw)) {
        // Only the start of a line matters. The same words may appear inside the subject or on a
        // folded line, which begins with white space.
        QVERIFY2(!line.startsWith("Bcc:"), line.constData());
    }
    QVERIFY(!raw.contains("\r\n\r\nInjected body"));
    const MailMessage back = mime::parseMessage(raw);
    QVERIFY(!hasControl(back.subject));
    // CR and LF together become one space, so "Hello\r\nBcc:" reads "Hello Bcc:". The text after
    // the address is left open by comparing only the start.
    QVERIFY(back.subject.startsWith(QStringLiteral("Hello Bcc: evil@example.net")));
    // If the double line break had survived, the rest of the subject would show up here as the
    // body.
    QVERIFY(back.body.isEmpty());
}

void TestMimeMessage::addressLists_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("addresses");
    auto list = [](std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* item : items)
            out.append(QString::fromUtf8(item));
        return out;
    };
    QTest::newRow("mixed separators") << QStringLiteral("a@x.org; Bob <b@y.org>, c@z.org") << true
                                      << list({"a@x.org", "b@y.org", "c@z.org"});
    // An empty list is valid and yields no addresses. It is buildMessage that insists on a
    // recipient, as the "no recipient" case above shows.
    QTest::newRow("empty") << QString() << true << QStringList();
    QTest::newRow("ends with ;") << QStringLiteral("a@x.org;b@y.org;") << true
                                 << list({"a@x.org", "b@y.org"});
    // Inside quotes both separators belong to the name, so three separator characters still give
    // just two addresses.
    QTest::newRow("quoted comma and semicolon")
        << QStringLiteral("\"Smith; Bob, Jr\" <b@y.org>, c@z.org") << true << list({"b@y.org", "c@z.org"});
    QTest::newRow("non-ASCII name") << QStringLiteral("Jörg <j@x.org>") << true << list({"j@x.org"});
    // The raw text holds no line break, only its encoded form, so it is accepted. The address is
    // taken from the angle brackets; the one hidden in the encoded name must not be added.
    QTest::newRow("encoded CR/LF in the name only")
        << QStringLiteral("=?utf-8?q?Bob=0D=0ABcc=3A_e=40x.org?= <b@y.org>") << true << list({"b@y.org"});
    QTest::newRow("CR LF second command")
        << QStringLiteral("a@x.org\r\nRCPT TO:<e@x.org>") << false << QStringList();
    // Even a break at the very end is refused, not trimmed.
    QTest::newRow("bare LF") << QStringLiteral("a@x.org\n") << false << QStringList();
    QTest::newRow("NUL") << QStringLiteral("a@x.org") + QChar(0) << false << QStringList();
    // This character is no control character by category, yet it counts as a line break in Unicode
    // text and is refused like one.
    QTest::newRow("line separator") << QStringLiteral("a@x.org") + QChar::LineSeparator << false
                                    << QStringList();
    QTest::newRow("no domain") << QStringLiteral("bob") << false << QStringList();
    QTest::newRow("two at signs") << QStringLiteral("a@@x.org") << false << QStringList();
    QTest::newRow("space inside") << QStringLiteral("a b@x.org") << false << QStringList();
    // Group syntax is valid in RFC 5322 but is not accepted here.
    QTest::newRow("group") << QStringLiteral("friends: a@x.org") << false << QStringList();
    // One bad entry fails the whole list. Skipping it would send the mail to fewer people than
    // were named.
    QTest::newRow("one bad among good")
        << QStringLiteral("a@x.org, nobody, c@z.org") << false << QStringList();
}

void TestMimeMessage::addressLists() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QStringList, addresses);
    QStringList parsed;
    QString error;
    // For refused text only the result and the error are checked; what the output list then holds
    // is not laid down.
    QCOMPARE(mime::parseAddressList(text, &parsed, &error), ok);
    if (ok)
        QCOMPARE(parsed, addresses);
    else
        QVERIFY(!error.isEmpty());
}

void TestMimeMessage::encodedWordsNeverYieldLineBreaks() {
    // The breaks are written as encoded characters, so they appear only after the header lines
    // have been split and the words decoded. The To line uses base64 and the others the Q form,
    // which covers both decoders.
    const QByteArray raw = crlf("From: =?utf-8?q?Eve=0D=0ABcc:_x@evil.net?= <eve@example.org>\n"
                                "To: =?utf-8?b?QW5uDQpYLUV2aWw6IDE=?= <ann@example.org>\n"
                                "Cc: =?utf-8?q?C=0Ac?= <c@example.org>\n"
                                "Subject: =?utf-8?q?Hello=0D=0ABcc:_x@evil.net=09=07tab?=\n"
                                "\n"
                                "Body\n");
    const MailHeaderRow row = mime::parseHeaders(raw);
    QVERIFY(!hasControl(row.subject));
    QVERIFY(!hasControl(row.from));
    QVERIFY(row.subject.contains(QStringLiteral("Hello Bcc: x@evil.net")));
    const MailMessage message = mime::parseMessage(raw);
    for (const QString& text : {message.from, message.to, message.cc, message.subject})
        QVERIFY2(!hasControl(text), qPrintable(text));
    // Line breaks and tabs turn into a space, other control characters vanish. The literal is
    // split because a hex escape takes in every hex digit that follows: "\x01d" would be a single
    // character.
    QCOMPARE(mime::cleanHeaderText(QStringLiteral("a\r\nb\tc\x01"
                                                  "d\x7f"
                                                  "e")),
             QStringLiteral("a b cde"));
}

void TestMimeMessage::headersGiveDateSenderSubject() {
    const QByteArray raw = crlf("Date: Tue, 15 Dec 2026 01:02:03 +0100\n"
                                "From: =?iso-8859-1?q?J=F6rg?= <joerg@example.org>\n"
                                "Subject: =?utf-8?b?R3LDvMOfZQ==?= and\n"
                                " folded text\n"
                                "\n");
    const MailHeaderRow row = mime::parseHeaders(raw);
    // 01:02:03 at +0100 is 00:02:03 in UTC. The next check makes sure that the sender's offset of
    // 3600 seconds is kept, not converted away.
    QCOMPARE(row.date.toUTC(), QDateTime(QDate(2026, 12, 15), QTime(0, 2, 3), Qt::UTC));
    QCOMPARE(row.date.offsetFromUtc(), 3600);
    QCOMPARE(row.from, QStringLiteral("Jörg <joerg@example.org>"));
    // The encoded word is followed by plain text and a folded line. Unfolding leaves one space
    // between "and" and "folded".
    QCOMPARE(row.subject, QStringLiteral("Grüße and folded text"));

    // Missing headers are no error: the date is invalid and the subject empty, and callers have to
    // check for that.
    const MailHeaderRow none = mime::parseHeaders("X-Nothing: here\r\n\r\n");
    QVERIFY(!none.date.isValid());
    QVERIFY(none.subject.isEmpty());
}

void TestMimeMessage::uuencodedTransferEncodingIsDecoded() {
    const QByteArray raw = crlf(QByteArray("From: a@example.org\n"
                                           "MIME-Version: 1.0\n"
                                           "Content-Type: multipart/mixed; boundary=\"b1\"\n"
                                           "\n"
                                           "--b1\n"
                                           "Content-Type: text/plain\n"
                                           "\n"
                                           "see file\n"
                                           "--b1\n"
                                           "Content-Type: application/octet-stream; name=\"data.bin\"\n"
                                           "Content-Transfer-Encoding: x-uuencode\n"
                                           "\n"
                                           "begin 644 data.bin\n") +
                                kUuLines + "end\n--b1--\n");
    const MailMessage message = mime::parseMessage(raw);
    QCOMPARE(message.body.trimmed(), QStringLiteral("see file"));
    QCOMPARE(message.attachments.size(), 1);
    QCOMPARE(message.attachments.at(0).name, QStringLiteral("data.bin"));
    // The "begin" and "end" lines only frame the data, so the decoded bytes must equal the payload
    // with nothing before or after it.
    QCOMPARE(message.attachments.at(0).data, uuPayload());
}

void TestMimeMessage::uuencodedBlocksInPlainTextBecomeAttachments() {
    // Older mailers attach files without MIME: uuencoded blocks inside the text.
    const QByteArray raw = crlf(QByteArray("From: a@example.org\n"
                                           "Subject: album\n"
                                           "\n"
                                           "Send Photo Album - Summer\n"
                                           "\n"
                                           "begin 666 Transfer.Zip\n") +
                                kUuLines + "end\n\nbye\n");
    const MailMessage message = mime::parseMessage(raw);
    QCOMPARE(message.attachments.size(), 1);
    QCOMPARE(message.attachments.at(0).name, QStringLiteral("Transfer.Zip"));
    QCOMPARE(message.attachments.at(0).data, uuPayload());
    // Text on both sides of the block stays in the body; only the block itself is taken out.
    QVERIFY(message.body.contains(QStringLiteral("Send Photo Album - Summer")));
    QVERIFY(message.body.contains(QStringLiteral("bye")));
    QVERIFY(!message.body.contains(QStringLiteral("begin 666")));

    // A "begin" line with no "end" is text.
    const MailMessage open = mime::parseMessage(crlf("From: a@example.org\n\nbegin 644 x.bin\nM9F]O\n"));
    QVERIFY(open.attachments.isEmpty());
    QVERIFY(open.body.contains(QStringLiteral("begin 644 x.bin")));

    // Nor is a "begin" line followed by prose that happens to reach an "end" line.
    const MailMessage prose =
        mime::parseMessage(crlf("From: a@example.org\n\nbegin 1 plan\nwe meet at noon\nend\n"));
    // "begin 1 plan" has the shape of a real opening line, with a number and a name, so the parser
    // has to judge the lines in between as well.
    QVERIFY(prose.attachments.isEmpty());
    QVERIFY(prose.body.contains(QStringLiteral("we meet at noon")));
}

void TestMimeMessage::attachmentNamesDecoded_data() {
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QString>("name");
    // The pieces are joined by number and then decoded. Only the first names the character set;
    // %E2%82%AC is the euro sign and %C3%BC the "ü" in UTF-8.
    QTest::newRow("RFC 2231 continued") << QByteArray("Content-Type: application/octet-stream\n"
                                                      "Content-Disposition: attachment;\n"
                                                      " filename*0*=utf-8''%E2%82%AC%20Kurse%20;\n"
                                                      " filename*1*=f%C3%BCr.txt")
                                        << QStringLiteral("€ Kurse für.txt");
    // RFC 2047 does not allow encoded words inside quoted strings, but mailers write them, so they
    // are decoded too.
    QTest::newRow("RFC 2047 in name")
        << QByteArray("Content-Type: image/jpeg; name=\"=?utf-8?b?U8O8ZC5qcGc=?=\"")
        << QStringLiteral("Süd.jpg");
    // The name comes back with its directories, just as the sender wrote it. It is a label to
    // show, not a path to save under.
    QTest::newRow("path climbing kept raw")
        << QByteArray("Content-Type: application/octet-stream\n"
                      "Content-Disposition: attachment; filename=\"../../.bashrc\"")
        << QStringLiteral("../../.bashrc");
    // Four backslashes in the source are two in the header, and a quoted string reads those as
    // one.
    QTest::newRow("backslashes kept raw")
        << QByteArray("Content-Type: application/octet-stream\n"
                      "Content-Disposition: attachment; filename=\"..\\\\win\\\\x.exe\"")
        << QStringLiteral("..\\win\\x.exe");
    // Without a name the part is still listed as an attachment; its name is empty.
    QTest::newRow("disposition without name") << QByteArray("Content-Type: application/pdf\n"
                                                            "Content-Disposition: attachment")
                                              << QString();
}

void TestMimeMessage::attachmentNamesDecoded() {
    QFETCH(QByteArray, headers);
    QFETCH(QString, name);
    // The row's headers go in after the second boundary without a final line break, which the text
    // that follows them supplies.
    const QByteArray raw = crlf("From: a@example.org\nMIME-Version: 1.0\n"
                                "Content-Type: multipart/mixed; boundary=\"zz\"\n\n"
                                "--zz\nContent-Type: text/plain\n\nhi\n"
                                "--zz\n" +
                                headers +
                                "\nContent-Transfer-Encoding: base64\n\n"
                                "aGVsbG8=\n"
                                "--zz--\n");
    const MailMessage message = mime::parseMessage(raw);
    QCOMPARE(message.attachments.size(), 1);
    QCOMPARE(message.attachments.at(0).name, name);
    QCOMPARE(message.attachments.at(0).data, QByteArray("hello"));
    QCOMPARE(message.body.trimmed(), QStringLiteral("hi"));
}

void TestMimeMessage::nestedMultipartFindsTextAndFiles() {
    const QByteArray raw = crlf("From: a@example.org\n"
                                "MIME-Version: 1.0\n"
                                "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
                                "--outer\n"
                                "Content-Type: multipart/related; boundary=\"rel\"\n\n"
                                "--rel\n"
                                "Content-Type: multipart/alternative; boundary=\"alt\"\n\n"
                                "--alt\n"
                                "Content-Type: text/plain; charset=iso-8859-1\n"
                                "Content-Transfer-Encoding: quoted-printable\n\n"
                                "Gr=FC=DFe aus dem Urlaub=\n"
                                " und mehr\n"
                                "--alt\n"
                                "Content-Type: text/html\n\n"
                                "<p>html</p>\n"
                                "--alt--\n"
                                "--rel\n"
                                "Content-Type: image/png\n"
                                "Content-ID: <img1>\n"
                                "Content-Transfer-Encoding: base64\n\n"
                                "aW5saW5l\n"
                                "--rel--\n"
                                "--outer\n"
                                "Content-Type: image/jpeg; name=\"beach.jpg\"\n"
                                "Content-Transfer-Encoding: base64\n\n"
                                "YmVhY2g=\n"
                                "--outer\n"
                                "Content-Type: message/rfc822\n"
                                "Content-Disposition: attachment; filename=\"earlier.eml\"\n\n"
                                "From: b@example.org\n"
                                "Subject: earlier\n\n"
                                "the earlier text\n"
                                "--outer--\n");
    const MailMessage message = mime::parseMessage(raw);
    // "=" at a line's end is a soft break, so both lines join. The last line break belongs to the
    // boundary after it and is not part of the text.
    QCOMPARE(message.body, QStringLiteral("Grüße aus dem Urlaub und mehr"));
    // The HTML alternative and the nameless image inside the related part are not listed; the
    // named photo and the attached mail are.
    QCOMPARE(message.attachments.size(), 2);
    QCOMPARE(message.attachments.at(0).name, QStringLiteral("beach.jpg"));
    QCOMPARE(message.attachments.at(0).mimeType, QStringLiteral("image/jpeg"));
    QCOMPARE(message.attachments.at(0).data, QByteArray("beach"));
    QCOMPARE(message.attachments.at(1).name, QStringLiteral("earlier.eml"));
    QCOMPARE(message.attachments.at(1).mimeType, QStringLiteral("message/rfc822"));
    // The attached mail is kept whole as data. Its text does not run into the body compared above.
    QVERIFY(message.attachments.at(1).data.contains("the earlier text"));
}

void TestMimeMessage::messageWithoutPlainText() {
    const MailMessage html = mime::parseMessage(crlf("From: a@example.org\nMIME-Version: 1.0\n"
                                                     "Content-Type: text/html; charset=utf-8\n\n"
                                                     "<b>only html</b>\n"));
    // With no plain part to use, the HTML source becomes the body, tags included.
    QVERIFY(html.body.contains(QStringLiteral("<b>only html</b>")));

    const MailMessage fileOnly = mime::parseMessage(crlf("From: a@example.org\nMIME-Version: 1.0\n"
                                                         "Content-Type: application/pdf; name=\"a.pdf\"\n"
                                                         "Content-Transfer-Encoding: base64\n\n"
                                                         "JVBERi0=\n"));
    // A message need not be multipart to carry a file: its only part is the attachment, and the
    // body stays empty.
    QVERIFY(fileOnly.body.isEmpty());
    QCOMPARE(fileOnly.attachments.size(), 1);
    QCOMPARE(fileOnly.attachments.at(0).name, QStringLiteral("a.pdf"));
    QCOMPARE(fileOnly.attachments.at(0).data, QByteArray("%PDF-"));

    // Empty input gives an empty message, not a crash or made-up text.
    const MailMessage empty = mime::parseMessage(QByteArray());
    QVERIFY(empty.body.isEmpty());
    QVERIFY(empty.attachments.isEmpty());
}

void TestMimeMessage::hostileStructureIsBounded() {
    // Nesting far deeper than any mailer writes: the text at the bottom is out of reach, and the
    // reader returns.
    QByteArray deep = "From: a@example.org\nMIME-Version: 1.0\n";
    const int depth = 300;
    // Each multipart is opened as the content of the one before it, so 300 levels lie above the
    // text. The second loop closes them from the innermost outwards.
    for (int i = 0; i < depth; ++i)
        deep += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\n\n--b" +
                QByteArray::number(i) + "\n";
    deep += "Content-Type: text/plain\n\ndeep text\n";
    for (int i = depth - 1; i >= 0; --i)
        deep += "--b" + QByteArray::number(i) + "--\n";
    const MailMessage nested = mime::parseMessage(crlf(deep));
    QVERIFY(!nested.body.contains(QStringLiteral("deep text")));

    // Thousands of parts: only the first thousand are read.
    QByteArray wide =
        "From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"w\"\n\n";
    // Each part has a name and so counts as an attachment, which makes the number of attachments a
    // measure of the parts read.
    for (int i = 0; i < 3000; ++i)
        wide += "--w\nContent-Type: application/octet-stream; name=\"f" + QByteArray::number(i) + "\"\n\nx\n";
    wide += "--w--\n";
    const MailMessage many = mime::parseMessage(crlf(wide));
    // The lower bound matters as well: a reader that gave up on the whole message would also stay
    // under 1000.
    QVERIFY(many.attachments.size() > 900);
    QVERIFY(many.attachments.size() <= 1000);
}

QTEST_GUILESS_MAIN(TestMimeMessage)
#include "tst_mimemessage.moc"
