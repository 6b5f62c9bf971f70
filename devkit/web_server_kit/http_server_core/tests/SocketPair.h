#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// A connected pair of loopback TCP sockets: the test writes on the client side, the code
// under test reads the server side.
class SocketPair
{
public:
    enum class Split { AllAtOnce, ByteByByte, RandomCuts };

    SocketPair();
    ~SocketPair();

    bool isConnected() const;
    QTcpSocket *client() const { return m_client.get(); }
    QTcpSocket *server() const { return m_server; }

    // Writes the bytes in pieces as the split says, each piece after the previous one has
    // arrived. Random cuts come from the seed, so a failing split can be replayed.
    void feed(const QByteArray &bytes, Split split, quint32 seed = 1);
    // Writes one piece and waits until the server side has been told about it.
    void writePiece(const QByteArray &bytes);

    static QList<Split> allSplits(qint64 size);
    static const char *splitName(Split split);

private:
    QTcpServer m_listener;
    std::unique_ptr<QTcpSocket> m_client;
    QTcpSocket *m_server = nullptr;
    int m_arrivals = 0;
};
