// Every input that once made the table fuzzer fail (fuzz/regressions) goes through the fuzzer's own
// walk again: each must open or be refused, and every walk over it must end.
#include "TableWalk.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TableFuzzRegressionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void walksEnd_data() {
        QTest::addColumn<QString>("file");
        const QDir folder(QStringLiteral(REGRESSIONS_DIR));
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!names.isEmpty(), "no regression inputs found");
        for (const QString& name : names) {
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
        }
    }

    void walksEnd() {
        QFETCH(QString, file);
        QFile input(file);
        QVERIFY(input.open(QIODevice::ReadOnly));
        const QByteArray bytes = input.readAll();
        lumetra::fuzz::walkTableBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size()));
    }
};

QTEST_GUILESS_MAIN(TableFuzzRegressionsTest)
#include "tst_table_fuzz_regressions.moc"
