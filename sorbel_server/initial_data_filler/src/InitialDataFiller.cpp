/*
 * Decides at start-up whether the database gets content and which kind. The attachment store is
 * set up first in every case; then an existing account ends the work, an empty configuration path
 * selects the default content, and a given path starts the bulk filler.
 */
#include "InitialDataFiller.h"

#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "impl/DefaultInitialDataCreator.h"
#include "impl/InitialTestDataFiller.h"
#include "impl/TestDataFillerContext.h"

bool InitialDataFiller::fill(
    const QString &testDataFillerConfigPath, CloudMode cloudMode, SorbelServer *server)
{
    return fill(testDataFillerConfigPath, cloudMode, server->engine(), server);
}

bool InitialDataFiller::fill(const QString &testDataFillerConfigPath, CloudMode cloudMode, Engine *engine,
    QObject *storeOwner, const initial_data_filler_impl::TestDataFillerTimings &timings)
{
    // The store, with its listener of engine events, exists before anything is created.
    AttachmentFileStorage::instance(storeOwner);

    // One row at most, however many accounts the store holds.
    if (engine->userEngine()->hasAnyUser())
        return true;

    if (testDataFillerConfigPath.isEmpty()) {
        initial_data_filler_impl::DefaultInitialDataCreator(engine,
            cloudMode == CloudMode::Enabled
                ? initial_data_filler_impl::DefaultInitialDataCreator::CloudMode::Enabled
                : initial_data_filler_impl::DefaultInitialDataCreator::CloudMode::Disabled)
            .create();
        return true;
    }

    // A null context is the failure signal, and it is checked before the filler is made, so a bad
    // configuration starts nothing.
    std::unique_ptr<initial_data_filler_impl::TestDataFillerContext> context
        = initial_data_filler_impl::TestDataFillerContext::create(
            testDataFillerConfigPath, engine, storeOwner, timings);
    if (!context)
        return false;
    auto *filler = new initial_data_filler_impl::InitialTestDataFiller(std::move(context), storeOwner);
    // True here means that filling has begun, not that it is complete. The filler is allocated on
    // the heap because it has to outlive this call.
    filler->start();
    return true;
}
