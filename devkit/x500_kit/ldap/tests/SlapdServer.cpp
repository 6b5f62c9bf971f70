/*
 * Drives slapd, openssl and the LDAP command line tools as child processes. start() makes the
 * certificates, writes the configuration, tries ports until slapd listens and then loads the seed
 * through runTool(), which reaches the server over the plain port as readEntry() does. What slapd
 * prints comes through a pipe and is gathered in m_log; that pipe has to be emptied while
 * operations run, because slapd blocks once it is full. pause() and resume() act on the running
 * process by signal, and kill() ends it but keeps its log readable.
 */
#include "SlapdServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LoopbackPort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>

namespace {

// Looks on the PATH first, then in the two system folders, since /usr/sbin is often not on a
// regular user's PATH. Returns an empty string when neither search finds the tool.
QString findSlapdTool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

// Runs one program to its end and returns true only for a normal exit with code 0. output may be
// null, but error is written without a check and must point to a string.
bool runSlapdProcess(const QString &program, const QStringList &arguments, const QString &workingFolder,
    QByteArray *output, const QByteArray &input, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        *error = program + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel gives the program an end of file once the input is written; one that
    // reads to the end would otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        *error = program + QStringLiteral(" did not finish");
        return false;
    }
    // Taken before the exit code is judged, so the caller gets the output of a failed run too.
    if (output != nullptr)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QStringLiteral(" failed with exit code ") + QString::number(process.exitCode())
            + ": " + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

SlapdServer::SlapdServer() = default;

SlapdServer::~SlapdServer()
{
    // slapd has to be gone before the members are destroyed: m_log goes before m_process, and the
    // readyRead handler appends to m_log.
    kill();
}

QString SlapdServer::caCertificatePath() const
{
    return m_folder.filePath(QStringLiteral("ca.pem"));
}

// Makes a self-signed CA, then a server key with its signing request, then the certificate that
// the CA signs. Each step reads files of the earlier ones, and && stops at the first failure with
// *error set. The file names are relative, so every run needs the temporary folder as its working
// directory. -nodes leaves the keys unencrypted, so nothing asks for a passphrase.
bool SlapdServer::writeCertificates(QString *error)
{
    const QString openssl = findSlapdTool(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        *error = QStringLiteral("openssl not found (scripts/install-dependencies.sh installs it)");
        return false;
    }
    // The certificate names only localhost: a client that checks host names has to connect to
    // "localhost", not to 127.0.0.1.
    m_folder.writeFile(QStringLiteral("server.ext"),
        "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
        "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    const QString folder = m_folder.path();
    return runSlapdProcess(openssl,
               {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                   "-days", "2", "-subj", "/CN=Sorbel Test Directory CA"},
               folder, nullptr, {}, error)
        && runSlapdProcess(openssl,
            {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                "/CN=localhost"},
            folder, nullptr, {}, error)
        && runSlapdProcess(openssl,
            {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
            folder, nullptr, {}, error);
}

bool SlapdServer::start(const QByteArray &seedLdif, QString *error)
{
    const QString slapd = findSlapdTool(QStringLiteral("slapd"));
    if (slapd.isEmpty()) {
        *error = QStringLiteral(
            "slapd not found (scripts/install-dependencies.sh installs slapd and ldap-utils)");
        return false;
    }
    if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("db"))) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // slapd reads the certificate files when it starts, so they must exist before the first
    // attempt below.
    if (!writeCertificates(error))
        return false;

    const QString folder = m_folder.path();
    // The order of the lines matters. Those after "database mdb" apply to that database, while
    // sizelimit before it is global. slapd uses the first access rule that matches, so the
    // userPassword rule must stay above the general one, or everybody could read the passwords.
    // The last arg() call fills %3, %4 and %5 in the order given.
    const QByteArray config
        = QStringLiteral("include /etc/ldap/schema/core.schema\n"
                         "include /etc/ldap/schema/cosine.schema\n"
                         "include /etc/ldap/schema/inetorgperson.schema\n"
                         "modulepath /usr/lib/ldap\n"
                         "moduleload back_mdb\n"
                         "pidfile %1/slapd.pid\n"
                         "argsfile %1/slapd.args\n"
                         "TLSCACertificateFile %1/ca.pem\n"
                         "TLSCertificateFile %1/server.pem\n"
                         "TLSCertificateKeyFile %1/server.key\n"
                         "sizelimit %2\n"
                         "database mdb\n"
                         "maxsize 268435456\n"
                         // The tests need no durability: without a sync per write, loading
                         // thousands of entries takes seconds.
                         "dbnosync\n"
                         "suffix \"%3\"\n"
                         "rootdn \"%4\"\n"
                         "rootpw %5\n"
                         "directory %1/db\n"
                         "access to attrs=userPassword by anonymous auth by self write by * none\n"
                         "access to * by * read\n")
              .arg(folder)
              .arg(SizeLimit)
              .arg(suffix(), rootDn(), rootPassword())
              .toUtf8();
    m_folder.writeFile(QStringLiteral("slapd.conf"), config);

    // A free port may be taken by another process before slapd binds it: a few tries.
    bool listening = false;
    for (int attempt = 0; attempt < 3 && !listening; ++attempt) {
        m_plainPort = test_support::loopbackPortOutsideEphemeralRange();
        m_tlsPort = test_support::loopbackPortOutsideEphemeralRange();
        // Each attempt starts with an empty log, so the error message below shows the output of
        // the last attempt only.
        m_log.clear();
        m_process = std::make_unique<QProcess>();
        // slapd writes its debug log to standard error; merged, it reaches readAll(), which reads
        // standard output by default.
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(
            m_process.get(), &QProcess::readyRead, [this] { m_log.append(m_process->readAll()); });
        // -d keeps slapd in the foreground; 256 logs connections and operations.
        m_process->start(slapd,
            {"-f", m_folder.filePath(QStringLiteral("slapd.conf")), "-h",
                QStringLiteral("ldap://127.0.0.1:%1/ ldaps://127.0.0.1:%2/").arg(m_plainPort).arg(m_tlsPort),
                "-d", "256"});
        listening = m_process->waitForStarted(10000) && waitUntilListening();
        // kill() also collects the last output, which usually tells why slapd gave up.
        if (!listening)
            kill();
    }
    if (!listening) {
        *error = QStringLiteral("slapd did not start listening: ") + QString::fromLocal8Bit(log());
        return false;
    }
    // A missing tool or a timeout comes back as -1 and so counts as a failed load too. An empty
    // seed leaves the database without even its base entry.
    if (!seedLdif.isEmpty() && runTool(QStringLiteral("ldapadd"), {}, nullptr, seedLdif) != 0) {
        *error = QStringLiteral("ldapadd could not load the entries");
        kill();
        return false;
    }
    return true;
}

// The wait ends either when the plain port accepts a connection or when slapd has exited, which
// saves waiting out the 15 seconds. The state check after it tells the two apart.
bool SlapdServer::waitUntilListening()
{
    return test_support::runEventLoopUntil(
               [this] {
                   if (m_process->state() != QProcess::Running)
                       return true;
                   QTcpSocket probe;
                   probe.connectToHost(QHostAddress::LocalHost, m_plainPort);
                   return probe.waitForConnected(200);
               },
               15000)
        && m_process->state() == QProcess::Running;
}

bool SlapdServer::isRunning() const
{
    return m_process != nullptr && m_process->state() == QProcess::Running;
}

// Does nothing without a process and can be called repeatedly. SIGKILL also ends a slapd frozen by
// pause(). m_process is kept, so log() still works afterwards.
void SlapdServer::kill()
{
    if (m_process == nullptr)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_log.append(m_process->readAll());
}

void SlapdServer::pause()
{
    // Without a running process processId() is 0, and a signal sent to pid 0 would stop the test's
    // own process group.
    if (!isRunning())
        return;
    const qint64 pid = m_process->processId();
    ::kill(pid_t(pid), SIGSTOP);
    // The signal only starts the stop: wait until every thread of slapd has stopped, so that
    // nothing sent from now on is answered.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // If some thread has still not stopped after 60 seconds, pause() returns all the same.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        bool allStopped = true;
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
            // A thread may end between the listing and the open; it then has nothing left to stop.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ...": the state follows the last parenthesis.
            const QByteArray line = stat.readAll();
            // The name may itself contain parentheses, hence the last one. In "812 (slapd) S 1" it
            // is at index 10 and the state at index 12. T means stopped by a signal, t stopped by
            // a tracer; a line too short to tell counts as not stopped and is read again.
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || close + 2 >= line.size()
                || (line.at(close + 2) != 'T' && line.at(close + 2) != 't'))
                allStopped = false;
        }
        if (allStopped)
            return;
        QThread::usleep(200);
    }
}

