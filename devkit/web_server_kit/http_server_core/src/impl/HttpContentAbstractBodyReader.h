#pragma once

#include "HttpContentAbstractReader.h"

namespace http_server_core_impl {

// Base of the readers that fill a request's body.
class HttpContentAbstractBodyReader : public HttpContentAbstractReader
{
public:
    HttpContentReaderType readerType() const override { return HttpContentReaderType::Body; }
};

} // namespace http_server_core_impl
