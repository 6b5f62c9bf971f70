#pragma once

#include <QObject>

// Stands for a connection waiting for output room: counts the ledger's calls to wake it.
class TcpTestOutputRoomWaiter : public QObject
{
    Q_OBJECT

public:
    int wokenCount = 0;

public slots:
    void onOutputRoom() { ++wokenCount; }
};
