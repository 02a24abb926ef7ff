// GLib's headers use `signals` as a member name, which Qt defines as a macro: GMime comes first.
#include <gmime/gmime.h>

#include "mail/MimeMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

#include <memory>
#include <mutex>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra::mime {

namespace {

// A message may nest parts inside parts; a hostile one nests thousands to make every reader walk
// them. Past these bounds the rest of the message is ignored.
constexpr int kMaxDepth = 32;
// Multiparts, leaves and enclosed messages each count as one, and so does each uuencoded file
// split out of the text body.
constexpr int kMaxParts = 1000;

// Gives up the single reference a GPtr holds. GMime containers take a reference of their own, so a
// local pointer may go once its object has been added to a message or multipart.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// For strings GMime allocates for the caller. Strings it merely lends, such as file names and
// subjects, stay plain const char* and must not end up here.
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GChars = std::unique_ptr<char, GFree>;

struct FormatOptionsFree {
    void operator()(GMimeFormatOptions* options) const { g_mime_format_options_free(options); }
};

// GMime must be initialised before its first use. A second thread arriving during the first call
// waits until initialisation is done.
void ensureGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// A missing header or parameter arrives as null and becomes a null QString, so callers can pass
// GMime's answers straight in.
QString fromUtf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// The bytes are copied, so the result stays valid after the stream is gone.
QByteArray bytesOf(GMimeStream* memoryStream) {
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memoryStream));
    return bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len))
                 : QByteArray();
}

// Byte arrays lent to GMime streams without copying; let go once the message that reads them is gone.
class LentBytes {
public:
    LentBytes() = default;
    // A copy would free the same arrays a second time.
    LentBytes(const LentBytes&) = delete;
    LentBytes& operator=(const LentBytes&) = delete;
    // FALSE frees the array's own record but leaves the bytes, which still belong to the
    // QByteArray they were lent from.
    ~LentBytes() {
        for (GByteArray* array : arrays_)
            g_byte_array_free(array, FALSE);
    }
    // A stream over `data`, which must outlive it and is only read.
    GPtr<GMimeStream> streamOver(const QByteArray& data) {
        // The array takes the pointer as it is, without copying. Casting const away is acceptable
        // because these streams are read, not written; a write would change the caller's data
        // behind QByteArray's sharing.
        GByteArray* array = g_byte_array_new_take(
            reinterpret_cast<guint8*>(const_cast<char*>(data.constData())), gsize(data.size()));
        arrays_.push_back(array);
        GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(array));
        // The stream must not free the array with itself: the parts of a parsed message go on
        // reading it after this stream is released, and the destructor frees it.
        g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
        return stream;
    }

private:
    std::vector<GByteArray*> arrays_;
};

// The parts of the message read `raw` in place: it and `lent` must outlive the message.
GPtr<GMimeMessage> parseRaw(const QByteArray& raw, LentBytes& lent) {
    ensureGMime();
    GPtr<GMimeStream> stream = lent.streamOver(raw);
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // Null when no message can be constructed, which both callers check. Stream and parser end
    // here, while the array stays alive in `lent`.
    return GPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

QString addressText(InternetAddressList* list) {
    if (!list || internet_address_list_length(list) == 0)
        return {};
    // FALSE asks for the readable form rather than the encoded header form. Decoding can bring out
    // line breaks or control characters, hence the cleaning afterwards.
    GChars text(internet_address_list_to_string(list, nullptr, FALSE));
    return cleanHeaderText(fromUtf8(text.get()));
}

// Keeps the offset the sender wrote, so 12:00 +0200 is stored as the instant 10:00 UTC and still
// shown as 12:00. Without a date the result is an invalid QDateTime.
QDateTime dateOf(GMimeMessage* message) {
    GDateTime* date = g_mime_message_get_date(message);
    if (!date)
        return {};
    // GLib gives the offset in microseconds and Qt wants seconds: 7,200,000,000 becomes 7200.
    const int offsetSeconds = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
    return QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::OffsetFromUTC, offsetSeconds);
}

