#pragma once

#include <memory>

namespace tcp_connection_impl {
class TcpOutputHolding;
} // namespace tcp_connection_impl

// An answer page being built for a frame connection away from the main thread: while it
// exists it counts one reserved answer page (TcpConnectionSettings::reservedOutputPerMessage)
// in the output ledger, for the connection's peer, its account, itself and the server, so
// that what is being built is bounded as what is sent is. Made by
// TcpConnection::startAnswerBuild before the page is built; the answer is sent before it
// goes, so that the answer's own reservation takes over with no moment in which neither
// counts. It may outlive its connection. Main thread only.
class TcpAnswerBuild
{
public:
    explicit TcpAnswerBuild(std::shared_ptr<tcp_connection_impl::TcpOutputHolding> holding);
    ~TcpAnswerBuild();
    TcpAnswerBuild(const TcpAnswerBuild &) = delete;
    TcpAnswerBuild &operator=(const TcpAnswerBuild &) = delete;

private:
    std::shared_ptr<tcp_connection_impl::TcpOutputHolding> m_holding;
};
