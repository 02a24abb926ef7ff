#pragma once

#include "mail/MailTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumetra::mime {

// Received messages and the messages we send, through GMime. Everything that comes from a message and
// may end up in a header or a file name is cleaned here.

// Date, sender and subject of a header block (the answer to TOP n 0).
MailHeaderRow parseHeaders(const QByteArray& raw);
// The whole message: addresses, subject, date, the first text part as body, every file part as an
// attachment (base64, quoted-printable and x-uuencode decoded; RFC 2047/2231 names).
MailMessage parseMessage(const QByteArray& raw);

// The bare addresses of an address list ("a@x; Bob <b@y>, c@z"); false with `error` naming the bad
// entry when one cannot be parsed or holds control characters.
bool parseAddressList(const QString& text, QStringList* addresses, QString* error);
// Text fit for a header: CR, LF and other control characters removed.
QString cleanHeaderText(const QString& text);

// The message to hand to SMTP: 7-bit clean, base64 attachments with RFC 2231 names, a Message-ID and
// a Date. False with `error` when an address is bad or an attachment file cannot be read.
bool buildMessage(const OutgoingMail& mail, QByteArray* out, QString* error);

} // namespace lumetra::mime
