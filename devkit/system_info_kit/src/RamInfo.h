#pragma once

#include <QtGlobal>

// One memory sample: the machine's physical memory and this process's resident memory.
class RamInfo
{
public:
    // The null sample.
    RamInfo() = default;
    RamInfo(qint64 totalRamInBytes, qint64 freeRamInBytes, qint64 ramUsedByCurrentProcessInBytes);

    bool isNull() const { return m_isNull; }
    qint64 totalRamInBytes() const { return m_totalRamInBytes; }
    // Physical memory currently available to new work.
    qint64 freeRamInBytes() const { return m_freeRamInBytes; }
    qint64 ramUsedByCurrentProcessInBytes() const { return m_ramUsedByCurrentProcessInBytes; }

private:
    bool m_isNull = true;
    qint64 m_totalRamInBytes = 0;
    qint64 m_freeRamInBytes = 0;
    qint64 m_ramUsedByCurrentProcessInBytes = 0;
};
