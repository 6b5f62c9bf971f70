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

    // Read once, on first use; a picture that cannot be read is empty (the reason is logged).
    static const DefaultUserPictures &instance();
};

} // namespace initial_data_filler_impl
