#pragma once

#include <QtGlobal>

#include <functional>

// Decides, before a message is read, whether a walk over messages reads it: it is shown the
// message's id and the bytes of its text as stored (UTF-8), which are known without the text
// being read. False leaves the message unread and ends the walk there.
using TextMessageAdmission = std::function<bool(qint64 textMessageId, qint64 textBytes)>;
