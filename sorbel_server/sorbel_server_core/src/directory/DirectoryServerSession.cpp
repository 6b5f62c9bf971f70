/*
 * Takes an LdapClient from connecting to bound by reacting to its state changes. The constructor
 * starts the connection and the state slot sends the bind once the client reports Connected; the
 * other states are only logged. Nothing here retries or passes an outcome on, so users of the
 * session must watch the client's own signal.
 */
#include "directory/DirectoryServerSession.h"

#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "LdapClient.h"
#include "ServerPropertyEngine.h"

#include <QDebug>

DirectoryServerSession::DirectoryServerSession(
    Engine *engine, const QString &dn, const QString &password, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_dn(dn)
    , m_password(password)
{
    m_ldapClient = LdapClient::create(this);
    // Hooked up before the connection is started, so that a state change raised during that call
    // is not missed.
    connect(m_ldapClient, &LdapClient::stateChanged, this, &DirectoryServerSession::onClientStateChanged);
    const DirectoryServerOptions options = m_engine->serverPropertyEngine()->directoryServerOptions();
    m_ldapClient->connect(options.hostPort().host(), options.hostPort().port(), options.isSslEnabled());
}

DirectoryServerSession::~DirectoryServerSession() = default;

void DirectoryServerSession::setUserAttributes(const QList<LdapAttribute> &userAttributes)
{
    m_userAttributes = userAttributes;
}

void DirectoryServerSession::onClientStateChanged()
{
    switch (m_ldapClient->state()) {
    case LdapClient::Disconnected:
    case LdapClient::Error:
        qDebug().noquote() << QStringLiteral("Directory Server communication failure, DN: ") + m_dn;
        break;
    case LdapClient::Connected:
        qDebug().noquote() << QStringLiteral("Directory Server binding, DN: ") + m_dn;
        // Binds with the values copied at construction; options changed since then do not affect
        // it.
        m_ldapClient->bind(m_dn, m_password);
        break;
    case LdapClient::Bound:
        qDebug().noquote() << QStringLiteral("Directory Server binding success, DN: ") + m_dn;
        break;
    case LdapClient::BindFailed:
        qWarning().noquote() << QStringLiteral("Directory Server binding failure, DN: ") + m_dn;
        break;
    }
}