// Fills date, sender and subject; number, uid and size are not in these headers and keep what the
// caller put there.
void readHeaders(GMimeMessage* message, MailHeaderRow* row) {
    row->date = dateOf(message);
    row->from = addressText(g_mime_message_get_from(message));
    row->subject = cleanHeaderText(fromUtf8(g_mime_message_get_subject(message)));
}

// --- uuencoded blocks inside a plain text body ("begin 644 name" .. "end"), as older mailers attach
// files without MIME.

int uuValue(char c) {
    return (c - ' ') & 0x3f;
}

// The first character tells how many bytes the line holds, then every four characters give three
// bytes. "#0V%T" has length 3 and the values 16, 54, 5 and 52, which decode to "Cat".
QByteArray uudecodeLine(const QByteArray& line) {
    QByteArray out;
    if (line.isEmpty())
        return out;
    const int length = uuValue(line.at(0));
    out.reserve(length);
    // Runs until the announced number of bytes is out, not until the line ends, so a shortened
    // line is filled up with zero bits. The length is at most 63, which bounds the loop.
    for (qsizetype i = 1; out.size() < length; i += 4) {
        char c[4];
        // Characters missing at the end count as "`", that is 0, the same value as the blanks a
        // transport may have stripped.
        for (int k = 0; k < 4; ++k)
            c[k] = i + k < line.size() ? line.at(i + k) : '`';
        const int a = uuValue(c[0]), b = uuValue(c[1]), d = uuValue(c[2]), e = uuValue(c[3]);
        // The casts keep the low eight bits; the bits shifted above them were already used in the
        // byte before.
        const char bytes[3] = {char((a << 2) | (b >> 4)), char((b << 4) | (d >> 2)), char((d << 6) | e)};
        // The last group may carry padding, which is cut off at the announced length.
        for (int k = 0; k < 3 && out.size() < length; ++k)
            out.append(bytes[k]);
    }
    return out;
}

// A line of uuencoded data: its length character, then at most the characters that length needs
// (transports may strip trailing blanks, encoders may add a check character).
bool isUuLine(const QString& line) {
    if (line.isEmpty())
        return false;
    // Lower-case letters lie outside this range, so ordinary prose soon fails the test. It also
    // guarantees that the length character fits a char below.
    for (const QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() > 0x60)
            return false;
    }
    const int length = uuValue(char(line.at(0).unicode()));
    // For "M" the length is 45, so at most 1 + 60 + 2 = 63 characters pass. Shorter lines are
    // accepted, as uudecodeLine fills them up.
    return line.size() <= 1 + (length + 2) / 3 * 4 + 2;
}

// "begin 644 name": the mode is octal digits, the name the rest of the line.
bool isUuBegin(const QString& line, QString* name) {
    if (!line.startsWith(QLatin1String("begin ")))
        return false;
    qsizetype i = 6;
    const qsizetype modeStart = i;
    while (i < line.size() && line.at(i) >= QLatin1Char('0') && line.at(i) <= QLatin1Char('7'))
        ++i;
    // One to four digits must be followed by a space. In "begin 644 a.txt" the digits stand at 6
    // to 8, the space at 9 and the name starts at 10.
    if (i == modeStart || i - modeStart > 4 || i >= line.size() || line.at(i) != QLatin1Char(' '))
        return false;
    *name = line.mid(i + 1);
    return !name->isEmpty();
}

