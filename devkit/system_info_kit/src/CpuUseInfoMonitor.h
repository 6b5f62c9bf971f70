#pragma once

#include "CpuUseInfo.h"

#include <QObject>

// The latest processor-load sample. The samples are taken once a second by one background
// thread of the process, which runs while at least one monitor exists.
class CpuUseInfoMonitor : public QObject
{
    Q_OBJECT

public:
    static CpuUseInfoMonitor *create(QObject *parent);

    // The latest sample; null until the first one has arrived.
    virtual const CpuUseInfo &cpuUseInfo() const = 0;

signals:
    // A new sample has been stored.
    void changed();

protected:
    explicit CpuUseInfoMonitor(QObject *parent);
};
