#pragma once

#include <QString>

namespace email_kit_impl {

// One line of an SMTP server's reply: its code, whether it ends the reply, and its text cut
// at the first white space (for an EHLO line: the extension keyword and its parameters; for
// a 334 reply: the Base64 challenge).
class SmtpLine
{
public:
    SmtpLine() = default;
    SmtpLine(bool isLastLine, int code);
    SmtpLine(bool isLastLine, int code, const QString &firstWord, const QString &rest);

    // True for every line the reader emits.
    bool isValid() const { return m_isValid; }
    // False for a continuation line ("250-...").
    bool isLastLine() const { return m_isLastLine; }
    // 200 to 599.
    int code() const { return m_code; }
    const QString &firstWord() const { return m_firstWord; }
    const QString &rest() const { return m_rest; }

    QString toString() const;

    friend bool operator==(const SmtpLine &, const SmtpLine &) = default;

private:
    bool m_isValid = false;
    bool m_isLastLine = false;
    int m_code = 0;
    QString m_firstWord;
    QString m_rest;
};

} // namespace email_kit_impl