// Splits the uuencoded files out of `text`; what remains is the text without them.
QString extractUuencoded(const QString& text, QList<MailAttachment>* attachments, int* parts) {
    // Spares the usual message without such a block the splitting and joining.
    if (!text.contains(QLatin1String("begin ")))
        return text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList kept;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString name;
        // Once the part limit is reached, further blocks stay in the text undecoded.
        if (*parts >= kMaxParts || !isUuBegin(line, &name)) {
            // The line is kept as it came, including a carriage return that was chopped only for
            // the test.
            kept.append(lines.at(i));
            continue;
        }
        qsizetype end = i + 1;
        QByteArray data;
        bool closed = false;
        // Looks ahead for the closing "end" and decodes on the way; nothing is added to the
        // attachments until that line is found. Another "begin" line stops the search too, since
        // its lower-case letters fail isUuLine.
        for (; end < lines.size(); ++end) {
            QString body = lines.at(end);
            if (body.endsWith(QLatin1Char('\r')))
                body.chop(1);
            if (body == QLatin1String("end")) {
                closed = true;
                break;
            }
            if (!isUuLine(body))
                break; // not uuencoded after all: the "begin" line is text
            data += uudecodeLine(body.toLatin1());
        }
        // The block broke off or the text ran out. Only the "begin" line is kept here; `i` has not
        // moved, so the outer loop looks at the lines after it afresh.
        if (!closed) {
            kept.append(lines.at(i));
            continue;
        }
        ++*parts;
        MailAttachment attachment;
        attachment.name = name;
        // Judged by the extension alone; the name comes from the message and no file is opened.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        attachment.mimeType = type.isDefault() ? QStringLiteral("application/octet-stream") : type.name();
        attachment.data = std::move(data);
        attachments->append(std::move(attachment));
        // Continues after the "end" line, so neither the data nor its frame shows in the text.
        i = end;
    }
    return kept.join(QLatin1Char('\n'));
}

// --- the walk over a received message's parts

struct Walk {
    // State shared by the whole recursion. The result is written through `message`, which the
    // caller owns; `html` waits as a substitute body until the walk has shown whether a plain text
    // part exists.
    MailMessage* message = nullptr;
    bool havePlain = false;
    QString html;
    int parts = 0;
};

// Lower case because the type is compared literally in walkLeaf, while a message may write
// "Text/Plain".
QString mimeTypeOf(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    GChars name(type ? g_mime_content_type_get_mime_type(type) : nullptr);
    const QString text = fromUtf8(name.get()).toLower();
    return text.isEmpty() ? QStringLiteral("application/octet-stream") : text;
}

bool isAttachmentDisposition(GMimeObject* object) {
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    return disposition && g_mime_content_disposition_is_attachment(disposition);
}

QByteArray decodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    // Writing the wrapper out undoes the transfer encoding, so a base64 part yields the file's own
    // bytes.
    g_mime_data_wrapper_write_to_stream(content, out.get());
    return bytesOf(out.get());
}

// Needed up front because walk and walkMessagePart call each other.
void walk(GMimeObject* object, int depth, Walk& walk);

// A message inside the message. Marked as an attachment or given a file name, it is kept whole as
// one file; otherwise its parts are walked as if they belonged to the outer message, so its text
// can become the body.
void walkMessagePart(GMimeMessagePart* part, int depth, Walk& w) {
    GMimeMessage* inner = g_mime_message_part_get_message(part);
    if (!inner)
        return;
    GMimeObject* object = GMIME_OBJECT(part);
    const char* fileName = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (isAttachmentDisposition(object) || (fileName && *fileName)) {
        GPtr<GMimeStream> out(g_mime_stream_mem_new());
        // Writes the inner message with its headers, so the saved attachment is a complete message
        // again.
        g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out.get());
        MailAttachment attachment;
        attachment.name = fromUtf8(fileName);
        attachment.mimeType = mimeTypeOf(object);
        attachment.data = bytesOf(out.get());
        w.message->attachments.append(std::move(attachment));
        return;
    }
    // One level deeper, so that messages nested in messages run into kMaxDepth as multiparts do.
    walk(g_mime_message_get_mime_part(inner), depth + 1, w);
}

