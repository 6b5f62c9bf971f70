#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Debian's openssl command-line tool as the independent peer of the signing tests: it makes
// the keys and certificates and verifies the signatures. A missing tool fails the calling test.
class OpenSslCommandLine
{
public:
    // Runs openssl with the arguments and the input on its standard input; true when it ends
    // with exit code 0. *output receives its standard output, *errorText its standard error.
    static bool run(const QStringList &arguments, const QByteArray &input, QByteArray *output,
        QString *errorText = nullptr);

    // A new PEM private key (PKCS #8): "rsa2048", "P-256", "P-384" or "P-521". Made once per
    // kind and process.
    static QString privateKey(const QString &kind);
    // The same key in its traditional ("BEGIN EC PRIVATE KEY" / "BEGIN RSA PRIVATE KEY") form.
    static QString traditionalPrivateKey(const QString &kind);
    // The public key of a private key, in PEM.
    static QString publicKeyOf(const QString &privateKeyPem);

    // openssl dgst -<digest> -verify: true when the DER (ECDSA) or raw (RSA) signature of the
    // data verifies against the public key. *report receives openssl's output.
    static bool verify(const QString &digest, const QString &publicKeyPem, const QByteArray &data,
        const QByteArray &signature, QString *report);

    // The DER form (SEQUENCE of two INTEGERs) of a JWS ECDSA signature, r and s of equal length.
    static QByteArray ecdsaSignatureToDer(const QByteArray &jwsSignature);
};
