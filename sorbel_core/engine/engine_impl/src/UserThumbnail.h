#pragma once

#include <QByteArray>

// Makes the 64 x 64 JPEG thumbnail of a user's picture. The picture's bytes come from a client,
// so the decoder's memory is bounded: a picture whose header announces more pixels than the
// bound allows gives no thumbnail. Works on its arguments alone: any thread may call it (the
// request handlers make thumbnails on the thread pool).
class UserThumbnail
{
public:
    static constexpr int sideInPixels = 64;
    // The decoder's allocation limit; below the framework's default.
    static constexpr int maxDecodedMegabytes = 64;

    // Empty when the bytes are not an image the decoder accepts.
    static QByteArray fromImageData(const QByteArray &imageData);
};
