/*
 * Chains the populators through their done signals: start() launches the first, and each handler
 * creates the next one and hands it to startPopulator(). The order matters, since later populators
 * work on what earlier ones created, such as attachments on text messages. The shared context has
 * to outlive each populator.
 */
#include "impl/InitialTestDataFiller.h"

#include "impl/AttachmentPopulator.h"
#include "impl/PrivateRoomPopulator.h"
#include "impl/PublicRoomPopulator.h"
#include "impl/TestDataFillerContext.h"
#include "impl/TextMessagePopulator.h"
#include "impl/UserPopulator.h"

#include <QDebug>

namespace initial_data_filler_impl {

InitialTestDataFiller::InitialTestDataFiller(std::unique_ptr<TestDataFillerContext> context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
{ }

// QObject would delete the children only after m_context is gone, so they are deleted here by
// hand. Searching direct children is enough, because startPopulator() makes this object their
// parent.
InitialTestDataFiller::~InitialTestDataFiller()
{
    // A populator still running goes before the context it works with.
    qDeleteAll(findChildren<Populator *>(QString(), Qt::FindDirectChildrenOnly));
}

void InitialTestDataFiller::start()
{
    startPopulator(new UserPopulator(m_context.get()), &InitialTestDataFiller::onUserPopulatorDone);
}

void InitialTestDataFiller::startPopulator(Populator *populator, void (InitialTestDataFiller::*nextLink)())
{
    // A child, so that a fill cut short by a stop ends with the server.
    populator->setParent(this);
    // Connected before the start so that done cannot be missed. The next populator starts while
    // the finished one is still emitting, so both are children for a moment.
    connect(populator, &Populator::done, this, nextLink);
    populator->startAndDeleteLaterWhenDone();
}

void InitialTestDataFiller::onUserPopulatorDone()
{
    startPopulator(
        new PrivateRoomPopulator(m_context.get()), &InitialTestDataFiller::onPrivateRoomPopulatorDone);
}

void InitialTestDataFiller::onPrivateRoomPopulatorDone()
{
    startPopulator(
        new PublicRoomPopulator(m_context.get()), &InitialTestDataFiller::onPublicRoomPopulatorDone);
}

void InitialTestDataFiller::onPublicRoomPopulatorDone()
{
    startPopulator(
        new TextMessagePopulator(m_context.get()), &InitialTestDataFiller::onTextMessagePopulatorDone);
}

void InitialTestDataFiller::onTextMessagePopulatorDone()
{
    startPopulator(
        new AttachmentPopulator(m_context.get()), &InitialTestDataFiller::onAttachmentPopulatorDone);
}

void InitialTestDataFiller::onAttachmentPopulatorDone()
{
    // Ends the chain; this object and its context stay until the parent deletes them.
    qDebug() << "*** DONE ***";
}

} // namespace initial_data_filler_impl
