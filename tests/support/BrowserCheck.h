#pragma once

// Loads a generated page in headless Chromium and counts what did not load.
//
// A copy of the page ("check.Htm" beside it, so relative addresses resolve the same) gets a script that,
// once the page has loaded, checks every image (complete with a width) and loads every link that is not a
// page as an image, then writes "IMAGES n BROKEN k LINKS m BROKENLINKS j" into the document, which the
// test reads from the DOM the browser dumps.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace lumetra::test {

struct BrowserCount {
    bool ran = false;
    int images = -1;
    int brokenImages = -1;
    int links = -1;
    int brokenLinks = -1;
    QString dom; // the document after the scripts ran
    QString error;
};

inline QString chromiumBinary() {
    // The package's launcher script prints a harmless error; the binary itself is quiet.
    for (const char* candidate :
         {"/usr/lib/chromium/chromium", "/usr/lib/chromium-browser/chromium-browser"}) {
        if (QFileInfo(QString::fromLatin1(candidate)).isExecutable()) {
            return QString::fromLatin1(candidate);
        }
    }
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

inline BrowserCount loadInBrowser(const QString& pagePath) {
    BrowserCount count;
    const QString browser = chromiumBinary();
    if (browser.isEmpty()) {
        count.error = QStringLiteral("chromium is not installed (scripts/install-deps.sh installs it)");
        return count;
    }
    QFile page(pagePath);
    if (!page.open(QIODevice::ReadOnly)) {
        count.error = QStringLiteral("cannot read ") + pagePath;
        return count;
    }
    const QByteArray script = R"(
<script>
window.addEventListener('load', function () {
  var images = Array.prototype.slice.call(document.images);
  var broken = images.filter(function (i) { return !(i.complete && i.naturalWidth > 0); }).length;
  var links = Array.prototype.slice.call(document.querySelectorAll('a[href]'))
      .map(function (a) { return a.href; })
      .filter(function (h) { return !/\.html?$/i.test(h.split('?')[0]); });
  var left = links.length, brokenLinks = 0;
  function report() {
    var p = document.createElement('p');
    p.id = 'lumetra-check';
    p.textContent = 'IMAGES ' + images.length + ' BROKEN ' + broken + ' LINKS ' + links.length +
        ' BROKENLINKS ' + brokenLinks;
    document.body.appendChild(p);
  }
  if (left === 0) { report(); return; }
  links.forEach(function (href) {
    var probe = new Image();
    probe.onload = function () { if (--left === 0) report(); };
    probe.onerror = function () { ++brokenLinks; if (--left === 0) report(); };
    probe.src = href;
  });
});
</script>
)";
    const QString checkPath = QFileInfo(pagePath).absolutePath() + QStringLiteral("/check.Htm");
    {
        QFile check(checkPath);
        if (!check.open(QIODevice::WriteOnly) || check.write(page.readAll() + script) < 0) {
            count.error = QStringLiteral("cannot write ") + checkPath;
            return count;
        }
    }
    QTemporaryDir profile;
    QProcess chromium;
    chromium.start(browser,
                   {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                    QStringLiteral("--disable-gpu"), QStringLiteral("--user-data-dir=") + profile.path(),
                    QStringLiteral("--virtual-time-budget=5000"), QStringLiteral("--dump-dom"),
                    QUrl::fromLocalFile(checkPath).toString(QUrl::FullyEncoded)});
    const bool finished = chromium.waitForFinished(60000);
    QFile::remove(checkPath);
    if (!finished) {
        chromium.kill();
        chromium.waitForFinished();
        count.error = QStringLiteral("chromium did not finish");
        return count;
    }
    count.dom = QString::fromUtf8(chromium.readAllStandardOutput());
    const QRegularExpression line(
        QStringLiteral("IMAGES (\\d+) BROKEN (\\d+) LINKS (\\d+) BROKENLINKS (\\d+)"));
    const QRegularExpressionMatch match = line.match(count.dom);
    if (!match.hasMatch()) {
        count.error = QStringLiteral("no count in the dumped page: ") +
                      QString::fromUtf8(chromium.readAllStandardError()).left(2000);
        return count;
    }
    count.ran = true;
    count.images = match.captured(1).toInt();
    count.brokenImages = match.captured(2).toInt();
    count.links = match.captured(3).toInt();
    count.brokenLinks = match.captured(4).toInt();
    return count;
}

} // namespace lumetra::test
