#pragma once

#include "FlatSet.h"
#include "impl/AttachmentFileSource.h"
#include "impl/Populator.h"

#include <QtGlobal>

namespace initial_data_filler_impl {

// The attachments of the test data: the files below the configured folders, in turn, each
// attached to a random message of a random room and made complete at once (final state,
// checksum, and the file's bytes in the attachment file store), as if its upload had finished.
class AttachmentPopulator : public Populator
{
    Q_OBJECT

public:
    explicit AttachmentPopulator(TestDataFillerContext *context);

private slots:
    void createNextAttachments();

private:
    void prepare() override;
    bool isFinished() const override;
    void createNextItem() override;
    void connectStepSlot(GreenTimer *timer) override;

    void createAttachment(qint64 textMessageId);
    // A message of a random room that has messages; -1, after logging, when no room has any.
    qint64 randomTextMessageId();

    AttachmentFileSource m_fileSource;
    // Rooms not yet found without messages.
    FlatSet<qint64> m_roomIds;
};

} // namespace initial_data_filler_impl
