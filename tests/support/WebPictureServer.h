/*
 * Runs a Python picture server as a child process and gives tests its address, and separately
 * builds small PNG data with any declared size. start() makes a certificate if asked, launches the
 * script and waits for the port it prints, from which it forms the base that url() puts before
 * each path. So url() is of use only after start() has returned an empty string. stop() ends the
 * process, and the destructor calls it too.
 */
#pragma once

// The picture server of the web fetch tests (tests/support/web_pictures.py) in a process of its own,
// on 127.0.0.1. A target using this header defines LUMETRA_WEB_PICTURES_SCRIPT to the script's path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

namespace lumetra::test {

class WebPictureServer {
public:
    // The destructor's body runs before the members are destroyed, so the server is ended while
    // its certificate folder still exists.
    ~WebPictureServer() { stop(); }

    // Empty on success, else the reason. https: with a throw-away certificate for 127.0.0.1 made now.
    QString start(const QString& folder, bool https = false) {
#ifdef LUMETRA_WEB_PICTURES_SCRIPT
        const QString script = QStringLiteral(LUMETRA_WEB_PICTURES_SCRIPT);
#else
        const QString script;
#endif
        QStringList arguments{script, folder};
        if (https) {
            const QString cert = certDir_.filePath(QStringLiteral("cert.pem"));
            const QString key = certDir_.filePath(QStringLiteral("key.pem"));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                           QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                           QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                           QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
            // A missing openssl ends here too: waiting for a process that never started returns
            // false.
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
                return QStringLiteral("openssl could not make a certificate: ") +
                       QString::fromUtf8(openssl.readAllStandardError());
            }
            certificates_ = QSslCertificate::fromPath(cert);
            arguments << QStringLiteral("--https") << cert << key;
        }
        // Error output goes straight to the test's own, which leaves standard output for the port
        // line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!process_.waitForStarted(5000)) {
            return QStringLiteral("the server did not start: ") + process_.errorString();
        }
        QByteArray line;
        // The line may come in pieces. Each wait has its own 10 seconds, and a server that exits
        // or stays silent ends the loop with what was read so far.
        while (!line.contains('\n') && process_.waitForReadyRead(10000)) {
            line += process_.readAllStandardOutput();
        }
        if (!line.startsWith("PORT ")) {
            return QStringLiteral("the server said: ") + QString::fromUtf8(line);
        }
        port_ = line.mid(5).trimmed().toUShort();
        base_ = QStringLiteral("%1://127.0.0.1:%2")
                    .arg(https ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port_);
        return {};
    }

    // Does nothing when no process is running, so a test may call it before the destructor does.
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    // base + path ("/files/a.jpg").
    QString url(const QString& path) const {
        return base_ + path;
    }
    const QList<QSslCertificate>& certificates() const {
        return certificates_;
    }

private:
    QProcess process_;
    QTemporaryDir certDir_;
    QList<QSslCertificate> certificates_;
    quint16 port_ = 0;
    QString base_;
};

// The CRC-32 that PNG chunks carry, worked out one bit at a time with the lowest bit first.
inline quint32 pngCrc(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG of a few hundred bytes whose header declares width x height: decoders that trust the header
// would allocate gigabytes.
inline QByteArray bombPng(quint32 width, quint32 height) {
    const auto chunk = [](const char* type, const QByteArray& data) -> QByteArray {
        // The CRC covers the type and the data but not the length, and the length counts the data
        // alone.
        QByteArray body = QByteArray(type, 4) + data;
        QByteArray out(4, 0);
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        out += body;
        QByteArray crc(4, 0);
        qToBigEndian<quint32>(pngCrc(body), crc.data());
        return out + crc;
    };
    // Width and height take four bytes each, then come depth and colour type. The last three bytes
    // stay zero: the standard compression and filter methods, not interlaced.
    QByteArray header(13, 0);
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    // The pixel data is the same whatever size is declared: 50000 x 50000 at four bytes a pixel
    // would need 10 GB.
    QByteArray rows(64 * 1024, 0);
    QByteArray compressed = qCompress(rows, 9).mid(4); // a zlib stream without Qt's length prefix
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png += chunk("IHDR", header);
    png += chunk("IDAT", compressed);
    png += chunk("IEND", {});
    return png;
}

} // namespace lumetra::test
