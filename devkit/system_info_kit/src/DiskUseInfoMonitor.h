#pragma once

#include "DiskUseInfo.h"

#include <QObject>
#include <QString>

// The latest disk sample of one path (the volume that holds it and the space it takes). The
// samples are taken once a second by one background thread per path, which runs while at least
// one monitor of that path exists.
class DiskUseInfoMonitor : public QObject
{
    Q_OBJECT

public:
    static DiskUseInfoMonitor *create(const QString &path, QObject *parent);

    // The latest sample; null until the first one has arrived, and null while the path does not
    // exist.
    virtual const DiskUseInfo &diskUseInfo() const = 0;

signals:
    // A new sample has been stored.
    void changed();

protected:
    DiskUseInfoMonitor(const QString &path, QObject *parent);

    QString m_path;
};
