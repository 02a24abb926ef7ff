#pragma once

#include <QChar>
#include <QString>

#include <array>

namespace lumetra {

// The character substitution older account tables used for their password fields. It only hides a
// password from a glance at the file; it is no encryption. Passwords now live in the keyring; this
// reads (and, for tests of old tables, writes) the fields such tables still hold. The pair of alphabets
// is fixed for good: every copy that reads the same account file must use the same one.
class PasswordScrambler {
public:
    static constexpr int AlphabetSize = 92;

    PasswordScrambler() { InitPasswordAlphabets(); }

    // Fills ALPHA_ARR and ALPHCNV_ARR at 1..92 (index 0 is never used).
    void InitPasswordAlphabets();

    // Entry i of ALPHA_ARR becomes entry i of ALPHCNV_ARR; characters outside the alphabet (the blank,
    // '"', '\', anything not printable ASCII) are dropped.
    QString ConvertPassword(const QString& plain) const;
    // The reverse walk; characters outside the alphabet are dropped.
    QString UnConvertPassword(const QString& scrambled) const;

    std::array<QChar, AlphabetSize + 1> ALPHA_ARR{};
    std::array<QChar, AlphabetSize + 1> ALPHCNV_ARR{};

private:
    static QString substitute(const QString& text, const std::array<QChar, AlphabetSize + 1>& from,
                              const std::array<QChar, AlphabetSize + 1>& to);
};

} // namespace lumetra
