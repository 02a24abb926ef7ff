#pragma once

// Camera-sized JPEGs for benchmarks, made once into a folder under /tmp and reused by later runs.
#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>

struct PhotoFolder {
    const char* folder; // made once; a ".complete" marker says it is whole
    int count;
    int width;
    int height;
    int digits;    // of the number in "photo_NN.jpg"
    int flags = 0; // libjpeg-turbo's, e.g. TJFLAG_FASTDCT

    QString path(int index) const {
        return QStringLiteral("%1/photo_%2.jpg")
            .arg(QString::fromLatin1(folder))
            .arg(index, digits, 10, QChar(u'0'));
    }

    // Quality 90, 4:2:0, one photo per core at a time.
    void makeOnce() const {
        const QString marker = QString::fromLatin1(folder) + QStringLiteral("/.complete");
        if (QFile::exists(marker)) {
            return;
        }
        std::printf("making %d photos of %dx%d in %s (once)...\n", count, width, height, folder);
        std::fflush(stdout);
        QDir().mkpath(QString::fromLatin1(folder));
        onEveryCore(count, [this](int i) {
            tjhandle handle = tjInitCompress();
            unsigned char* out = nullptr;
            unsigned long size = 0;
            const std::vector<unsigned char> rgb = syntheticPhoto(width, height, unsigned(i));
            if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90,
                            flags) != 0) {
                std::fprintf(stderr, "compress: %s\n", tjGetErrorStr2(handle));
                std::exit(1);
            }
            QFile file(path(i));
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(reinterpret_cast<const char*>(out), qint64(size)) != qint64(size)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                std::exit(1);
            }
            tjFree(out);
            tjDestroy(handle);
        });
        QFile done(marker);
        done.open(QIODevice::WriteOnly);
    }
};
