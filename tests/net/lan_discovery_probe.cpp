// One copy's discovery with its default targets (the broadcast addresses of this machine's
// interfaces), for tst_landiscovery to run inside a network namespace of its own. Never run it in the
// host's namespace: its announcements are broadcasts.
//
//   lan_discovery_probe PORT FINGERPRINT PROFILE STREAM_PORT UNTIL SECONDS
//
// UNTIL is "peer" (say goodbye and stop once a peer is seen) or "bye" (stop once a seen peer said
// goodbye). Prints, one per line: "TARGET addr", "LISTEN addr", "READY", "PEER fp addr port profile",
// "GONE fp". Exit code 0 when UNTIL happened, 2 when SECONDS ran out first.

#include "lan/LanAddresses.h"
#include "lan/LanDiscovery.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

#include <cstdio>

using namespace lumetra::lan;

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        say(QStringLiteral("usage: PORT FINGERPRINT PROFILE STREAM_PORT UNTIL SECONDS"));
        return 64;
    }
    LanDiscovery::Config config;
    config.udpPort = quint16(args.at(1).toUInt());
    config.fingerprint = args.at(2);
    config.profile = args.at(3);
    config.streamPort = quint16(args.at(4).toUInt());
    const bool untilPeer = args.at(5) == QLatin1String("peer");
    const int seconds = args.at(6).toInt();

    for (const QHostAddress& target : broadcastTargets()) {
        say(QStringLiteral("TARGET ") + target.toString());
    }
    for (const QHostAddress& address : lanListenAddresses()) {
        say(QStringLiteral("LISTEN ") + address.toString());
    }

    LanDiscovery discovery(config);
    QHash<QString, DiscoveredPeer> seen;
    QObject::connect(&discovery, &LanDiscovery::peersChanged, &app, [&] {
        const QList<DiscoveredPeer> now = discovery.peers();
        QHash<QString, DiscoveredPeer> current;
        for (const DiscoveredPeer& peer : now) {
            current.insert(peer.fingerprint, peer);
            if (!seen.contains(peer.fingerprint)) {
                say(QStringLiteral("PEER %1 %2 %3 %4")
                        .arg(peer.fingerprint, peer.address.toString(), QString::number(peer.port),
                             peer.profile));
            }
        }
        bool someoneLeft = false;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            if (!current.contains(it.key())) {
                say(QStringLiteral("GONE ") + it.key());
                someoneLeft = true;
            }
        }
        seen = current;
        if (untilPeer && !seen.isEmpty()) {
            // The goodbye empties the list: that is not news for this probe.
            QObject::disconnect(&discovery, &LanDiscovery::peersChanged, &app, nullptr);
            discovery.goodbye();
            app.exit(0);
        } else if (!untilPeer && someoneLeft) {
            app.exit(0);
        }
    });
    QTimer::singleShot(seconds * 1000, &app, [&] { app.exit(2); });

    QString error;
    if (!discovery.start(&error)) {
        say(QStringLiteral("ERROR ") + error);
        return 1;
    }
    say(QStringLiteral("READY"));
    return app.exec();
}