// Sorts a part without children. A file name or an attachment disposition makes it an attachment,
// even if it is text. Of the remaining text parts, the first plain one becomes the body and the
// first HTML one with content is held back as a substitute.
void walkLeaf(GMimePart* part, Walk& w) {
    GMimeObject* object = GMIME_OBJECT(part);
    const char* fileName = g_mime_part_get_filename(part);
    const bool attachment = (fileName && *fileName) || isAttachmentDisposition(object);
    if (!attachment && GMIME_IS_TEXT_PART(object)) {
        const QString type = mimeTypeOf(object);
        if (type == QLatin1String("text/plain") && !w.havePlain) {
            GChars text(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
            QString body = fromUtf8(text.get());
            body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            // Uuencoded files go to the same attachment list and draw on the same part count as
            // MIME parts.
            w.message->body = extractUuencoded(body, &w.message->attachments, &w.parts);
            // Set even when the text is empty, so an empty plain part still takes precedence over
            // HTML.
            w.havePlain = true;
        } else if (type == QLatin1String("text/html") && w.html.isEmpty()) {
            GChars text(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
            w.html = fromUtf8(text.get());
            w.html.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        }
        return;
    }
    // A part that is neither text nor marked as an attachment, such as an unnamed inline image, is
    // left out of the result.
    if (!attachment)
        return;
    MailAttachment file;
    file.name = fromUtf8(fileName);
    file.mimeType = mimeTypeOf(object);
    file.data = decodedContent(part);
    w.message->attachments.append(std::move(file));
}

// Goes through the parts depth first, in the order of the message, so attachments are listed in
// that order. A null object, as from a message without content, ends the branch at once.
void walk(GMimeObject* object, int depth, Walk& w) {
    if (!object || depth > kMaxDepth || w.parts >= kMaxParts)
        return;
    ++w.parts;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        // The part count is tested here as well, so a very wide multipart ends its loop at the
        // limit instead of calling walk for each remaining child.
        for (int i = 0; i < count && w.parts < kMaxParts; ++i)
            walk(g_mime_multipart_get_part(multipart, i), depth + 1, w);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        // Depth is passed on unchanged because walkMessagePart adds the level itself.
        walkMessagePart(GMIME_MESSAGE_PART(object), depth, w);
    } else if (GMIME_IS_PART(object)) {
        walkLeaf(GMIME_PART(object), w);
    }
}

// --- addresses

struct Mailbox {
    QString name;
    QString address;
};

// The control category covers CR, LF, tab and NUL. The Unicode line and paragraph separators have
// categories of their own and must be named.
bool isControl(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// Splits at the commas and semicolons that separate entries, not at those inside quotes, comments
// or angle brackets.
QStringList splitEntries(const QString& text) {
    QStringList entries;
    QString current;
    bool quoted = false;
    // A counter rather than a flag, because comments in parentheses may nest.
    int comment = 0;
    bool angle = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes separators are plain text. A backslash takes the next character with it,
        // so an escaped quote does not end the quoted part.
        if (quoted) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('('))
            ++comment;
        else if (c == QLatin1Char(')') && comment > 0)
            --comment;
        else if (c == QLatin1Char('<'))
            angle = true;
        else if (c == QLatin1Char('>'))
            angle = false;
        else if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !comment && !angle) {
            entries.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The last entry has no separator behind it. It may be empty, which parseMailboxes skips.
    entries.append(current);
    return entries;
}

// local@domain with nothing a header or an SMTP command could be split at.
bool isBareAddress(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Exactly one "@", with something on both sides of it.
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || at == address.size() - 1)
        return false;
    for (const QChar c : address) {
        if (c.isSpace() || isControl(c) || QStringView(u"<>()[],;:\\\"").contains(c))
            return false;
    }
    const QStringView domain = QStringView(address).mid(at + 1);
    // Refuses domains such as ".a", "a." and "a..b". One without a dot, such as "localhost",
    // passes.
    return !domain.startsWith(QLatin1Char('.')) && !domain.endsWith(QLatin1Char('.')) &&
           !domain.contains(QLatin1String(".."));
}

