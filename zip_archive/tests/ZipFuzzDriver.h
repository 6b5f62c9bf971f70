#pragma once

#include <QByteArray>

namespace zip_test {

// One input of the fuzz target and of the mutation test: reads the directory of the bytes
// held in memory, opens and closes every entry's local header, then extracts every entry
// through the archive (with the password "secret") into a target that refuses
// more than 8 MiB. Every input ends in a result or a CZipException; anything else escapes
// to the caller. Returns how many entries the directory gave (0 when it was refused), which
// bounds the work of the rest.
quint64 zipFuzzOneInput(const QByteArray &bytes);

} // namespace zip_test
