#pragma once

#include <QByteArray>
#include <QIODevice>

// A sequential in-memory device: bytes appended by the test are read by the code under
// test, announced with readyRead like a socket's arrivals.
class MemoryPipeDevice : public QIODevice
{
    Q_OBJECT

public:
    explicit MemoryPipeDevice(QObject *parent = nullptr);

    void append(const QByteArray &bytes);
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool canReadLine() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QByteArray m_bytes;
};
