/*
 * Checks how NotifiableSignal dispatches to its slots: each RecordingSlot appends its name to a
 * shared log when notified, so the log shows which slots ran and in what order. FailingSlot shows
 * that a slot's exception leaves Notify in the caller's thread.
 */
#include "acquisition/NotifiableSignal.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CVynUSB3;

namespace {

class Source : public IVideoSource {};

class RecordingSlot : public IVideoSource::Slot {
public:
    RecordingSlot(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void Notify(IVideoSource* source, BufferPtr frame) override
    {
        EXPECT_NE(source, nullptr);
        EXPECT_FALSE(frame);
        log_.push_back(name_);
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

class FailingSlot : public IVideoSource::Slot {
public:
    void Notify(IVideoSource*, BufferPtr) override { throw Exception(L"slot failed"); }
};

} // namespace

TEST(NotifiableSignal, NotifiesEachConnectedSlotOnceInTheOrderTheyWereConnected)
{
    Source source;
    std::vector<std::string> log;
    RecordingSlot first(log, "first");
    RecordingSlot second(log, "second");
    NotifiableSignal signal;
    signal.Connect(&second);
    signal.Connect(&first);
    // Connecting second a second time adds no entry: the log below holds it once, still ahead of
    // first.
    signal.Connect(&second);
    signal.Notify(&source, BufferPtr());
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));

    // After the disconnect only first is notified, so a single "first" is appended.
    signal.Disconnect(&second);
    signal.Notify(&source, BufferPtr());
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "first"}));
}

TEST(NotifiableSignal, ASlotsErrorReachesTheNotifyingThread)
{
    Source source;
    FailingSlot failing;
    NotifiableSignal signal;
    signal.Connect(&failing);
    EXPECT_THROW(signal.Notify(&source, BufferPtr()), Exception);
}