// Reads a typed address list into name and address pairs, stopping at the first entry that cannot
// be used. On failure `out` may already hold the entries before it, so its content counts only
// after true.
bool parseMailboxes(const QString& text, QList<Mailbox>* out, QString* error) {
    out->clear();
    // Done on the raw text, before anything is parsed: cleanHeaderText would later turn a line
    // break in a name into a space and the entry would pass.
    for (const QChar c : text) {
        if (isControl(c)) {
            *error = QStringLiteral("An address holds a line break or another control character.");
            return false;
        }
    }
    ensureGMime();
    for (const QString& rawEntry : splitEntries(text)) {
        const QString entry = rawEntry.trimmed();
        // Allows a trailing separator. An empty text therefore succeeds with no mailbox, which
        // buildMessage relies on for an empty Cc or Reply-To.
        if (entry.isEmpty())
            continue;
        const QString bad = QStringLiteral("This address cannot be used: %1").arg(entry);
        GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, entry.toUtf8().constData()));
        // Each piece was cut out as one entry, so a parser that finds none or several has read it
        // differently.
        if (!list || internet_address_list_length(list.get()) != 1) {
            *error = bad;
            return false;
        }
        InternetAddress* address = internet_address_list_get_address(list.get(), 0);
        // A named group also counts as one address but has no mailbox to send to.
        if (!INTERNET_ADDRESS_IS_MAILBOX(address)) {
            *error = bad;
            return false;
        }
        Mailbox mailbox;
        mailbox.address = fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
        mailbox.name = cleanHeaderText(fromUtf8(internet_address_get_name(address))).trimmed();
        // Tests what the parser made of the entry, since this is the address that goes into
        // headers and is returned by parseAddressList.
        if (!isBareAddress(mailbox.address)) {
            *error = bad;
            return false;
        }
        out->append(mailbox);
    }
    return true;
}

void addMailboxes(GMimeMessage* message, GMimeAddressType type, const QList<Mailbox>& mailboxes) {
    for (const Mailbox& mailbox : mailboxes)
        g_mime_message_add_mailbox(message, type, mailbox.name.toUtf8().constData(),
                                   mailbox.address.toUtf8().constData());
}

// --- building

GPtr<GMimeDataWrapper> wrapperFor(const QByteArray& data) {
    // This stream copies the buffer, unlike LentBytes, so `data` may be a temporary, as it is in
    // textPart.
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size())));
    return GPtr<GMimeDataWrapper>(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
}

GPtr<GMimePart> textPart(const QString& body) {
    // Text travels as lines each ended by CRLF (base64 keeps them as they are given); a last line
    // without its break would get one from the reader of a single-part message anyway.
    QString canonical = body;
    // The order matters: CRLF is reduced first, or its CR would count as a second break. "a",
    // CRLF, "b", CR, "c" ends up as three lines each closed by one CRLF.
    canonical.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    canonical.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!canonical.isEmpty() && !canonical.endsWith(QLatin1Char('\n')))
        canonical += QLatin1Char('\n');
    canonical.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    GPtr<GMimePart> part(GMIME_PART(g_mime_text_part_new_with_subtype("plain")));
    g_mime_text_part_set_charset(GMIME_TEXT_PART(part.get()), "utf-8");
    g_mime_part_set_content(part.get(), wrapperFor(canonical.toUtf8()).get());
    // Must follow setting the content, which is examined for the choice: short ASCII lines can go
    // as they are, other text gets an encoding that is pure ASCII.
    const GMimeContentEncoding best =
        g_mime_part_get_best_content_encoding(part.get(), GMIME_ENCODING_CONSTRAINT_7BIT);
    g_mime_part_set_content_encoding(part.get(), best);
    return part;
}

