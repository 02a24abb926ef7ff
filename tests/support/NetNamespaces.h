/*
 * Sets up two Linux network namespaces, each holding one end of a veth pair, by running the ip
 * command once per step. create() does the work and stops at the first step that fails; the
 * destructor then removes what was made, even after a partial create(). The constructor only picks
 * the names, so name(), address() and broadcast() can be asked at once, but the addresses are in
 * use only after create() has returned an empty string. Both ends share one /24 network, side 0 at
 * .1 and side 1 at .2.
 */
#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace test {

// Two network namespaces joined by a veth pair, removed again whatever happens.
class NamespacePair {
public:
    // net: the third number of the 10.77.x.0/24 network; prefix: a few letters naming the test, so that
    // tests running at once never share a name.
    NamespacePair(int net, const QString& prefix)
        : net_(net) {
        // Each name serves both a namespace and the veth end put into it. Linux allows an
        // interface name 15 characters, so with a process number of 7 digits and the A or B the
        // prefix can have at most 7.
        const QString tag = QString::number(::getpid());
        a_ = prefix + QStringLiteral("A") + tag;
        b_ = prefix + QStringLiteral("B") + tag;
    }
    // Deleting something that was never made just fails, and the text run() returns for it is
    // dropped.
    ~NamespacePair() {
        run({QStringLiteral("netns"), QStringLiteral("del"), a_});
        run({QStringLiteral("netns"), QStringLiteral("del"), b_});
        run({QStringLiteral("link"), QStringLiteral("del"), a_}); // only there when the move failed
    }

    // Empty on success, else what failed.
    QString create() {
        const QString net = QStringLiteral("10.77.%1.").arg(net_);
        const QList<QStringList> steps = {
            {QStringLiteral("netns"), QStringLiteral("add"), a_},
            {QStringLiteral("netns"), QStringLiteral("add"), b_},
            {QStringLiteral("link"), QStringLiteral("add"), a_, QStringLiteral("type"),
             QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), b_},
            {QStringLiteral("link"), QStringLiteral("set"), a_, QStringLiteral("netns"), a_},
            {QStringLiteral("link"), QStringLiteral("set"), b_, QStringLiteral("netns"), b_},
            {QStringLiteral("-n"), a_, QStringLiteral("addr"), QStringLiteral("add"),
             net + QStringLiteral("1/24"), QStringLiteral("broadcast"), QStringLiteral("+"),
             QStringLiteral("dev"), a_},
            {QStringLiteral("-n"), b_, QStringLiteral("addr"), QStringLiteral("add"),
             net + QStringLiteral("2/24"), QStringLiteral("broadcast"), QStringLiteral("+"),
             QStringLiteral("dev"), b_},
            {QStringLiteral("-n"), a_, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
             QStringLiteral("up")},
            {QStringLiteral("-n"), b_, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
             QStringLiteral("up")},
            {QStringLiteral("-n"), a_, QStringLiteral("link"), QStringLiteral("set"), a_,
             QStringLiteral("up")},
            {QStringLiteral("-n"), b_, QStringLiteral("link"), QStringLiteral("set"), b_,
             QStringLiteral("up")},
        };
        for (const QStringList& step : steps) {
            const QString failure = run(step);
            if (!failure.isEmpty()) {
                return failure;
            }
        }
        return {};
    }

    QString name(int side) const { return side == 0 ? a_ : b_; }
    QString address(int side) const { return QStringLiteral("10.77.%1.%2").arg(net_).arg(side + 1); }
    QString broadcast() const { return QStringLiteral("10.77.%1.255").arg(net_); }

private:
    static QString run(const QStringList& args) {
        QProcess ip;
        ip.start(QStringLiteral("ip"), args);
        // False when ip could not be started as well as after 30 seconds; errorString() tells
        // which.
        if (!ip.waitForFinished(30000)) {
            return QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                   ip.errorString();
        }
        if (ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
            return QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                   QString::fromLocal8Bit(ip.readAllStandardError()).trimmed();
        }
        return {};
    }

    int net_;
    QString a_;
    QString b_;
};

} // namespace test
