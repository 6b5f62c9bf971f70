#pragma once

#include "EngineEventType.h"

#include <QList>
#include <QString>
#include <QStringList>

class Engine;
class EngineEvent;

// Records every event an engine announces, in order: its type, its print form and a short
// summary that names the ids the event carries (the print form of several classes is bare).
class EngineEventRecorder
{
public:
    struct Record
    {
        EngineEventType type;
        QString text;
        QString summary;
    };

    void attach(Engine *engine);

    const QList<Record> &records() const { return m_records; }
    QStringList summaries() const;
    void clear() { m_records.clear(); }

    // "AttachmentDeletedEngineEvent(6, message 5)", "TextMessagesCreatedEngineEvent({1,2}, false)".
    static QString summaryOf(const EngineEvent &event);

private:
    QList<Record> m_records;
};
