#pragma once

// Real mail servers on loopback for tests and benchmarks: Dovecot POP3 (a port with STLS and one with
// TLS from the first byte) over a Maildir of generated messages, and aiosmtpd (a STARTTLS port and an
// implicit TLS port) that stores what it receives. Both use a self-signed certificate for localhost and
// the address made here; caFile() names it for clients that should trust it.
//
// Needs root (Dovecot's mail user switch) and the programs dovecot, openssl and /usr/bin/python3 with
// aiosmtpd. Nothing here skips or fails a test by itself: unavailableReason() and start() return the
// reason as text, so a benchmark can use the class too. The servers listen on the usual ports (110 and
// 995 for POP3, 587 and 465 for SMTP) of a loopback address picked at random (127.100-200.x.y) and tried
// again when taken, so tests running side by side do not meet and the clients see the real ports.
//
// The SMTP server's script is tests/support/mail_smtpd.py; a target using this header defines
// LUMETRA_MAIL_SMTPD_SCRIPT to its path (or passes the path to the constructor).

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ftw.h>

namespace lumetra::test {

class MailServers {
public:
    static inline const QString kUser = QStringLiteral("alice");
    static inline const QString kPassword = QStringLiteral("s3cret-Pass");

    struct Delivered {
        QString mailFrom;
        QStringList rcptTos;
        QString login; // empty when the client did not log in
        QByteArray content;
    };

    explicit MailServers(QString smtpdScript = defaultScript())
        : script_(std::move(smtpdScript))
        , folder_(QDir::tempPath() + QStringLiteral("/lm-XXXXXX")) {}
    ~MailServers() { stop(); }
    MailServers(const MailServers&) = delete;
    MailServers& operator=(const MailServers&) = delete;

    // Empty when the servers can run here; else why not.
    static QString unavailableReason() {
        if (::geteuid() != 0) {
            return QStringLiteral("the mail servers need root");
        }
        for (const char* program : {"dovecot", "openssl"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program),
                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                    .isEmpty()) {
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
            }
        }
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}) != 0) {
            return QStringLiteral("aiosmtpd for /usr/bin/python3 is not installed");
        }
        return {};
    }

    // Makes the certificate and the mailbox with `messages` generated messages (sampleMessage(1..n)),
    // starts both servers and waits until they answer. Empty on success, else the reason.
    QString start(int messages = 50) {
        QString reason = unavailableReason();
        if (!reason.isEmpty()) {
            return reason;
        }
        if (!folder_.isValid()) {
            return QStringLiteral("no temporary folder");
        }
        // Dovecot's auth process reads the users file as its own user: the folder must be readable.
        QFile::setPermissions(folder_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther);
        QDir(folder_.path()).mkpath(QStringLiteral("mail/alice/Maildir/new"));
        QDir(folder_.path()).mkpath(QStringLiteral("mail/alice/Maildir/cur"));
        QDir(folder_.path()).mkpath(QStringLiteral("mail/alice/Maildir/tmp"));
        QDir(folder_.path()).mkpath(QStringLiteral("delivered"));
        if (!writeText(path(QStringLiteral("users")), "alice:{PLAIN}" + kPassword.toUtf8() + '\n')) {
            return QStringLiteral("cannot write the users file");
        }
        for (int n = 1; n <= messages; ++n) {
            addMessage(sampleMessage(n));
        }
        return startServers(true);
    }

    // A new key and certificate, servers restarted on the same ports (a server whose key changed).
    QString restartWithNewKey() {
        stopServers();
        const QString reason = makeCertificate();
        return reason.isEmpty() ? startServers(false) : reason;
    }

    void stop() { stopServers(); }

    QString host() const { return host_; }
    int popStlsPort() const { return ports_[0]; }
    int popTlsPort() const { return ports_[1]; }
    int smtpStartTlsPort() const { return ports_[2]; }
    int smtpTlsPort() const { return ports_[3]; }

    QString folder() const { return folder_.path(); }
    QString caFile() const { return path(QStringLiteral("cert.pem")); }
    QString deliveredFolder() const { return path(QStringLiteral("delivered")); }
    QString maildir() const { return path(QStringLiteral("mail/alice/Maildir")); }

    // Dovecot's log so far ("Login: user=<alice>", "auth failed", ...).
    QString popLog() const { return QString::fromUtf8(readAll(path(QStringLiteral("dovecot.log")))); }
    // One line per SMTP login attempt: "<mechanism> <login> ok|fail".
    QString smtpAuthLog() const {
        return QString::fromUtf8(readAll(path(QStringLiteral("delivered/auth.log"))));
    }

    // A message into the mailbox, after every message already there.
    void addMessage(const QByteArray& bytes) {
        ++added_;
        const QString name = QStringLiteral("%1.M%2P%3.lumetra")
                                 .arg(1700000000LL + added_)
                                 .arg(added_, 6, 10, QLatin1Char('0'))
                                 .arg(::getpid());
        const QString target = maildir() + QStringLiteral("/new/") + name;
        const QString temporary = maildir() + QStringLiteral("/tmp/") + name;
        writeText(temporary, bytes);
        QFile::rename(temporary, target);
        chownMail();
    }

    // Message n as the mailbox starts with: "Subject: Message NN", a distinct body; `bodyBytes` pads
    // the body to about that size.
    static QByteArray sampleMessage(int n, int bodyBytes = 0) {
        const QByteArray number = QByteArray::number(n).rightJustified(2, '0');
        QByteArray message = "From: Sender " + number + " <sender" + number + "@example.com>\r\n" +
                             "To: alice@example.com\r\n" + "Subject: Message " + number + "\r\n" + "Date: " +
                             QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)
                                 .addSecs(3600LL * n)
                                 .toString(Qt::RFC2822Date)
                                 .toLatin1() +
                             "\r\n" + "Message-ID: <m" + number + "@example.com>\r\n" +
                             "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
                             "Body of message " + number + ".\r\n";
        const QByteArray line(76, 'x');
        while (message.size() < bodyBytes) {
            message += line + "\r\n";
        }
        return message;
    }

    // Messages the SMTP server accepted, in order.
    QList<Delivered> delivered() const {
        QList<Delivered> result;
        const QStringList names =
            QDir(deliveredFolder()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const QString base = deliveredFolder() + QLatin1Char('/') + name.chopped(4);
            const QJsonObject envelope =
                QJsonDocument::fromJson(readAll(base + QStringLiteral(".json"))).object();
            Delivered mail;
            mail.mailFrom = envelope.value(QStringLiteral("mail_from")).toString();
            for (const QJsonValue& to : envelope.value(QStringLiteral("rcpt_tos")).toArray()) {
                mail.rcptTos << to.toString();
            }
            mail.login = envelope.value(QStringLiteral("login")).toString();
            mail.content = readAll(base + QStringLiteral(".eml"));
            result << mail;
        }
        return result;
    }

    static QString defaultScript() {
#ifdef LUMETRA_MAIL_SMTPD_SCRIPT
        return QStringLiteral(LUMETRA_MAIL_SMTPD_SCRIPT);
#else
        return {};
#endif
    }

