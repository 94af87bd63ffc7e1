/*
 * Groups one camera's trigger features behind one interface: four hardware triggers, a software
 * trigger, the frame counter for the acquisition burst length, and the strobe, PLL and encoder.
 * Refresh reads the feature presence mask once. RefreshTriggers then sets each trigger's
 * availability, register block and delay unit, and the other parts refresh after it. SaveXml and
 * LoadXml walk the parts in one fixed order and touch only those available at that moment, so
 * nothing is written or applied before a Refresh. Public methods take the device lock and nest
 * freely, since the getters call each other under it.
 */
#include "io/TriggerManager.h"

#include "controls/BasicControlInquiry.h"
#include "controls/UnitInfoControl.h"
#include "core/Exception.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"
#include "io/TriggerRegisters.h"

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

// The trigger elements of the settings file, by trigger index.
constexpr std::array<const wchar_t*, 4> kTriggerElementNames = {
    L"AcquisitionStartTrigger", L"FrameStartTrigger", L"LineStartTrigger", L"ExposureEndTrigger"};

} // namespace

// The constructor only hands the device to each part. The trigger order here matches
// kTriggerElementNames, so index k names the same trigger in the presence word, the array and the
// settings file.
TriggerManager::TriggerManager(IMessenger* device)
    : device_(device), frameCounter_(device),
      triggers_{TriggerControl(device, L"AcquisitionStart"), TriggerControl(device, L"FrameStart"),
                TriggerControl(device, L"LineStart"), TriggerControl(device, L"ExposureEnd")},
      strobe_(device), pll_(device), encoder_(device)
{
}

void TriggerManager::SoftwareTrigger()
{
    // Holding the lock across the check and the write keeps a concurrent Refresh from clearing the
    // flag in between.
    auto lock = device_->Lock(true);
    if (!softwareTriggerAvailable_)
        throw InvalidOperationException(L"Software trigger unavailable.");
    device_->WriteQuadlet(TriggerRegisters::kSoftwareTrigger, TriggerRegisters::kSoftwareTriggerFire);
}

bool TriggerManager::GetAcquisitionBurstAvailable()
{
    auto lock = device_->Lock(true);
    return frameCounter_.IsPresent();
}

uint32_t TriggerManager::GetMinAcquisitionBurstLength()
{
    auto lock = device_->Lock(true);
    // With no frame counter the minimum, maximum and current burst length all read as 1, a fixed
    // one-frame range, while the setter below throws instead.
    return GetAcquisitionBurstAvailable() ? frameCounter_.GetMin() : 1;
}

uint32_t TriggerManager::GetMaxAcquisitionBurstLength()
{
    auto lock = device_->Lock(true);
    return GetAcquisitionBurstAvailable() ? frameCounter_.GetMax() : 1;
}

uint32_t TriggerManager::GetAcquisitionBurstLength()
{
    auto lock = device_->Lock(true);
    return GetAcquisitionBurstAvailable() ? frameCounter_.GetValue() : 1;
}

void TriggerManager::SetAcquisitionBurstLength(uint32_t length)
{
    auto lock = device_->Lock(true);
    if (!GetAcquisitionBurstAvailable())
        throw InvalidOperationException(L"AcquisitionBurstLength unavailable.");
    frameCounter_.SetValue(length);
}

void TriggerManager::Refresh()
{
    // The flags and addresses change together, never under a running
    // operation (the lock is re-entrant; every part takes it again).
    auto lock = device_->Lock(true);
    // One reading of the mask serves both the triggers and the frame counter, so the two judge
    // presence by the same value.
    const uint64_t mask = BasicControlInquiry::ReadFeaturePresenceMask(device_);
    RefreshTriggers(mask);
    strobe_.Refresh();
    frameCounter_.Refresh(mask);
    pll_.Refresh();
    encoder_.Refresh();
}

