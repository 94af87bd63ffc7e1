/*
 * Tests that the PIO controller holds the transaction lock around each port-select write and the
 * register access that follows it, and that two threads using ports at once never mix one thread's
 * select with the other's access. TransactionWitness stands between a controller and the rig's
 * device, hands out its own mutex for transaction locks, and at every register access asks a
 * second thread whether that mutex is free. The first test runs the port operations through the
 * witness and checks the recorded accesses. The second uses the rig's own controller from two
 * threads and counts readings that come from the wrong port.
 */
#include "PIOCamera.h"

#include "core/Mutex.h"
#include "io/PIORegisters.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace VynIoTest {
namespace {

// Passes everything to the camera's device, and records for each register
// access whether the caller held the transaction lock at that moment: a
// probe on another thread tries to take it and fails only then.
class TransactionWitness final : public IMessenger {
public:
    // The device is held by reference, so it must outlive the witness; here it is the rig's
    // device, which does.
    explicit TransactionWitness(IMessenger& inner) : inner_(inner) {}

    // One entry per register access, in call order; transactionLockHeld is the probe's finding,
    // not something the controller reports.
    struct Access {
        uint32_t address;
        bool write;
        bool transactionLockHeld;
    };

    // Ordinary locks go to the device; only transaction locks are redirected, so the probe in
    // Record sees exactly the lock the controller takes for a transaction.
    CVynUSB3::Lock Lock(bool throwIfClosed) override { return inner_.Lock(throwIfClosed); }
    // throwIfClosed is ignored and transactions_ is always locked, so every transaction lock the
    // controller asks for is one Record can observe.
    CVynUSB3::Lock LockTransactions(bool) override { return CVynUSB3::Lock(transactions_); }
    bool IsOpen() override { return inner_.IsOpen(); }
    uint64_t GetBootStatus() override { return inner_.GetBootStatus(); }
    String GetVersion() override { return inner_.GetVersion(); }
    uint16_t GetRevision() override { return inner_.GetRevision(); }
    uint32_t GetMaxReadBlockBytes() override { return inner_.GetMaxReadBlockBytes(); }
    uint32_t GetMaxWriteBlockBytes() override { return inner_.GetMaxWriteBlockBytes(); }
    // Each access is recorded before it is forwarded, so the finding describes the lock state at
    // the moment the access is made.
    void WriteQuadlet(uint32_t address, uint32_t value) override
    {
        Record(address, true);
        inner_.WriteQuadlet(address, value);
    }
    void WriteBlock(uint32_t address, const uint8_t* source, size_t bytes) override
    {
        Record(address, true);
        inner_.WriteBlock(address, source, bytes);
    }
    uint32_t ReadQuadlet(uint32_t address) override
    {
        Record(address, false);
        return inner_.ReadQuadlet(address);
    }
    void ReadBlock(uint8_t* destination, uint32_t address, size_t bytes) override
    {
        Record(address, false);
        inner_.ReadBlock(destination, address, bytes);
    }

    // Not synchronised, so only one thread may make accesses through the witness; the first test
    // clears it after Refresh and reads it at the end.
    std::vector<Access> accesses;

private:
    void Record(uint32_t address, bool write)
    {
        // The probe runs on its own thread, and get() blocks the caller until it finishes, so the
        // caller's lock state cannot change while it is measured.
        const bool free = std::async(std::launch::async, [this] {
                              // A zero wait makes this a single attempt: it fails only while
                              // another owner, here the caller, holds the mutex.
                              const bool taken = transactions_.Wait(0);
                              // Releasing at once leaves the mutex as the probe found it, so
                              // recording has no effect on the controller's locking.
                              if (taken)
                                  transactions_.Release();
                              return taken;
                          }).get();
        accesses.push_back({address, write, !free});
    }

    IMessenger& inner_;
    // The only mutex this controller locks for transactions, since LockTransactions never reaches
    // the device.
    Mutex transactions_;
};

TEST(PIOLocking, EverySelectAndTheAccessAfterItHoldTheTransactionLock)
{
    SimPIO pio;
    // Port 1 gets the direction bit and is used as the output; port 0 keeps the default and is
    // used as the input.
    pio.ports[1].configuration = PIORegisters::kDirection;
    PIOCamera rig(pio);
    TransactionWitness witness(rig.device);
    // A controller of its own on the witness, rather than rig.controller, so that every one of its
    // accesses passes through Record.
    PIOController controller(&witness);
    controller.Refresh();
    auto input = controller.GetPIOPort(0);
    auto output = controller.GetPIOPort(1);
    // Drops the accesses made by Refresh, so only the eight port calls below are judged.
    witness.accesses.clear();
    input->GetValue();
    input->GetRisingEvent();
    input->GetFallingEvent();
    input->SetDebounceTime(5);
    input->SetTermination(true);
    output->SetValue(true);
    output->SetSlowMode(true);
    output->SetSource(OutputSource::Exposure);
    size_t selects = 0;
    const uint32_t area = rig.Area();
    for (const auto& access : witness.accesses) {
        // The shared window is area+0x400 up to area+0x41F and holds the select at +0x404 and the
        // level at +0x41C; writes below area+0x400 are counted as configuration writes.
        const bool shared = access.address >= area + 0x400 && access.address < area + 0x420;
        const bool configuration = access.write && access.address < area + 0x400;
        selects += access.address == area + 0x404 ? 1 : 0;
        if (shared || configuration) {
            EXPECT_TRUE(access.transactionLockHeld) << std::hex << access.address;
        }
    }
    // Exactly four of the eight calls select a port; any other count means an operation changed
    // how it selects.
    EXPECT_EQ(selects, 4u);
}

TEST(PIOLocking, TwoThreadsNeverSeeOneSelectAppliedToTheOtherAccess)
{
    SimPIO pio;
    pio.ports[0].configuration = PIORegisters::kDirection;
    // Ports 0 and 3 are outputs; ports 1 and 2 stay inputs.
    pio.ports[3].configuration = PIORegisters::kDirection;
    PIOCamera rig(pio);
    // Port 2 is driven high and port 1 is left low, so any swapped select shows as a wrong level.
    rig.Model().DriveInput(2, true);
    auto first = rig.Port(0);
    auto high = rig.Port(2);
    auto low = rig.Port(1);
    auto second = rig.Port(3);
    constexpr int kRounds = 200;
    std::thread writer([&] {
        // kRounds is even, so the last round (i = 199) writes port 0 low while port 3 is written
        // high every round.
        for (int i = 0; i < kRounds; ++i) {
            first->SetValue(i % 2 == 0);
            second->SetValue(true);
        }
    });
    int wrong = 0;
    for (int i = 0; i < kRounds; ++i) {
        // A reading counts as wrong when port 2 reads low or port 1 reads high, which is what
        // reading through the other thread's select would give.
        wrong += high->GetValue() ? 0 : 1;
        wrong += low->GetValue() ? 1 : 0;
    }
    writer.join();
    EXPECT_EQ(wrong, 0);
    // Port 0 ended low, port 3 high, and no input port's output bit moved.
    EXPECT_EQ(rig.Model().GetOutputLevels(), 0x10000000u);
}

} // namespace
} // namespace VynIoTest
