/*
 * Plain record that CZipCentralDir fills while reading and consults afterwards.
 */
#pragma once

#include "CZipAutoBuffer.h"

#include <QString>

#include <functional>

// What the central directory learnt from the end records of an archive.
class CZipCentralDirData
{
public:
    using NameComparison = std::function<int(const QString &, const QString &)>;

    // Start of the classic end record, or of the ZIP64 one once that has been read.
    quint64 m_endRecordPosition = 0;
    quint32 m_lastVolume = 0;
    quint32 m_directoryVolume = 0;
    quint64 m_entriesOnThisVolume = 0;
    quint64 m_totalEntries = 0;
    quint64 m_directorySize = 0;
    quint64 m_directoryOffset = 0;
    // Stays -1 without a ZIP64 locator, which is how readHeaders() tells the two kinds apart.
    qint32 m_zip64EndRecordVolume = -1;
    quint8 m_read = 0;
    CZipAutoBuffer m_comment;
    quint8 m_caseSensitiveNames = 0;
    quint8 m_nameIndexWanted = 0;
    NameComparison m_nameComparison;
    qint32 m_referenceCount = 1;
};
