#pragma once

#include <QString>

namespace lumetra {

// A number typed by the user: the leading decimal integer of text, after leading blanks and an
// optional sign; reading stops at the first other character; no digits give 0.
inline int leadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 1'000'000'000) {
            value = 1'000'000'000; // far beyond any picture size
        }
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

// The leading real number of text (blanks and a sign allowed before it, "." as the decimal point);
// 0 when there is none.
inline double leadingReal(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        ++i;
    }
    bool digits = false;
    while (i < text.size() && text[i].isDigit()) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i].isDigit()) {
            ++i;
            digits = true;
        }
    }
    return digits ? text.mid(start, i - start).toDouble() : 0.0;
}

} // namespace lumetra