void TriggerManager::RefreshTriggers(uint64_t presenceMask)
{
    // Without the trigger bit, flags and addresses are wiped rather than left as they were. No
    // trigger control keeps a block address from the previous camera.
    if ((presenceMask & TriggerRegisters::kHasTriggers) == 0) {
        // Another camera, or the same one after a change: nothing of the
        // last one's triggers may stay reachable.
        softwareTriggerAvailable_ = false;
        for (TriggerControl& trigger : triggers_) {
            trigger.SetAvailable(false);
            trigger.SetRegisterAddress(0);
        }
        return;
    }
    softwareTriggerAvailable_ = true;
    // Bit 31 - k of this word marks trigger k; for example 0xC0000000 makes triggers 0 and 1
    // available and 2 and 3 not.
    const uint32_t presence = device_->ReadQuadlet(TriggerRegisters::kTriggerPresence);
    for (uint32_t k = 0; k < triggers_.size(); ++k) {
        triggers_[k].SetAvailable(TriggerRegisters::IsTriggerPresent(presence, k));
        // Every address is zeroed first, so a trigger absent now keeps no stale block address even
        // though the loop below skips it.
        triggers_[k].SetRegisterAddress(0);
    }
    // Each trigger's block lies kBlockStride bytes after the previous one, so trigger 2 sits at
    // area + 64.
    const uint32_t area = TriggerRegisters::TriggerAreaAddress(device_->ReadQuadlet(TriggerRegisters::kTriggerArea));
    for (uint32_t k = 0; k < triggers_.size(); ++k) {
        if (!TriggerRegisters::IsTriggerPresent(presence, k))
            continue;
        triggers_[k].SetRegisterAddress(area + TriggerRegisters::kBlockStride * k);
        // A trigger refreshes only after its address is set, because its registers are read
        // relative to it.
        triggers_[k].Refresh();
    }
    // When the unit map is unavailable, unit stays default-constructed and that is what every
    // trigger, present or not, receives.
    UnitInfo unit;
    UnitInfo::Control map(device_);
    map.InquireAvailable();
    if (map.GetAvailable())
        unit = map.GetUnitInfo(TriggerRegisters::kTriggerDelayUnitId);
    for (TriggerControl& trigger : triggers_)
        trigger.SetDelayUnitInfo(unit);
}

void TriggerManager::SaveXml(XmlNode& node)
{
    for (uint32_t k = 0; k < triggers_.size(); ++k)
        if (triggers_[k].GetAvailable())
            triggers_[k].SaveXml(XmlNode::AddChild(node.children, kTriggerElementNames[k]));
    if (encoder_.GetAvailable())
        encoder_.SaveXml(XmlNode::AddChild(node.children, L"Encoder"));
    if (pll_.GetAvailable())
        pll_.SaveXml(XmlNode::AddChild(node.children, L"PLL"));
    if (strobe_.GetAvailable())
        strobe_.SaveXml(XmlNode::AddChild(node.children, L"Strobe"));
    if (GetAcquisitionBurstAvailable())
        XmlNode::AddTextChild(node.children, L"AcquisitionBurstLength", Xml::ToText(GetAcquisitionBurstLength()));
}

void TriggerManager::LoadXml(const XmlNode* node)
{
    // A missing element is not an error; nothing is touched.
    if (node == nullptr)
        return;
    const List<XmlNode>& parts = node->children;
    for (uint32_t k = 0; k < triggers_.size(); ++k)
        if (const XmlNode* element = XmlNode::FindChild(parts, kTriggerElementNames[k]);
            element != nullptr && triggers_[k].GetAvailable())
            triggers_[k].LoadXml(*element);
    if (const XmlNode* element = XmlNode::FindChild(parts, L"Encoder"); element != nullptr && encoder_.GetAvailable())
        encoder_.LoadXml(*element);
    if (const XmlNode* element = XmlNode::FindChild(parts, L"PLL"); element != nullptr && pll_.GetAvailable())
        pll_.LoadXml(*element);
    if (const XmlNode* element = XmlNode::FindChild(parts, L"Strobe"); element != nullptr && strobe_.GetAvailable())
        strobe_.LoadXml(*element);
    // The burst length is applied last. If SetAcquisitionBurstLength throws, the triggers,
    // encoder, PLL and strobe loaded above keep their new values.
    if (const XmlNode* burst = XmlNode::FindChild(parts, L"AcquisitionBurstLength");
        burst != nullptr && GetAcquisitionBurstAvailable())
        SetAcquisitionBurstLength(Xml::Parse<unsigned int>(*burst));
}

} // namespace CVynUSB3
