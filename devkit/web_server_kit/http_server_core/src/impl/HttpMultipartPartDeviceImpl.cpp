/*
 * Hands the base device the name of the part's temporary file, or an empty name without one.
 */
#include "HttpMultipartPartDeviceImpl.h"

namespace http_server_core_impl {

HttpMultipartPartDeviceImpl::HttpMultipartPartDeviceImpl(const MultipartPart &part, QObject *parent)
    : HttpMultipartPartDevice(part.file ? part.file->fileName() : QString(), parent)
    , m_part(part)
{ }

} // namespace http_server_core_impl
