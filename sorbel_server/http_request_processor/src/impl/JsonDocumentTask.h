#pragma once

#include <QByteArray>
#include <QObject>
#include <QRunnable>

#include <functional>

namespace http_request_processor_impl {

// Builds one JSON document on a thread of the global pool with a builder that works on its own
// copies only. The pool deletes the task after run; the document goes with done to whoever is
// connected (queued to the main thread).
class JsonDocumentTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    explicit JsonDocumentTask(std::function<QByteArray()> build);

    void run() override;

signals:
    void done(const QByteArray &document);

private:
    std::function<QByteArray()> m_build;
};

} // namespace http_request_processor_impl
