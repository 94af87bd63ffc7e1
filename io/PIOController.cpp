/*
 * Keeps one PIOPort object per camera port plus the three global switch bits, all read from the
 * PIO register area. Refresh is the entry point: it reads the feature mask, the port count and the
 * area base, then creates or re-points the ports. It refreshes each port, hands each the sequencer
 * guard and the debounce unit, and loads the global info word that gates every switch. Getters and
 * setters take the device lock and consult globalInfo_, so before the first Refresh every switch
 * is refused and the port list is empty. XML save and load walk the switch table and then the
 * ports.
 */
#include "io/PIOController.h"

#include "controls/BasicControlInquiry.h"
#include "controls/UnitInfoControl.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"
#include "io/PIORegisters.h"

#include <algorithm>
#include <optional>

namespace CVynUSB3 {

namespace R = PIORegisters;

namespace {

using Xml::XmlNode;

// Ties a global switch bit to its XML element name and its refusal text.
struct Switch {
    uint32_t bit;
    const wchar_t* name;
    const wchar_t* refusal;
};

// The getters and setters below pick entries by position, so the order must stay high threshold,
// high voltage out, shutdown.
constexpr Switch kSwitches[] = {
    {R::kHighThreshold, L"PIOHighThreshold", L"PIOHighThreshold unavailable."},
    {R::kHighVoltageOut, L"PIOHighVoltageOut", L"PIOHighVoltageOut unavailable."},
    {R::kShutdown, L"PIOShutdown", L"PIOShutdown unavailable."},
};

} // namespace

PIOController::PIOController(IMessenger* device) : device_(device)
{
}

PIOController::~PIOController()
{
    ReleasePorts(0);
}

void PIOController::ReleasePorts(size_t from)
{
    for (size_t i = from; i < ports_.size(); ++i)
        ports_[i]->Release();
    // std::min stops resize from growing the list. With 2 ports and from = 4, the loop runs zero
    // times and the size stays 2. Refresh then grows the list itself, leaving the new slots null.
    ports_.resize(std::min(from, ports_.size()));
}

uint8_t PIOController::GetPIOPortCount()
{
    auto lock = device_->Lock(true);
    return static_cast<uint8_t>(ports_.size());
}

std::shared_ptr<IPIOPort> PIOController::GetPIOPort(uint8_t index)
{
    return GetPort(index);
}

std::shared_ptr<PIOPort> PIOController::GetPort(uint8_t index)
{
    auto lock = device_->Lock(true);
    // Checked under the lock, so the index is judged against the list as it stands and never
    // against one Refresh is rewriting.
    if (index >= ports_.size())
        throw ArgumentOutOfRangeException(L"Port index");
    return ports_[index];
}

bool PIOController::GetSwitch(uint32_t bit, const wchar_t* refusal)
{
    auto lock = device_->Lock(true);
    // globalInfo_ is set only by Refresh, so this refusal also covers a controller that was never
    // refreshed.
    if ((globalInfo_ & bit) == 0)
        throw InvalidOperationException(refusal);
    // Not forced: with the register cache on, the cached control word answers without a bus read.
    RefreshControlWord(false);
    return (globalControl_ & bit) != 0;
}

void PIOController::SetSwitch(uint32_t bit, const wchar_t* refusal, bool on)
{
    auto lock = device_->Lock(true);
    if ((globalInfo_ & bit) == 0)
        throw InvalidOperationException(refusal);
    RefreshControlWord(false);
    const uint32_t word = on ? (globalControl_ | bit) : (globalControl_ & ~bit);
    // An unchanged word skips the bus write. The cache is updated only after WriteQuadlet returns,
    // so a throwing write leaves the old value cached.
    if (word == globalControl_)
        return;
    device_->WriteQuadlet(base_ + R::Shared::kGlobalControl, word);
    globalControl_ = word;
}

void PIOController::RefreshControlWord(bool force)
{
    if (GlobalOptions::GetRegisterCacheEnabled() && !force)
        return;
    globalControl_ = device_->ReadQuadlet(base_ + R::Shared::kGlobalControl);
}

bool PIOController::GetPIOHighThresholdAvailable()
{
    auto lock = device_->Lock(true);
    return (globalInfo_ & R::kHighThreshold) != 0;
}

bool PIOController::GetPIOHighThreshold()
{
    return GetSwitch(kSwitches[0].bit, kSwitches[0].refusal);
}

void PIOController::SetPIOHighThreshold(bool on)
{
    SetSwitch(kSwitches[0].bit, kSwitches[0].refusal, on);
}

bool PIOController::GetPIOHighVoltageOutAvailable()
{
    auto lock = device_->Lock(true);
    return (globalInfo_ & R::kHighVoltageOut) != 0;
}

bool PIOController::GetPIOHighVoltageOut()
{
    return GetSwitch(kSwitches[1].bit, kSwitches[1].refusal);
}

void PIOController::SetPIOHighVoltageOut(bool on)
{
    SetSwitch(kSwitches[1].bit, kSwitches[1].refusal, on);
}

bool PIOController::GetPIOShutdownAvailable()
{
    auto lock = device_->Lock(true);
    return (globalInfo_ & R::kShutdown) != 0;
}

bool PIOController::GetPIOShutdown()
{
    return GetSwitch(kSwitches[2].bit, kSwitches[2].refusal);
}

void PIOController::SetPIOShutdown(bool on)
{
    SetSwitch(kSwitches[2].bit, kSwitches[2].refusal, on);
}

void PIOController::RefreshSequencerManaged()
{
    auto lock = device_->Lock(true);
    for (const auto& port : ports_)
        port->RefreshSequencerManaged();
}

void PIOController::SetSequencer(ISequencerGuard* sequencer)
{
    auto lock = device_->Lock(false);
    // Stored as well, so ports created by a later Refresh receive the same guard.
    sequencer_ = sequencer;
    for (const auto& port : ports_)
        port->SetSequencer(sequencer);
}

void PIOController::Refresh()
{
    // The list and the addresses change together, never under a running
    // port operation (the device lock is re-entrant).
    auto lock = device_->Lock(true);
    // Cleared first so that a camera without the global info block, or without ports, refuses
    // every switch.
    globalInfo_ = 0;
    const uint64_t mask = BasicControlInquiry::ReadFeaturePresenceMask(device_);
    // Without the ports bit in the presence mask, the count register is not read at all and the
    // count is 0.
    const uint32_t count =
        (mask & R::kHasPorts) != 0 ? R::PortCountOf(device_->ReadQuadlet(R::kPortCount)) : 0u;
    if (count == 0) {
        // No port of another camera, or of this one before a change, may
        // stay reachable.
        ReleasePorts(0);
        return;
    }
    base_ = R::AreaAddress(device_->ReadQuadlet(R::kArea));
    // Keeps the first count port objects, so shared pointers held by callers stay valid across
    // refreshes; only ports past the new count are released.
    ReleasePorts(count);
    ports_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Null only for slots added by the resize just above.
        if (ports_[i] == nullptr)
            ports_[i] = std::make_shared<PIOPort>(device_, static_cast<uint8_t>(i), base_);
        // A kept port may carry an older base, so each port gets the address read now before its
        // Refresh reads its registers.
        ports_[i]->SetBase(base_);
        ports_[i]->Refresh();
        ports_[i]->SetSequencer(sequencer_);
    }
    if ((mask & R::kHasGlobalInfo) != 0) {
        globalInfo_ = device_->ReadQuadlet(base_ + R::Shared::kGlobalInfo);
        // The control word is force-read here only when the version field above kInfoVersionShift
        // is zero.
        if ((globalInfo_ >> R::kInfoVersionShift) == 0)
            RefreshControlWord(true);
    }
    // Stays default-constructed when the camera has no unit map. Every port still receives it,
    // replacing any unit from an earlier camera.
    UnitInfo unit;
    UnitInfo::Control map(device_);
    map.InquireAvailable();
    if (map.GetAvailable())
        unit = map.GetUnitInfo(R::kDebounceUnitId);
    for (const auto& port : ports_)
        port->SetDebounceTimeUnitInfo(unit);
}

