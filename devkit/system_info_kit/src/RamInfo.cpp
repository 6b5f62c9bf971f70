/*
 * Builds a non-null memory sample from three byte counts, stored without checking them against
 * each other.
 */
#include "RamInfo.h"

RamInfo::RamInfo(qint64 totalRamInBytes, qint64 freeRamInBytes, qint64 ramUsedByCurrentProcessInBytes)
    : m_isNull(false)
    , m_totalRamInBytes(totalRamInBytes)
    , m_freeRamInBytes(freeRamInBytes)
    , m_ramUsedByCurrentProcessInBytes(ramUsedByCurrentProcessInBytes)
{ }
