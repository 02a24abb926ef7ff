/*
 * Signs requests with HMAC-SHA1 and writes the result as a header or a form body. sign() gathers
 * the protocol parameters, signatureBase() reduces verb, address and parameters to one canonical
 * byte string, and signature() keys and hashes it. The functions share no state, so the caller
 * must send the same verb, address and params it gave to sign(), or the service computes a
 * different signature.
 */
#include "cloud/OAuth1.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>

namespace lumetra::cloud::oauth1 {

QByteArray percentEncode(const QString& text) {
    // Qt leaves exactly RFC 3986's unreserved characters as they are and writes upper-case hex.
    return text.toUtf8().toPercentEncoding();
}

QByteArray signatureBase(const QByteArray& verb, const QUrl& address, const OAuthParameters& params) {
    QUrl bare = address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    bare.setScheme(bare.scheme().toLower());
    bare.setHost(bare.host().toLower());
    if ((bare.scheme() == u"http" && bare.port() == 80) ||
        (bare.scheme() == u"https" && bare.port() == 443)) {
        bare.setPort(-1);
    }
    if (bare.path().isEmpty()) {
        bare.setPath(QStringLiteral("/"));
    }

    QList<QPair<QByteArray, QByteArray>> encoded;
    const auto add = [&encoded](const QString& name, const QString& value) {
        encoded.append({percentEncode(name), percentEncode(value)});
    };
    // Query parameters are decoded as a form is: "+" stands for a blank.
    QString rawQuery = address.query(QUrl::FullyEncoded);
    // This has to come before QUrlQuery, which leaves "+" as it is. A literal plus arrives as %2B
    // and is not touched, so "a+b" becomes "a b" and is signed as "a%20b".
    rawQuery.replace(u'+', QStringLiteral("%20"));
    const QUrlQuery query(rawQuery);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        add(name, value);
    }
    for (const auto& [name, value] : params) {
        if (name != u"oauth_signature") {
            add(name, value);
        }
    }
    // The order is that of the encoded bytes, by name and then by value, so a=2 and a=1 come out
    // as a=1&a=2. Sorting before encoding could give another order.
    std::sort(encoded.begin(), encoded.end());

    QByteArray normalized;
    for (const auto& [name, value] : encoded) {
        if (!normalized.isEmpty()) {
            normalized += '&';
        }
        normalized += name + '=' + value;
    }
    // The parameter string is encoded a second time here: a blank that is already %20 becomes
    // %2520.
    return verb.toUpper() + '&' + percentEncode(bare.toString(QUrl::FullyEncoded)) + '&' +
           percentEncode(QString::fromLatin1(normalized));
}

QByteArray signature(const QByteArray& base, const QString& consumerSecret, const QString& tokenSecret) {
    // The "&" stays even when there is no token secret yet, so the key then ends in "&".
    const QByteArray key = percentEncode(consumerSecret) + '&' + percentEncode(tokenSecret);
    return QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64();
}

QString nonce() {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

OAuthParameters sign(const QByteArray& verb, const QUrl& address, const OAuthParameters& params,
                     const OAuth1Keys& keys, const OAuthParameters& extraProtocol, QString nonceText,
                     qint64 timestamp) {
    if (nonceText.isEmpty()) {
        nonceText = nonce();
    }
    if (timestamp < 0) {
        timestamp = QDateTime::currentSecsSinceEpoch();
    }
    OAuthParameters protocol{
        {QStringLiteral("oauth_consumer_key"), keys.consumerKey},
        {QStringLiteral("oauth_nonce"), nonceText},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), QString::number(timestamp)},
    };
    if (!keys.token.isEmpty()) {
        protocol.append({QStringLiteral("oauth_token"), keys.token});
    }
    protocol.append({QStringLiteral("oauth_version"), QStringLiteral("1.0")});
    protocol += extraProtocol;

    // The base is built before oauth_signature is appended. params are signed but not returned, so
    // the caller has to send them itself.
    const QByteArray base = signatureBase(verb, address, params + protocol);
    protocol.append({QStringLiteral("oauth_signature"),
                     QString::fromLatin1(signature(base, keys.consumerSecret, keys.tokenSecret))});
    return protocol;
}

QByteArray authorizationHeader(const OAuthParameters& protocol) {
    QByteArray header = "OAuth ";
    bool first = true;
    for (const auto& [name, value] : protocol) {
        if (!first) {
            header += ", ";
        }
        first = false;
        header += percentEncode(name) + "=\"" + percentEncode(value) + '"';
    }
    return header;
}

QByteArray formEncode(const OAuthParameters& params) {
    QByteArray text;
    for (const auto& [name, value] : params) {
        if (!text.isEmpty()) {
            text += '&';
        }
        text += percentEncode(name) + '=' + percentEncode(value);
    }
    return text;
}

} // namespace lumetra::cloud::oauth1
