#pragma once

#include "mail/MailTypes.h"

#include <QTest>

// The name of an error kind, for a failure message.
inline const char* mailErrorKindName(lumetra::MailError::Kind kind) {
    static const char* names[] = {"None",       "Connect",    "Timeout", "Login", "Untrusted",
                                  "KeyChanged", "NoTls",      "Server",  "Gone",  "TooLarge",
                                  "BadAddress", "NoPassword", "Other"};
    return names[static_cast<int>(kind)];
}

// Fails the test with the error's kind and text unless the mail call succeeded.
#define EXPECT_OK(expression)                                                                                \
    do {                                                                                                     \
        const lumetra::MailError e_ = (expression);                                                          \
        QVERIFY2(e_.ok(), qPrintable(QStringLiteral("%1: %2").arg(                                           \
                              QString::fromLatin1(mailErrorKindName(e_.kind)), e_.text)));                   \
    } while (false)
