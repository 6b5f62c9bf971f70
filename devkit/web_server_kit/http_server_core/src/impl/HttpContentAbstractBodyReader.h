#pragma once

#include "HttpContentAbstractReader.h"

namespace http_server_core_impl {

// What ends the bytes a body may take: the length its request declares, or a limit of the
// server (a size limit, or what the budget can give it).
enum class BodyEnd { Declared, Limit };

// Base of the readers that fill a request's body.
class HttpContentAbstractBodyReader : public HttpContentAbstractReader
{
public:
    HttpContentReaderType readerType() const override { return HttpContentReaderType::Body; }
};

} // namespace http_server_core_impl
