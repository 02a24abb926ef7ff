/*
 * Checks how a message count and a row in the list turn into message numbers and UIDs.
 * newestMessages takes a count and a setting and gives a range with both ends included;
 * messageAtRow takes the listed rows and an index and gives a reference, or nothing. Qt Test runs
 * the range check once per table row, while the row check builds its own list.
 */
#include "mail/MessageRows.h"

#include <QTest>

using namespace lumetra;

class TestMessageRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newestRange_data();
    void newestRange();
    void rowsNameNumberAndUid();
};

void TestMessageRows::newestRange_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("numRead");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Both ends count: 50 - 10 gives 40, and 40..50 holds 11 messages.
    QTest::newRow("50 messages, 10 back") << 50 << 10 << 40 << 50;
    QTest::newRow("50 messages, 49 back") << 50 << 49 << 1 << 50;
    // 10 - 10 would give 0; numbering starts at 1, so the start is held there.
    QTest::newRow("as many back as there are") << 10 << 10 << 1 << 10;
    QTest::newRow("fewer than asked") << 5 << 10 << 1 << 5;
    QTest::newRow("one message") << 1 << 10 << 1 << 1;
    QTest::newRow("none back") << 7 << 0 << 7 << 7;
    // A setting below zero works like zero.
    QTest::newRow("negative setting") << 7 << -4 << 7 << 7;
    QTest::newRow("empty mailbox") << 0 << 10 << 1 << 0;
}

void TestMessageRows::newestRange() {
    QFETCH(int, count);
    QFETCH(int, numRead);
    QFETCH(int, first);
    QFETCH(int, last);
    const MessageRange range = newestMessages(count, numRead);
    // Only emptiness is checked here; this row's first and last values are not compared.
    if (count == 0) {
        QVERIFY(range.isEmpty());
        QCOMPARE(range.size(), 0);
        return;
    }
    QCOMPARE(range.first, first);
    QCOMPARE(range.last, last);
    QCOMPARE(range.size(), last - first + 1);
}

void TestMessageRows::rowsNameNumberAndUid() {
    // Rows as a listing of 40..50 leaves them; a message that had no UID is never addressed.
    QList<MailHeaderRow> rows;
    for (int number = 40; number <= 50; ++number) {
        MailHeaderRow row;
        row.number = number;
        // Number 45 sits at row 5, since row 0 holds number 40.
        row.uid = number == 45 ? QString() : QStringLiteral("uid-%1").arg(number);
        rows.append(row);
    }
    const std::optional<MessageRef> first = messageAtRow(rows, 0);
    QVERIFY(first);
    QCOMPARE(first->number, 40);
    QCOMPARE(first->uid, QStringLiteral("uid-40"));
    const std::optional<MessageRef> last = messageAtRow(rows, 10);
    QVERIFY(last);
    QCOMPARE(last->number, 50);
    QCOMPARE(last->uid, QStringLiteral("uid-50"));
    QVERIFY(!messageAtRow(rows, 5));
    QVERIFY(!messageAtRow(rows, 11)); // no empty last row behind the list
    QVERIFY(!messageAtRow(rows, -1));
    QVERIFY(!messageAtRow({}, 0));
}

QTEST_GUILESS_MAIN(TestMessageRows)
#include "tst_messagerows.moc"
