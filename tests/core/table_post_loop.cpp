// Posts records to a table file until it is killed, printing each ID once its post has returned.
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        return 2;
    }
    lumetra::Table table(lumetra::albumTableSchema());
    table.setFileName(QString::fromLocal8Bit(argv[1]));
    if (QFileInfo::exists(table.fileName())) {
        table.open();
    } else {
        table.createEmpty();
    }
    for (int i = 0;; ++i) {
        table.append();
        table.setValue(QStringLiteral("RecordType"), QStringLiteral("DA"));
        table.setValue(QStringLiteral("Name"), QStringLiteral("p%1.jpg").arg(i));
        table.setValue(QStringLiteral("Path"), QStringLiteral("/photos/p%1.jpg").arg(i));
        table.setValue(QStringLiteral("Comments"), QString(200, QChar(u'a' + i % 26)));
        table.post();
        std::printf("%d\n", table.value(0).toInt());
        std::fflush(stdout);
    }
}