// Attachments are encoded straight from their file or bytes: a copy of several megabytes costs as
// much as the encoding.
GPtr<GMimeStream> attachmentStream(const MailAttachment& attachment, LentBytes& lent, QString* error) {
    // Bytes take precedence over a path. With neither, the attachment is an empty file. The bytes
    // stay in the caller's OutgoingMail, which must live until the message is written.
    if (!attachment.data.isEmpty() || attachment.path.isEmpty())
        return lent.streamOver(attachment.data);
    const int fd = ::open(QFile::encodeName(attachment.path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int reason = fd < 0 ? errno : (S_ISREG(info.st_mode) ? errno : EISDIR);
        // The reason has been taken before this, because close() may change errno.
        if (fd >= 0)
            ::close(fd);
        *error = QStringLiteral("The attachment %1 cannot be read: %2")
                     .arg(attachment.path, QString::fromLocal8Bit(strerror(reason)));
        return {};
    }
    return GPtr<GMimeStream>(g_mime_stream_fs_new(fd)); // owns fd
}

// Builds one base64 part; `out` is set only on success. A file is merely opened here and is read
// when buildMessage writes the message out.
bool attachmentPart(const MailAttachment& attachment, LentBytes& lent, GPtr<GMimePart>* out, QString* error) {
    GPtr<GMimeStream> content = attachmentStream(attachment, lent, error);
    if (!content)
        return false;
    // The name falls back from the given one to the file's own and then to a fixed word, and is
    // cleaned because it ends up in a header.
    QString name = cleanHeaderText(attachment.name).trimmed();
    if (name.isEmpty())
        name = cleanHeaderText(QFileInfo(attachment.path).fileName()).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("attachment");

    QString type = attachment.mimeType;
    // The exact count of one slash guarantees the two halves read below. The general binary type
    // says nothing, so the extension is tried: "report.pdf" becomes application/pdf.
    if (type.isEmpty() || type.count(QLatin1Char('/')) != 1 ||
        type == QLatin1String("application/octet-stream")) {
        const QMimeType guessed = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        type = guessed.isDefault() ? QStringLiteral("application/octet-stream") : guessed.name();
    }
    const QStringList halves = type.split(QLatin1Char('/'));

    GPtr<GMimePart> part(
        g_mime_part_new_with_type(halves.at(0).toUtf8().constData(), halves.at(1).toUtf8().constData()));
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(part.get(), name.toUtf8().constData());
    GPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(content.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), wrapper.get());
    // Base64 for text files too, so that no line ending is altered on the way.
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    *out = std::move(part);
    return true;
}

// Supplies the right-hand side of the Message-ID. The sender has already passed isBareAddress, so
// buildMessage does not reach the fallback.
QString domainOf(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QStringLiteral("localhost") : address.mid(at + 1);
}

} // namespace

// Makes text fit for a single header or display line. A run of breaks and tabs becomes one space,
// so "a", CRLF, tab, "b" gives "a b"; other control characters vanish without a space. Ordinary
// spaces are kept as they are.
QString cleanHeaderText(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    bool lastWasBreak = false;
    for (const QChar c : text) {
        // A break becomes one space so that the words on either side stay apart.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t') ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            if (!lastWasBreak)
                clean += QLatin1Char(' ');
            lastWasBreak = true;
            continue;
        }
        lastWasBreak = false;
        if (!isControl(c))
            clean += c;
    }
    return clean;
}

MailHeaderRow parseHeaders(const QByteArray& raw) {
    MailHeaderRow row;
    // Declared before the message so that it is destroyed after it.
    LentBytes lent;
    GPtr<GMimeMessage> message = parseRaw(raw, lent);
    if (message)
        readHeaders(message.get(), &row);
    return row;
}

// Headers come first, then the walk fills body and attachments. Input that yields no message gives
// an empty MailMessage rather than an error.
MailMessage parseMessage(const QByteArray& raw) {
    MailMessage result;
    LentBytes lent;
    GPtr<GMimeMessage> message = parseRaw(raw, lent);
    if (!message)
        return result;
    MailHeaderRow headers;
    readHeaders(message.get(), &headers);
    result.from = headers.from;
    result.subject = headers.subject;
    result.date = headers.date;
    result.to = addressText(g_mime_message_get_to(message.get()));
    result.cc = addressText(g_mime_message_get_cc(message.get()));

    Walk w;
    w.message = &result;
    walk(g_mime_message_get_mime_part(message.get()), 0, w);
    // Only after the whole walk is it certain that no plain part exists. The body is then the HTML
    // source, or empty if there was none either.
    if (!w.havePlain)
        result.body = w.html;
    return result;
}

