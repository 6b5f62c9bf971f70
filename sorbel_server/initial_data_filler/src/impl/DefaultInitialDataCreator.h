#pragma once

#include <QByteArray>
#include <QString>

class Engine;

namespace initial_data_filler_impl {

struct DefaultUserPictures;

// The content of a new installation, created through the engine in one call: the
// administrator, the test users bob and alice with their pictures, a private room between the
// administrator and each test user, the public room "Welcome!" pinned for all three, and three
// welcome messages.
//
// The administrator's password is random; it is written to the file InitialAdminPassword::FileName
// in the storage folder (the database file's folder), and the log names the file only.
class DefaultInitialDataCreator
{
public:
    // In the managed (cloud) mode the administrator's times are 0.
    enum class CloudMode { Disabled, Enabled };

    DefaultInitialDataCreator(Engine *engine, CloudMode cloudMode);

    void create();

    // Loaded on first use and kept until the process ends.
    static const DefaultUserPictures &defaultUserPictures();

    // The path of the administrator's password file for this engine's database.
    QString adminPasswordFilePath() const;

private:
    void createAccount(const QString &userName, const QString &password, const QString &nickname,
        bool isAdmin, qint64 utcMillis, const QByteArray &picture);
    // The administrator's password, written to its file.
    QString createAdminPassword();

    Engine *m_engine;
    CloudMode m_cloudMode;
};

} // namespace initial_data_filler_impl
