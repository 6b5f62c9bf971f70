#pragma once

#include <QString>

// The public settings of the organisation's Firebase project that Android clients need to
// register for push; three empty texts mean that the organisation has no project of its own.
class FirebaseOptions
{
public:
    FirebaseOptions() = default;
    FirebaseOptions(const QString &projectId, const QString &applicationId, const QString &apiKey);

    QString toString() const;

    const QString &projectId() const { return m_projectId; }
    const QString &applicationId() const { return m_applicationId; }
    const QString &apiKey() const { return m_apiKey; }

    friend bool operator==(const FirebaseOptions &, const FirebaseOptions &) = default;

private:
    QString m_projectId;
    QString m_applicationId;
    QString m_apiKey;
};
