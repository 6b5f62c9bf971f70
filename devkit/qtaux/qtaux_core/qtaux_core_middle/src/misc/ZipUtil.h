#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Unpacks a ZIP archive held in memory into a map from path to bytes. Nothing is written
// to disk and no password is ever set.
class ZipUtil
{
public:
    // Refused before anything is decompressed: the declared sizes of all file entries may
    // not add up to more than this (nor ever to 4 GiB, whatever the limit given).
    static constexpr quint64 DefaultMaxTotalUncompressedSize = quint64(1) << 30;

    // Replaces *files with one element per file entry: the entry's path (with "/"
    // separators) and its bytes; of entries with the same path the last one in the archive
    // wins. On any failure (damage, an encrypted or unsupported entry, data that ends early,
    // archives of 4 GiB or more, declared sizes past the limit, overlapping entries) logs one
    // Critical line, leaves *files as it was and returns false. files must not be null.
    static bool extractToMemory(const QByteArray &archive, QMap<QString, QByteArray> *files);
    static bool extractToMemory(
        const QByteArray &archive, QMap<QString, QByteArray> *files, quint64 maxTotalUncompressedSize);
};
