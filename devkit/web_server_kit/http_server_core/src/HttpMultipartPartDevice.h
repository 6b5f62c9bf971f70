#pragma once

#include "HttpHeaders.h"

#include <QFile>

// One uploaded part of a multipart/form-data body: a file device over the part's content
// (open it read-only and read from the start) with the part's header fields. The content
// stays on disk while any device or the request still refers to it.
class HttpMultipartPartDevice : public QFile
{
    Q_OBJECT

public:
    HttpMultipartPartDevice(const QString &fileName, QObject *parent);

    virtual HttpHeaders headers() const = 0;
    // The name=value parameters of the part's "Content-Disposition" field (for example name
    // and filename), values trimmed and without double quotes.
    virtual HttpHeaders contentDispositionParameters() const = 0;
};
