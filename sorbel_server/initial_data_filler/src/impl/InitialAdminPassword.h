#pragma once

#include <QString>

namespace initial_data_filler_impl {

// The first-start administrator's password: random, known only from a file in the storage
// folder that only the server's own account may read.
class InitialAdminPassword
{
public:
    static constexpr int Length = 20;
    static const QString FileName;

    // Length letters and digits from the system's cryptographic generator.
    static QString generate();

    // Writes the password and a line feed into a new file of mode 0600 (an older file of
    // that name is replaced). False, with no file left behind, after logging why it failed.
    static bool writeFile(const QString &filePath, const QString &password);
};

} // namespace initial_data_filler_impl
