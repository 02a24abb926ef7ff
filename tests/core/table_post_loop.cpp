// Works on a table file until it is killed, printing a line after each step has returned.
//   table_post_loop FILE              posts records, printing each ID
//   table_post_loop --save FILE COPY  saves FILE's table to COPY and makes COPY.new empty, over and
//                                     over, printing the round
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

void openOrCreate(lumetra::Table& table, const QString& file) {
    table.setFileName(file);
    if (QFileInfo::exists(table.fileName())) {
        table.open();
    } else {
        table.createEmpty();
    }
}

void addRecord(lumetra::Table& table, int i) {
    table.append();
    table.setValue(QStringLiteral("RecordType"), QStringLiteral("DA"));
    table.setValue(QStringLiteral("Name"), QStringLiteral("p%1.jpg").arg(i));
    table.setValue(QStringLiteral("Path"), QStringLiteral("/photos/p%1.jpg").arg(i));
    table.setValue(QStringLiteral("Comments"), QString(200, QChar(u'a' + i % 26)));
    table.post();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "--save") == 0) {
        lumetra::Table table(lumetra::albumTableSchema());
        openOrCreate(table, QString::fromLocal8Bit(argv[2]));
        const QString copy = QString::fromLocal8Bit(argv[3]);
        lumetra::Table fresh(lumetra::albumTableSchema());
        fresh.setFileName(copy + QStringLiteral(".new"));
        for (int round = 0;; ++round) {
            table.saveToFile(copy);
            fresh.createEmpty();
            std::printf("%d\n", round);
            std::fflush(stdout);
        }
    }
    if (argc != 2) {
        return 2;
    }
    lumetra::Table table(lumetra::albumTableSchema());
    openOrCreate(table, QString::fromLocal8Bit(argv[1]));
    for (int i = 0;; ++i) {
        addRecord(table, i);
        std::printf("%d\n", table.value(0).toInt());
        std::fflush(stdout);
    }
}
