#include "ZipFuzzDriver.h"
#include "misc/ZipUtil.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every refused input logs a line; the fuzzer's own output stays readable without them.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    zip_test::zipFuzzOneInput(bytes);
    QMap<QString, QByteArray> files;
    ZipUtil::extractToMemory(bytes, &files, 8 * 1024 * 1024);
    return 0;
}
