#pragma once

#include "sim/RegisterSpace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace CVynUSB3::Sim {

// The register pages of a camera's sequencer: one bank per page for each
// register the sequencer manages. The registers themselves show the page
// selected; selecting another page keeps their values in the bank of the
// page left and loads those of the page chosen. Page -1 shows page 0, and
// a value written while it is selected goes to every page.
//
// A managed value is read and set through the model that owns it (a
// feature's control word through the feature model, so that the camera's
// own copy follows), or straight in the space for a plain register.
class RegisterPages {
public:
    using Getter = std::function<uint32_t()>;
    using Setter = std::function<void(uint32_t)>;

    // Every bank starts from the values the registers hold when added.
    RegisterPages(RegisterSpace& space, uint32_t pageCount);
    RegisterPages(const RegisterPages&) = delete;
    RegisterPages& operator=(const RegisterPages&) = delete;

    // A plain register of the space.
    void AddRegister(uint32_t address);
    // A value kept by a model; `address` is the register whose writes
    // change it.
    void AddValue(uint32_t address, Getter get, Setter set);

    uint32_t GetPageCount() const noexcept { return pageCount_; }
    size_t GetManagedCount() const;
    // -1 or 0 to GetPageCount() - 1.
    int GetPage() const;
    bool IsValidPage(int page) const noexcept { return page >= -1 && page < static_cast<int>(pageCount_); }
    // Call under the space's lock (from a register hook or Exclusive).
    // A page that is not valid changes nothing and returns false.
    bool Select(int page);
    // What page `page` holds for a managed register (the register itself
    // for the page shown); raises InvalidOperationException for an address
    // that is not managed.
    uint32_t GetBankValue(int page, uint32_t address) const;

private:
    struct Slot {
        uint32_t address;
        Getter get;
        Setter set;
        std::vector<uint32_t> banks;
        bool writtenToAll = false; // written while page -1 was selected
    };
    struct State {
        mutable std::mutex mutex;
        std::vector<Slot> slots;
        int page = 0;
    };

    RegisterSpace& space_;
    const uint32_t pageCount_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