void SlapdServer::resume()
{
    // A frozen slapd still counts as running for QProcess, so this check does not keep it from
    // being woken.
    if (isRunning())
        ::kill(pid_t(m_process->processId()), SIGCONT);
}

QByteArray SlapdServer::log()
{
    if (m_process != nullptr)
        m_log.append(m_process->readAll());
    return m_log;
}

// Needs the port that start() has chosen. Returns -1 when the tool is missing, does not start,
// crashes or runs longer than a minute, so a value from 0 up is the tool's own exit code.
int SlapdServer::runTool(
    const QString &tool, const QStringList &arguments, QByteArray *output, const QByteArray &input)
{
    const QString program = findSlapdTool(tool);
    if (program.isEmpty())
        return -1;
    QProcess process;
    process.start(program,
        QStringList {"-x", "-H", QStringLiteral("ldap://127.0.0.1:%1/").arg(m_plainPort), "-D", rootDn(),
            "-w", rootPassword()}
            + arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.write(input);
    process.closeWriteChannel();
    // slapd logs every operation into its pipe: drained meanwhile, or a long run of
    // operations fills it and stops slapd.
    QDeadlineTimer deadline(60000);
    while (!process.waitForFinished(50)) {
        if (m_process != nullptr) {
            // A timeout of 0 fetches what the pipe holds without blocking. The readyRead handler
            // may take the bytes first; readAll() empties the buffer, so nothing is logged twice.
            m_process->waitForReadyRead(0);
            m_log.append(m_process->readAll());
        }
        // waitForFinished() also returns false for a process that has already ended. The state
        // tells that from a timeout; without the break a finished tool would be waited for until
        // the deadline and reported as -1.
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
            if (process.state() == QProcess::NotRunning)
                break;
            process.kill();
            process.waitForFinished();
            return -1;
        }
    }
    if (output != nullptr)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QByteArray SlapdServer::readEntry(const QString &dn, const QStringList &attributes)
{
    QByteArray output;
    // Without ldif-wrap=no, ldapsearch folds long lines, and a test looking for a long value would
    // miss it. Any failure of the tool gives an empty result, not only a missing entry.
    if (runTool(QStringLiteral("ldapsearch"),
            QStringList {"-LLL", "-o", "ldif-wrap=no", "-s", "base", "-b", dn} + attributes, &output)
        != 0)
        return QByteArray();
    return output;
}

// Parents come before children, because ldapadd adds entries in file order and slapd refuses one
// whose parent is missing. The DNs are spelled out here and must agree with suffix() and
// peopleDn(). uid and password are inserted as they are, so they must need neither DN escaping nor
// LDIF's base64 form.
QByteArray slapdPeopleLdif(const QList<QPair<QString, QString>> &users)
{
    QByteArray ldif = "dn: dc=example,dc=org\nobjectClass: dcObject\nobjectClass: organization\no: Example\n"
                      "dc: example\n\n"
                      "dn: ou=people,dc=example,dc=org\nobjectClass: organizationalUnit\nou: people\n\n";
    for (const auto &[uid, password] : users) {
        const QByteArray u = uid.toUtf8();
        ldif += "dn: uid=" + u + ",ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: " + u
            + "\ncn: " + u + " Person\nsn: " + u + "\nmail: " + u + "@example.org\n";
        // A user without a password gets no userPassword attribute and so cannot log in with a
        // simple bind.
        if (!password.isEmpty())
            ldif += "userPassword: " + password.toUtf8() + "\n";
        // The blank line ends the record; without it the next dn line would run into this entry.
        ldif += "\n";
    }
    return ldif;
}
