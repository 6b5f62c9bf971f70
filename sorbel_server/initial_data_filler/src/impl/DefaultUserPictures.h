#pragma once

#include <QByteArray>

namespace initial_data_filler_impl {

// The pictures of the first-start accounts: 400 x 400 PNG files compiled into the program
// under ":/initial_data_filler/".
struct DefaultUserPictures
{
    QByteArray m_adminUserPicture;
    QByteArray m_bobUserPicture;
    QByteArray m_aliceUserPicture;

    // Reads the three resources; a picture that cannot be read is empty (the reason is logged).
    static DefaultUserPictures load();
};

} // namespace initial_data_filler_impl