// Returns the bare addresses without names, in the order typed and with duplicates kept. On
// failure the list is empty; `error` may be null.
bool parseAddressList(const QString& text, QStringList* addresses, QString* error) {
    QList<Mailbox> mailboxes;
    QString reason;
    addresses->clear();
    if (!parseMailboxes(text, &mailboxes, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    for (const Mailbox& mailbox : mailboxes)
        addresses->append(mailbox.address);
    return true;
}

// Checks every address before any attachment is opened, assembles the GMime tree and then writes
// it in one go. `out` is assigned only at the end, so a failure leaves it untouched.
bool buildMessage(const OutgoingMail& mail, QByteArray* out, QString* error) {
    QString reason;
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QList<Mailbox> from, replyTo, to, cc;
    if (!parseMailboxes(mail.from, &from, &reason) || !parseMailboxes(mail.replyTo, &replyTo, &reason) ||
        !parseMailboxes(mail.to, &to, &reason) || !parseMailboxes(mail.cc, &cc, &reason))
        return fail(reason);
    // Refuses an empty sender field as well as one with several addresses.
    if (from.size() != 1)
        return fail(QStringLiteral("The message needs one sender address."));
    if (to.isEmpty() && cc.isEmpty())
        return fail(QStringLiteral("The message has no recipient."));

    ensureGMime();
    LentBytes lent; // outlives the message and its parts
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    addMailboxes(message.get(), GMIME_ADDRESS_TYPE_FROM, from);
    addMailboxes(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO, replyTo);
    addMailboxes(message.get(), GMIME_ADDRESS_TYPE_TO, to);
    addMailboxes(message.get(), GMIME_ADDRESS_TYPE_CC, cc);
    // Cleaned so that a line break in the subject cannot begin another header.
    g_mime_message_set_subject(message.get(), cleanHeaderText(mail.subject).toUtf8().constData(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    GChars id(g_mime_utils_generate_message_id(domainOf(from.first().address).toUtf8().constData()));
    g_mime_message_set_message_id(message.get(), id.get());
    g_mime_object_set_header(GMIME_OBJECT(message.get()), "MIME-Version", "1.0", nullptr);

    GPtr<GMimePart> body = textPart(mail.body);
    // Without attachments the text is the message's only part, with no multipart around it.
    if (mail.attachments.isEmpty()) {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(body.get()));
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(body.get()));
        for (const MailAttachment& attachment : mail.attachments) {
            GPtr<GMimePart> part;
            if (!attachmentPart(attachment, lent, &part, &reason))
                return fail(reason);
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        }
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }

    std::unique_ptr<GMimeFormatOptions, FormatOptionsFree> options(g_mime_format_options_new());
    // Mail travels with CRLF line ends, whatever the platform uses.
    g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);
    // Lets file names outside ASCII be carried with their character set.
    g_mime_format_options_set_param_encoding_method(options.get(), GMIME_PARAM_ENCODING_METHOD_RFC2231);
    // Sized for the base64 of the attachments up front: growing a buffer of many megabytes step by
    // step costs more than the encoding.
    qint64 expected = 16384 + qint64(mail.body.size()) * 4;
    // Base64 makes four characters of three bytes and adds line breaks, about 137 percent in all;
    // 140 leaves some room, so 1,000,000 bytes reserve 1,400,000. This is a starting size, not a
    // limit.
    for (const MailAttachment& attachment : mail.attachments)
        expected += (attachment.data.isEmpty() ? QFileInfo(attachment.path).size() : attachment.data.size()) *
                    140 / 100;
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(
        g_byte_array_sized_new(guint(qMin<qint64>(expected, 1LL << 30)))));
    // Attachment files are read during this call, so a file that fails after opening is noticed
    // here.
    if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options.get(), stream.get()) < 0)
        return fail(
            QStringLiteral("The message could not be put together (an attachment could not be read)."));
    *out = bytesOf(stream.get());
    return true;
}

} // namespace lumetra::mime
