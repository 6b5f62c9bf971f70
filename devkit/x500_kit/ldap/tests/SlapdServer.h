#pragma once

#include "test_support/TemporaryFolder.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// A directory server of the test's own: slapd on 127.0.0.1 with an ldap:// and an ldaps://
// listener, a configuration and a database in a temporary folder, and a certificate for
// "localhost" issued by a throwaway CA. Regular users are held to a size limit of
// SizeLimit entries; the root DN is not.
class SlapdServer
{
public:
    static constexpr int SizeLimit = 5;

    SlapdServer();
    ~SlapdServer();
    SlapdServer(const SlapdServer &) = delete;
    SlapdServer &operator=(const SlapdServer &) = delete;

    static QString suffix() { return QStringLiteral("dc=example,dc=org"); }
    static QString rootDn() { return QStringLiteral("cn=admin,dc=example,dc=org"); }
    static QString rootPassword() { return QStringLiteral("root-secret"); }
    static QString peopleDn() { return QStringLiteral("ou=people,dc=example,dc=org"); }

    // Writes everything, starts slapd and loads the LDIF; false with *error on failure.
    bool start(const QByteArray &seedLdif, QString *error);
    bool isRunning() const;
    // Kills slapd at once.
    void kill();
    // Freezes slapd (SIGSTOP) and lets it go on (SIGCONT): while it is frozen the system still
    // accepts connections on its ports, but nothing is answered.
    void pause();
    void resume();

    quint16 plainPort() const { return m_plainPort; }
    quint16 tlsPort() const { return m_tlsPort; }
    QString caCertificatePath() const;
    // What slapd has logged so far (its stats lines).
    QByteArray log();

    // Runs an ldap-utils tool against the plain listener as the root DN; returns its exit
    // code, with its standard output in *output.
    int runTool(const QString &tool, const QStringList &arguments, QByteArray *output = nullptr,
        const QByteArray &input = QByteArray());
    // ldapsearch -LLL of one entry (scope base) as the root DN: its LDIF, empty when missing.
    QByteArray readEntry(const QString &dn, const QStringList &attributes = {});

private:
    bool writeCertificates(QString *error);
    bool waitUntilListening();

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_log;
    quint16 m_plainPort = 0;
    quint16 m_tlsPort = 0;
};

// The LDIF of the base entries (suffix and people) and of the users given as uid and
// password; each user has cn, sn and mail.
QByteArray slapdPeopleLdif(const QList<QPair<QString, QString>> &users);
