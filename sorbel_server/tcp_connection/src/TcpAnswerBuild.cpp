/*
 * Pairs answerBuildStarted with answerBuildEnded over one object's lifetime, sharing the holding
 * so neither needs the connection.
 */
#include "TcpAnswerBuild.h"

#include "impl/TcpOutputHolding.h"

TcpAnswerBuild::TcpAnswerBuild(std::shared_ptr<tcp_connection_impl::TcpOutputHolding> holding)
    : m_holding(std::move(holding))
{
    m_holding->answerBuildStarted();
}

TcpAnswerBuild::~TcpAnswerBuild()
{
    m_holding->answerBuildEnded();
}
