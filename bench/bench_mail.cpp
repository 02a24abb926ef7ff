// Mail: the waits a user has at the mail panel, against the same work done with bare libcurl and GMime,
// both against Dovecot (POP3) and aiosmtpd (SMTP) on loopback over TLS, in the same run.
//
// Figures (medians of 5, the two sides interleaved):
//   list_headers     Receive with 50 messages listed (the list shows 49 back from the newest), from the
//                    click to the filled list; reference: one libcurl session that connects, logs in,
//                    asks STAT and TOP n 0 for the same 50 messages.
//   open_attachment  a 21 MB message with a 15 MiB attachment: from choosing its row to the attachment
//                    saved in the attachment folder; reference: RETR with libcurl, then GMime decodes the
//                    attachment into a file.
//   send             a message with a 10 MiB attachment over implicit TLS, from Send to "sent";
//                    reference: libcurl uploading the same message bytes to the same server.
#include "BenchSupport.h"
#include "MailServers.h"
#include "app/AppPaths.h"
#include "app/FileDialogs.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "mail/CurlMailClient.h"
#include "mail/MimeMessage.h"
#include "mail/TrustedServers.h"
#include "sharing/MailPanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <curl/curl.h>
// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <fcntl.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace lumetra;
using test::MailServers;

namespace {

constexpr double kListBar = 2.0;
constexpr double kOpenBar = 1.5;
constexpr double kSendBar = 1.5;
constexpr int kRounds = 5;
// Three places depend on this count: the messages the server starts with, the row count expected
// after Receive, and the range of numbers bareList asks for. NUMEMAIL_READ is set to one less,
// because it counts back from the newest: 49 back plus the newest makes 50.
constexpr int kMessages = 50;

// Does not return, since std::exit ends the process. Callers rely on that and use their results
// right after the check, without another branch.
void fail(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

// Lets the panel run unattended. Questions are answered yes, while a warning ends the benchmark,
// because a round that warned did not do the work being timed.
class YesPrompter : public Prompter {
public:
    bool askYesNo(const QString&) override { return true; }
    void warn(const QString& text) override { fail(QStringLiteral("the panel warned: ") + text); }
};

// Answers with a default-constructed FileDialogAnswer, so no modal window can stall a round. The
// file to send goes in through attachForSending instead.
class NoDialogs : public FileDialogs {
public:
    FileDialogAnswer openFiles(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer openFile(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogAnswer saveFile(QWidget*, const FileDialogRequest&) override { return {}; }
};

// Keeps the event loop turning while it waits, since the panel's progress and its signals need it.
// The condition is tested first, so one that already holds returns without handling an event. The
// timeout is looked at only between passes, so a long handler can overrun it.
void runUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            fail(QStringLiteral("timed out"));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

// The write callback of libcurl. It must return the full size of the block, as any other count
// makes libcurl abort the transfer with a write error. Blocks are appended, so one buffer gathers
// the replies of several transfers.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<QByteArray*>(out)->append(data, qsizetype(size * count));
    return size * count;
}

// A libcurl handle set up as a careful client would: the server's authority trusted, a login.
CURL* bareHandle(const MailServers& servers, const QString& url, QByteArray* body) {
    // The caller owns the handle and must clean it up. libcurl copies the string options, so the
    // temporary byte arrays may die after each call, but it keeps only the pointer to body, which
    // has to outlive the transfers.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_CAINFO, servers.caFile().toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, MailServers::kUser.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, MailServers::kPassword.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    return curl;
}

void perform(CURL* curl) {
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        fail(QStringLiteral("curl: ") + QString::fromUtf8(curl_easy_strerror(code)));
    }
}

// Reference of list_headers: STAT, then the headers of the 50 newest messages on one connection.
double bareList(const MailServers& servers, int count) {
    QElapsedTimer clock;
    clock.start();
    QByteArray body;
    CURL* curl = bareHandle(servers, QStringLiteral("pop3s://%1:995/").arg(servers.host()), &body);
    // The reply to STAT is a single line. NOBODY tells libcurl not to wait for a multi-line body
    // after it; TOP does send one, so the option is switched off again before the loop.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "STAT");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    perform(curl);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    // POP3 numbers messages from 1, so count must be at least kMessages: with 50 of 50 the loop
    // runs from 1 to 50. Reusing the handle keeps the connection and its login for all of them.
    for (int n = count - kMessages + 1; n <= count; ++n) {
        const QByteArray top = "TOP " + QByteArray::number(n) + " 0";
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, top.constData());
        perform(curl);
    }
    curl_easy_cleanup(curl);
    // A lower bound is enough here: body holds the headers of all the TOP replies, and each listed
    // message should bring at least one subject.
    if (body.count("Subject:") < kMessages) {
        fail(QStringLiteral("the bare listing missed headers"));
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Reference of open_attachment: RETR, then the attachment decoded by GMime into a file.
double bareOpen(const MailServers& servers, int number, const QString& target) {
    QElapsedTimer clock;
    clock.start();
    QByteArray raw;
    // A message number in the path makes libcurl retrieve that message. It is held whole in raw
    // before parsing starts, so download and decoding follow one another.
    CURL* curl =
        bareHandle(servers, QStringLiteral("pop3s://%1:995/%2").arg(servers.host()).arg(number), &raw);
    perform(curl);
    curl_easy_cleanup(curl);
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    GMimePartIter* parts = g_mime_part_iter_new(message->mime_part);
    bool saved = false;
    // The iterator already stands on a part when it is created, so that part is examined before
    // the first advance. The loop ends at the first attachment.
    do {
        GMimeObject* part = g_mime_part_iter_get_current(parts);
        // The type check has to come first: the walk can also meet objects that are not a
        // GMimePart, for which the cast and the attachment query are invalid.
        if (GMIME_IS_PART(part) && g_mime_part_is_attachment(GMIME_PART(part))) {
            GMimeStream* file = g_mime_stream_fs_open(QFile::encodeName(target).constData(),
                                                      O_WRONLY | O_CREAT | O_TRUNC, 0600, nullptr);
            // Writing the wrapper's content undoes the transfer encoding, so the file receives the
            // decoded bytes and not the base64 text. The content is borrowed from the part and is
            // not released here.
            g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(part)), file);
            g_mime_stream_flush(file);
            g_object_unref(file);
            saved = true;
        }
    } while (!saved && g_mime_part_iter_next(parts));
    // The iterator walks the message's own tree, so it goes before the message. The parts it
    // returned are borrowed and need no release.
    g_mime_part_iter_free(parts);
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!saved) {
        fail(QStringLiteral("the bare reader found no attachment"));
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// The read position of one upload. The message bytes are borrowed and must stay alive until the
// transfer ends.
struct Upload {
    const QByteArray* bytes;
    qsizetype at = 0;
};

// The read callback of libcurl: hands over the smaller of the room offered and the bytes left.
// With 65536 offered and 100 left it copies 100; the next call returns 0, which tells libcurl that
// the message is complete.
size_t feed(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const qsizetype n = std::min(qsizetype(size * count), upload->bytes->size() - upload->at);
    std::memcpy(buffer, upload->bytes->constData() + upload->at, size_t(n));
    upload->at += n;
    return size_t(n);
}

// Reference of send: the same message bytes uploaded by libcurl over implicit TLS.
double bareSend(const MailServers& servers, const QByteArray& message) {
    QElapsedTimer clock;
    clock.start();
    QByteArray ignored;
    CURL* curl = bareHandle(servers, QStringLiteral("smtps://%1:465/").arg(servers.host()), &ignored);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<alice@example.org>");
    curl_slist* rcpt = curl_slist_append(nullptr, "<bob@example.org>");
    // libcurl does not copy the recipient list, so it is freed only after perform. The same holds
    // for upload, which lives on this stack frame and starts at position 0 for each send.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    Upload upload{&message};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, feed);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return double(clock.nsecsElapsed()) / 1e6;
}

// A xorshift generator with a fixed start, so each call gives the same sequence and rounds stay
// comparable. The start must not be zero, since shifts and xors would then yield zeros forever.
// The low byte of each state is kept: the first state is 0x2B1F4D63, so the first byte is 0x63.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

// A 21 MB message: a line of text and a 15 MiB attachment in base64.
QByteArray bigMessage() {
    OutgoingMail mail;
    mail.from = QStringLiteral("carol@example.org");
    mail.to = QStringLiteral("alice@example.org");
    mail.subject = QStringLiteral("Holiday film");
    mail.body = QStringLiteral("The whole film, as promised.");
    // 15 << 20 is 15,728,640 bytes. Base64 turns 3 bytes into 4, giving 20,971,520 characters
    // before line breaks, hence the 21 MB.
    mail.attachments.append(
        {QStringLiteral("holiday.mp4"), QStringLiteral("video/mp4"), randomBytes(15 << 20), {}});
    QByteArray bytes;
    QString error;
    if (!mime::buildMessage(mail, &bytes, &error)) {
        fail(error);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Global set-up of libcurl and GMime comes before the first handle or parser, while the
    // benchmark has not yet started the servers or the panel.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_mime_init();
    if (const QString why = MailServers::unavailableReason(); !why.isEmpty()) {
        fail(QStringLiteral("the mail servers cannot run here: ") + why);
    }
    MailServers servers;
    if (const QString error = servers.start(kMessages); !error.isEmpty()) {
        fail(error);
    }
    QTemporaryDir data;
    AppPaths paths;
    paths.rootPath = data.path();
    paths.createDataFolders();
    Session session(paths);
    // The panel gets the same host, ports and login that the bare functions use, so both sides
    // talk to the same servers.
    session.activeMailAccount.PopServer = servers.host();
    session.activeMailAccount.PopPort = 995;
    session.activeMailAccount.PopUser = MailServers::kUser;
    session.activeMailAccount.PopPassword = MailServers::kPassword;
    session.activeMailAccount.SmtpServer = servers.host();
    session.activeMailAccount.SmtpPort = 465;
    session.activeMailAccount.SmtpUser = MailServers::kUser;
    session.activeMailAccount.SmtpPassword = MailServers::kPassword;
    session.activeMailAccount.AuthKind = 1;
    session.FROM_EMAIL = QStringLiteral("alice@example.org");

    TrustedServers trust(data.filePath(QStringLiteral("TrustedServers.ini")));
    CurlMailClient client(trust);
    // The same authority file that bareHandle gives to libcurl.
    client.setExtraCaFile(servers.caFile());
    YesPrompter prompter;
    NoDialogs dialogs;
    MailPanelServices services;
    // The services hold plain pointers to these locals. Being declared before the panel, they are
    // destroyed after it.
    services.client = &client;
    services.prompter = &prompter;
    services.dialogs = &dialogs;
    MailPanel panel(session, services);
    panel.resize(900, 700);
    panel.show();
    // Works only if the click before it has already made the panel busy: were isBusy still false,
    // this would return at once and the clock would stop too early.
    const auto settle = [&] { runUntil([&] { return !panel.isBusy(); }); };

    // list_headers
    std::vector<double> listMs;
    std::vector<double> bareListMs;
    session.NUMEMAIL_READ = kMessages - 1;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        panel.MRecvBtn->click();
        settle();
        listMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (panel.StringGrid4->rowCount() != kMessages) {
            fail(QStringLiteral("the panel listed %1 rows").arg(panel.StringGrid4->rowCount()));
        }
        bareListMs.push_back(bareList(servers, kMessages));
        std::printf("round %d: receive %.0f ms, bare %.0f ms\n", round + 1, listMs.back(), bareListMs.back());
        std::fflush(stdout);
    }
    printRatioResult("mail", "list_headers", median(listMs), median(bareListMs), kListBar);

    // open_attachment
    servers.addMessage(bigMessage());
    const int bigNumber = kMessages + 1;
    // Zero back from the newest lists just the big message, so row 0 below is the one to open.
    session.NUMEMAIL_READ = 0;
    std::vector<double> openMs;
    std::vector<double> bareOpenMs;
    const QString attachments = paths.dataPath(QStringLiteral("EMailAttm"));
    for (int round = 0; round < kRounds; ++round) {
        // Emptied each round, so the attachment is saved into a fresh folder and not beside the
        // previous round's copy.
        QDir(attachments).removeRecursively();
        QDir().mkpath(attachments);
        panel.MRecvBtn->click();
        settle();
        QString saved;
        // The lambda refers to saved, which lives for one round only, so the connection must be
        // cut before the round ends. Otherwise the next signal would write to a dead string.
        const QMetaObject::Connection watch =
            QObject::connect(&panel, &MailPanel::attachmentSaved, [&](const QString& path) { saved = path; });
        QElapsedTimer clock;
        clock.start();
        panel.StringGrid4->selectRow(0);
        // The message has to be fetched and read before its attachment can be chosen in the list,
        // so this wait belongs to the measured time.
        settle();
        panel.ListBox6->setCurrentRow(0);
        panel.SaveAttBtnClick();
        runUntil([&] { return !saved.isEmpty(); });
        openMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        QObject::disconnect(watch);
        // Compares with the decoded size, 15,728,640 bytes, so a truncated file or one still in
        // base64 stops the run.
        if (QFileInfo(saved).size() != (15 << 20)) {
            fail(QStringLiteral("the saved attachment has %1 bytes").arg(QFileInfo(saved).size()));
        }
        bareOpenMs.push_back(bareOpen(servers, bigNumber, data.filePath(QStringLiteral("bare.mp4"))));
        std::printf("round %d: open and save %.0f ms, bare %.0f ms\n", round + 1, openMs.back(),
                    bareOpenMs.back());
        std::fflush(stdout);
    }
    printRatioResult("mail", "open_attachment", median(openMs), median(bareOpenMs), kOpenBar);

    // send
    const QString film = data.filePath(QStringLiteral("film.mp4"));
    {
        QFile file(film);
        if (!file.open(QIODevice::WriteOnly) || file.write(randomBytes(10 << 20)) != (10 << 20)) {
            fail(QStringLiteral("cannot write the attachment"));
        }
    }
    OutgoingMail same;
    same.from = session.FROM_EMAIL;
    same.to = QStringLiteral("bob@example.org");
    same.subject = QStringLiteral("The film");
    same.body = QStringLiteral("Here it is.");
    // Here the attachment is named by its path and the bytes stay empty, the reverse of
    // bigMessage. The message is built once, outside the timed part, and bareSend uploads the same
    // bytes each round.
    same.attachments.append({QStringLiteral("film.mp4"), QStringLiteral("video/mp4"), {}, film});
    QByteArray sameBytes;
    QString error;
    if (!mime::buildMessage(same, &sameBytes, &error)) {
        fail(error);
    }
    std::vector<double> sendMs;
    std::vector<double> bareSendMs;
    for (int round = 0; round < kRounds; ++round) {
        // One button serves both modes, and its text tells which. Each round must start from
        // "New", so that the next click opens a message and the one after it sends.
        if (panel.MSendBtn->text() != QStringLiteral("New")) {
            panel.MSendBtnClick(); // back to receive mode
        }
        panel.attachForSending(film);
        panel.MSendBtnClick(); // New
        panel.Edit18->setText(same.to);
        panel.Edit17->setText(same.subject);
        // Read anew each round, because the bare upload goes to the same server and would throw
        // off a count kept from the start.
        const int before = int(servers.delivered().size());
        QElapsedTimer clock;
        clock.start();
        panel.MSendBtnClick(); // Send
        settle();
        sendMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Exactly one more message must have arrived, and the last one is the panel's, as the bare
        // upload has not run yet. The 4096 bytes of slack allow for differing headers and text,
        // while a lost part of the 10 MiB attachment beyond that is noticed.
        if (servers.delivered().size() != before + 1 ||
            servers.delivered().last().content.size() < sameBytes.size() - 4096) {
            fail(QStringLiteral("the panel's message did not arrive whole"));
        }
        bareSendMs.push_back(bareSend(servers, sameBytes));
        std::printf("round %d: send %.0f ms, bare %.0f ms\n", round + 1, sendMs.back(), bareSendMs.back());
        std::fflush(stdout);
    }
    printRatioResult("mail", "send", median(sendMs), median(bareSendMs), kSendBar);
    return 0;
}
