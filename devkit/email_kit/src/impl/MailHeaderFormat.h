#pragma once

#include <QDateTime>
#include <QString>

namespace email_kit_impl {

// "=?UTF-8?B?...?=" with the Base64 of the text's UTF-8 bytes: one encoded word however long
// the text (an empty text gives an empty one). Line breaks in the text stay inside the word.
QString encodeHeaderWord(const QString &text);

// The RFC 5322 date form: "Tue, 5 Mar 2024 09:07:03 +0100", in English whatever the locale,
// with the date-time's own offset from UTC.
QString formatMailDate(const QDateTime &dateTime);

} // namespace email_kit_impl
