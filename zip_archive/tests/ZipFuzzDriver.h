#pragma once

#include <QByteArray>

namespace zip_test {

// One input of the fuzz target and of the mutation test: reads the directory of the bytes
// held in memory, then opens and closes every entry's local header. Every input ends in a
// result or a CZipException; anything else escapes to the caller.
void zipFuzzOneInput(const QByteArray &bytes);

} // namespace zip_test
