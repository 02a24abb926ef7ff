#include "sharing/PasswordScrambler.h"

namespace lumetra {

namespace {

// Printable ASCII without the blank, '"' and '\' (92 characters), and the same characters shuffled so
// that none keeps its place. Never change either: account files written with them must stay readable.
constexpr char kPlain[] =
    "!#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
constexpr char kScrambled[] =
    ";B4LbiU|a9}xlWkJ%ud[)*D1`7I0VN&Q?{$fn-qc~p>OzjC@KvmrRE:H+]2#sGX5h,.^MS6_A=<(w!oT8/gPYZey3Ft'";

static_assert(sizeof(kPlain) == PasswordScrambler::AlphabetSize + 1);
static_assert(sizeof(kScrambled) == PasswordScrambler::AlphabetSize + 1);

} // namespace

void PasswordScrambler::InitPasswordAlphabets() {
    for (int i = 1; i <= AlphabetSize; ++i) {
        ALPHA_ARR[i] = QLatin1Char(kPlain[i - 1]);
        ALPHCNV_ARR[i] = QLatin1Char(kScrambled[i - 1]);
    }
}

QString PasswordScrambler::substitute(const QString& text, const std::array<QChar, AlphabetSize + 1>& from,
                                      const std::array<QChar, AlphabetSize + 1>& to) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        for (int i = 1; i <= AlphabetSize; ++i) {
            if (from[i] == c) {
                result.append(to[i]);
                break;
            }
        }
    }
    return result;
}

QString PasswordScrambler::ConvertPassword(const QString& plain) const {
    return substitute(plain, ALPHA_ARR, ALPHCNV_ARR);
}

QString PasswordScrambler::UnConvertPassword(const QString& scrambled) const {
    return substitute(scrambled, ALPHCNV_ARR, ALPHA_ARR);
}

} // namespace lumetra
