#pragma once

#include <QObject>

#include <memory>

namespace initial_data_filler_impl {

class Populator;
class TestDataFillerContext;

// Runs the five populators of the test data one after the other: accounts, private rooms,
// public rooms, text messages, attachments. Each starts when the previous one is done, so it
// sees everything created before it. Owns the context; the running populator is its child.
class InitialTestDataFiller : public QObject
{
public:
    InitialTestDataFiller(std::unique_ptr<TestDataFillerContext> context, QObject *parent);
    ~InitialTestDataFiller() override;

    // Starts the first populator; the account populator creates the built-in administrator
    // before this returns.
    void start();

    TestDataFillerContext *context() const { return m_context.get(); }

private:
    void onUserPopulatorDone();
    void onPrivateRoomPopulatorDone();
    void onPublicRoomPopulatorDone();
    void onTextMessagePopulatorDone();
    void onAttachmentPopulatorDone();

    // Connects the populator's done to the next link and starts it.
    void startPopulator(Populator *populator, void (InitialTestDataFiller::*nextLink)());

    std::unique_ptr<TestDataFillerContext> m_context;
};

} // namespace initial_data_filler_impl
