/*
 * Drives the openssl tool as a child process, one process per operation, and hands its output back
 * as PEM text or a verdict. The key makers and verify() all go through run(), which feeds standard
 * input, waits and collects both output streams. Private keys are cached per kind, so the
 * traditional form and the PKCS #8 form of one kind describe the same key. ecdsaSignatureToDer()
 * is the exception: it uses libcrypto in this process to turn a JWS signature into the form that
 * verify() needs for ECDSA.
 */
#include "OpenSslCommandLine.h"

#include "test_support/TemporaryFolder.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <memory>

// A missing tool, a failed start or a timeout adds a test failure here. A nonzero exit code just
// returns false, so the caller decides whether that is an error; for verify() it is an ordinary
// answer.
bool OpenSslCommandLine::run(
    const QStringList &arguments, const QByteArray &input, QByteArray *output, QString *errorText)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "The openssl command-line tool is missing: run scripts/install-dependencies.sh";
        return false;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "openssl did not start";
        return false;
    }
    process.write(input);
    // Closing the channel gives openssl the end of its input; without it, commands that read
    // standard input to the end would wait until the 30 seconds run out.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "openssl did not finish: " << arguments.join(' ').toStdString();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (errorText)
        *errorText = errors;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString OpenSslCommandLine::privateKey(const QString &kind)
{
    static QHash<QString, QString> keys;
    // A failed generation is not stored, so the next call for that kind tries again.
    if (keys.contains(kind))
        return keys.value(kind);

    QStringList arguments {QStringLiteral("genpkey")};
    if (kind == QLatin1String("rsa2048")) {
        arguments << "-algorithm"
                  << "RSA"
                  << "-pkeyopt"
                  << "rsa_keygen_bits:2048";
    } else {
        // Kinds other than "rsa2048" are passed on as the curve name, so "P-384" becomes
        // ec_paramgen_curve:P-384. The named_curve encoding writes the curve's identifier into the
        // key instead of its full parameters.
        arguments << "-algorithm"
                  << "EC"
                  << "-pkeyopt" << ("ec_paramgen_curve:" + kind) << "-pkeyopt"
                  << "ec_param_enc:named_curve";
    }
    QByteArray pem;
    QString errors;
    if (!run(arguments, QByteArray(), &pem, &errors)) {
        ADD_FAILURE() << "openssl genpkey failed: " << errors.toStdString();
        return QString();
    }
    keys.insert(kind, QString::fromLatin1(pem));
    return keys.value(kind);
}

QString OpenSslCommandLine::traditionalPrivateKey(const QString &kind)
{
    // "openssl rsa" writes PKCS #8 unless told otherwise; "openssl ec" writes the SEC 1 form.
    const QStringList arguments
        = kind == QLatin1String("rsa2048") ? QStringList {"rsa", "-traditional"} : QStringList {"ec"};
    QByteArray pem;
    QString errors;
    if (!run(arguments, privateKey(kind).toLatin1(), &pem, &errors)) {
        ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString()
                      << " failed: " << errors.toStdString();
        return QString();
    }
    return QString::fromLatin1(pem);
}

QString OpenSslCommandLine::publicKeyOf(const QString &privateKeyPem)
{
    QByteArray pem;
    QString errors;
    if (!run({"pkey", "-pubout"}, privateKeyPem.toLatin1(), &pem, &errors)) {
        ADD_FAILURE() << "openssl pkey -pubout failed: " << errors.toStdString();
        return QString();
    }
    return QString::fromLatin1(pem);
}

bool OpenSslCommandLine::verify(const QString &digest, const QString &publicKeyPem, const QByteArray &data,
    const QByteArray &signature, QString *report)
{
    // Standard input carries the signed data, so the key and the signature have to reach openssl
    // as files.
    const test_support::TemporaryFolder folder;
    const QString keyPath = folder.writeFile(QStringLiteral("public.pem"), publicKeyPem.toLatin1());
    const QString signaturePath = folder.writeFile(QStringLiteral("signature.bin"), signature);
    QByteArray output;
    QString errors;
    // report must not be null. The verdict needs both exit code 0 and the text "Verified OK".
    const bool verified = run(
        {"dgst", "-" + digest, "-verify", keyPath, "-signature", signaturePath}, data, &output, &errors);
    *report = QString::fromUtf8(output) + errors;
    return verified && output.contains("Verified OK");
}

QByteArray OpenSslCommandLine::ecdsaSignatureToDer(const QByteArray &jwsSignature)
{
    // Both halves are unsigned big-endian numbers: a 64-byte P-256 signature gives r from bytes 0
    // to 31 and s from bytes 32 to 63.
    const int half = static_cast<int>(jwsSignature.size() / 2);
    const auto *bytes = reinterpret_cast<const unsigned char *>(jwsSignature.constData());
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(ECDSA_SIG_new(), &ECDSA_SIG_free);
    BIGNUM *r = BN_bin2bn(bytes, half, nullptr);
    BIGNUM *s = BN_bin2bn(bytes + half, half, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s when it succeeds, so they are freed here only on
    // failure. BN_free accepts null, which covers the case where just one was made.
    if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        ADD_FAILURE() << "Cannot build an ECDSA signature";
        return QByteArray();
    }
    // With a null pointer i2d_ECDSA_SIG allocates the buffer itself, so it must be released with
    // OPENSSL_free after the copy.
    unsigned char *der = nullptr;
    const int length = i2d_ECDSA_SIG(signature.get(), &der);
    if (length <= 0) {
        ADD_FAILURE() << "Cannot encode an ECDSA signature";
        return QByteArray();
    }
    const QByteArray result(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return result;
}