private:
    QString path(const QString& name) const {
        return folder_.filePath(name);
    }

    static QByteArray readAll(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static bool writeText(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    QString makeCertificate() {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                       QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:") + host_,
                       QStringLiteral("-keyout"), path(QStringLiteral("key.pem")), QStringLiteral("-out"),
                       path(QStringLiteral("cert.pem"))});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            return QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
        }
        return {};
    }

    void chownMail() const {
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        if (nobody == nullptr || nogroup == nullptr) {
            return;
        }
        static uid_t uid;
        static gid_t gid;
        uid = nobody->pw_uid;
        gid = nogroup->gr_gid;
        ::nftw(
            QFile::encodeName(path(QStringLiteral("mail"))).constData(),
            [](const char* file, const struct stat*, int, FTW*) {
                (void)::lchown(file, uid, gid);
                return 0;
            },
            16, FTW_PHYS);
    }

    static sockaddr_in addressOf(const QString& host, int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr);
        return address;
    }

    static bool portIsFree(const QString& host, int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            return false;
        }
        const sockaddr_in address = addressOf(host, port);
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return free;
    }

    bool answers(int port) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            return false;
        }
        const sockaddr_in address = addressOf(host_, port);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    bool pickAddress() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            QRandomGenerator* random = QRandomGenerator::global();
            const QString candidate = QStringLiteral("127.%1.%2.%3")
                                          .arg(random->bounded(100, 201))
                                          .arg(random->bounded(1, 255))
                                          .arg(random->bounded(1, 255));
            bool free = true;
            for (const int port : ports_) {
                free = free && portIsFree(candidate, port);
            }
            if (free) {
                host_ = candidate;
                return true;
            }
        }
        return false;
    }

    QByteArray dovecotConfig() const {
        const QByteArray t = QFile::encodeName(folder_.path());
        return "protocols = pop3\n"
               "listen = " +
               host_.toLatin1() +
               "\n"
               "base_dir = " +
               t + "/run\nstate_dir = " + t + "/state\nlog_path = " + t +
               "/dovecot.log\n"
               "ssl = yes\nssl_cert = <" +
               t + "/cert.pem\nssl_key = <" + t +
               "/key.pem\n"
               "disable_plaintext_auth = yes\n"
               "auth_mechanisms = plain login\n"
               "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " +
               t +
               "/users\n}\n"
               "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" +
               t +
               "/mail/%u\n}\n"
               "mail_location = maildir:~/Maildir\n"
               "service pop3-login {\n  inet_listener pop3 {\n    port = " +
               QByteArray::number(ports_[0]) +
               "\n  }\n  inet_listener pop3s {\n    port = " + QByteArray::number(ports_[1]) +
               "\n    ssl = yes\n  }\n}\n";
    }

    // Starts both servers; with `newAddress` picks the address first and retries with another when taken.
    QString startServers(bool newAddress) {
        QString reason;
        for (int attempt = 0; attempt < (newAddress ? 5 : 1); ++attempt) {
            if (newAddress) {
                if (!pickAddress()) {
                    return QStringLiteral("no free loopback address");
                }
                reason = makeCertificate(); // for this address
                if (!reason.isEmpty()) {
                    return reason;
                }
            }
            reason = startDovecot();
            if (reason.isEmpty()) {
                reason = startSmtpd();
            }
            if (reason.isEmpty()) {
                return {};
            }
            stopServers();
        }
        return reason;
    }

    QString startDovecot() {
        QDir(folder_.path()).mkpath(QStringLiteral("run"));
        QDir(folder_.path()).mkpath(QStringLiteral("state"));
        if (!writeText(path(QStringLiteral("dovecot.conf")), dovecotConfig())) {
            return QStringLiteral("cannot write dovecot.conf");
        }
        dovecot_ = new QProcess;
        dovecot_->setStandardOutputFile(path(QStringLiteral("dovecot.out")), QIODevice::Append);
        dovecot_->setStandardErrorFile(path(QStringLiteral("dovecot.out")), QIODevice::Append);
        dovecot_->start(QStringLiteral("dovecot"),
                        {QStringLiteral("-c"), path(QStringLiteral("dovecot.conf")), QStringLiteral("-F")});
        if (!dovecot_->waitForStarted(10000)) {
            return QStringLiteral("dovecot did not start");
        }
        return waitUntil([this] { return answers(ports_[0]) && answers(ports_[1]); }, dovecot_,
                         QStringLiteral("dovecot"), path(QStringLiteral("dovecot.log")));
    }

    QString startSmtpd() {
        if (script_.isEmpty() || !QFileInfo::exists(script_)) {
            return QStringLiteral("the SMTP server script is missing (%1)").arg(script_);
        }
        QFile::remove(path(QStringLiteral("delivered/ready")));
        smtpd_ = new QProcess;
        smtpd_->setStandardOutputFile(path(QStringLiteral("smtpd.out")), QIODevice::Append);
        smtpd_->setStandardErrorFile(path(QStringLiteral("smtpd.out")), QIODevice::Append);
        smtpd_->start(QStringLiteral("/usr/bin/python3"),
                      {script_, QStringLiteral("--host"), host_, QStringLiteral("--out"), deliveredFolder(),
                       QStringLiteral("--cert"), path(QStringLiteral("cert.pem")), QStringLiteral("--key"),
                       path(QStringLiteral("key.pem")), QStringLiteral("--implicit-port"),
                       QString::number(ports_[3]), QStringLiteral("--starttls-port"),
                       QString::number(ports_[2]), QStringLiteral("--user"), kUser,
                       QStringLiteral("--password"), kPassword});
        if (!smtpd_->waitForStarted(10000)) {
            return QStringLiteral("python3 did not start");
        }
        return waitUntil(
            [this] {
                return QFileInfo::exists(path(QStringLiteral("delivered/ready"))) && answers(ports_[2]) &&
                       answers(ports_[3]);
            },
            smtpd_, QStringLiteral("the SMTP server"), path(QStringLiteral("smtpd.out")));
    }

    template <typename Ready>
    static QString waitUntil(Ready ready, QProcess* process, const QString& name, const QString& log) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (process->state() != QProcess::Running || process->waitForFinished(0)) {
                return QStringLiteral("%1 stopped: %2")
                    .arg(name, QString::fromUtf8(readAll(log).right(2000)));
            }
            if (ready()) {
                return {};
            }
            QThread::msleep(50);
        }
        return QStringLiteral("%1 did not become ready").arg(name);
    }

    static void end(QProcess*& process) {
        if (process == nullptr) {
            return;
        }
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        delete process;
        process = nullptr;
    }

    void stopServers() {
        end(smtpd_);
        end(dovecot_);
    }

    QString script_;
    QTemporaryDir folder_;
    QProcess* dovecot_ = nullptr;
    QProcess* smtpd_ = nullptr;
    QString host_ = QStringLiteral("127.0.0.1");
    int ports_[4] = {110, 995, 587, 465};
    int added_ = 0;
};

} // namespace lumetra::test