void PIOController::SaveXml(XmlNode& node)
{
    // Only switches the camera offers are saved. Each value comes from GetSwitch, so with the
    // cache off this reads the camera.
    for (const Switch& one : kSwitches)
        if ((globalInfo_ & one.bit) != 0)
            XmlNode::AddTextChild(node.children, one.name, Xml::ToText(GetSwitch(one.bit, one.refusal)));
    // The list is copied under the lock and saved outside it; each port call then takes the lock
    // on its own.
    std::vector<std::shared_ptr<PIOPort>> ports;
    {
        auto lock = device_->Lock(true);
        ports = ports_;
    }
    for (const auto& port : ports) {
        XmlNode& element = XmlNode::AddChild(node.children, L"PIOPort");
        XmlNode::AddAttribute(element, L"Index").value = Xml::ToText(unsigned{port->GetIndex()});
        port->SaveXml(element);
    }
}

void PIOController::LoadXml(const XmlNode* node)
{
    if (node == nullptr)
        return;
    // A switch is set only when the XML names it and the camera offers it; an unoffered switch in
    // the file is skipped, not refused.
    for (const Switch& one : kSwitches)
        if (const XmlNode* key = XmlNode::FindChild(node->children, one.name);
            key != nullptr && (globalInfo_ & one.bit) != 0)
            SetSwitch(one.bit, one.refusal, Xml::Parse<bool>(*key));
    List<const XmlNode*> elements;
    XmlNode::FindChildren(node->children, elements, L"PIOPort");
    for (const XmlNode* element : elements) {
        const std::optional<unsigned int> index = Xml::ParseAttribute<unsigned int>(*element, L"Index");
        // A PIOPort element without a parseable Index aborts the load with an XML error, and
        // switches already set stay set.
        if (!index)
            throw Xml::XmlException(L"Error parsing XML document.");
        const unsigned int i = *index;
        std::shared_ptr<PIOPort> port;
        {
            auto lock = device_->Lock(true);
            // An index past the current port count raises rather than creating a port; ports
            // loaded earlier keep their new settings.
            if (i >= ports_.size())
                throw InvalidOperationException(L"Array bound exceeded.");
            port = ports_[i];
        }
        // Loaded after the lock scope ends, following the same pattern as SaveXml.
        port->LoadXml(*element);
    }
}

} // namespace CVynUSB3
