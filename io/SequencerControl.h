#pragma once

#include "controls/CustomPeripheral.h"
#include "controls/ISequencerGuard.h"
#include "core/IXmlNode.h"
#include "io/ISequencerControl.h"

#include <cstdint>

namespace CVynUSB3 {

class IMessenger;
class ISequencerRefreshable;
class VideoController;

// The register-set sequencer (custom peripheral 8 "Sequencer"): +0 info
// (31..28 version, 24 loop available, 7..0 page count), +4 control (31
// enabled, 26 and 25 the software reset and increment pulses, 24 loop,
// 23..16 first page, 15..8 last page, 7..0 the page the registers show,
// signed), +8 reset and +16 increment (29 detect edge, 28 invert, 23..20
// source, 19..16 external input), +12 and +20 their capabilities (31..29
// sources External, Software, FrameStart; bit 15 - i external input i).
//
// Every operation takes the device lock and raises "Sequencer control not
// available." without the peripheral. The settings it manages are guarded
// here too: the feature controller, the video controller and the I/O ports
// ask CheckCanChange before changing one.
class SequencerControl : public CustomPeripheral,
                         public virtual ISequencerControl,
                         public ISequencerGuard,
                         public IXmlNode {
public:
    // The camera's element for these settings.
    static constexpr const wchar_t* kXmlElementName = L"Sequencer";

    // Reads nothing. The video controller answers whether the camera
    // acquires; the refresher re-reads the camera's sequencer-managed
    // registers after a page change. Neither is owned; both may be null
    // (then nothing acquires and nothing is re-read).
    SequencerControl(IMessenger* device, VideoController* videoController, ISequencerRefreshable* refresher);

    // The presence test and, when present, the words and the lists of
    // available sources and inputs, read from the camera. A register that
    // answers the address error marks the sequencer absent without an error.
    // Without the sequencer every cached word and list is cleared.
    void InquireAvailable() override;
    // InquireAvailable under the device lock (the camera's open step).
    void Refresh();
    bool GetAvailable() override { return CustomPeripheral::GetAvailable(); }

    uint8_t GetVersion();

    bool GetEnabled() override;
    void SetEnabled(bool enabled) override;
    bool GetLoopAvailable() override;
    int GetMaxPage() override;
    bool GetLoop() override;
    void SetLoop(bool loop) override;
    // Read from the camera, whose sequencer moves it while it runs.
    int GetPage() override;
    // Refused during acquisition; -1 to GetMaxPage(). A page that is not
    // the one the camera shows is written, then the refresher re-reads the
    // registers of the new page. The page the camera already shows is not
    // written, but its registers are re-read when the cached copies are of
    // another page (the camera stepped there by itself).
    void SetPage(int page) override;
    int GetFirstPage() override;
    void SetFirstPage(int page) override;
    int GetLastPage() override;
    void SetLastPage(int page) override;

    // A source or external input must be one the event offers, or the one
    // its word holds; a value that is unchanged is not written.
    SequencerSource GetResetSource() override;
    void SetResetSource(SequencerSource source) override;
    uint32_t GetResetExternalInput() override;
    void SetResetExternalInput(uint32_t input) override;
    bool GetDetectResetExternalInputEdge() override;
    void SetDetectResetExternalInputEdge(bool detect) override;
    bool GetInvertResetExternalInput() override;
    void SetInvertResetExternalInput(bool invert) override;

    SequencerSource GetIncrementSource() override;
    void SetIncrementSource(SequencerSource source) override;
    uint32_t GetIncrementExternalInput() override;
    void SetIncrementExternalInput(uint32_t input) override;
    bool GetDetectIncrementExternalInputEdge() override;
    void SetDetectIncrementExternalInputEdge(bool detect) override;
    bool GetInvertIncrementExternalInput() override;
    void SetInvertIncrementExternalInput(bool invert) override;

    Array<SequencerSource> GetAvailableResetSources() override;
    Array<SequencerSource> GetAvailableIncrementSources() override;
    Array<uint8_t> GetAvailableResetExternalInputs() override;
    Array<uint8_t> GetAvailableIncrementExternalInputs() override;

    // Not refused during acquisition. The control word is read back after
    // the pulse; when the camera shows another page than the cached copies
    // are of, the refresher re-reads the registers of that page.
    void SoftwareReset() override;
    void SoftwareIncrement() override;

    // Raises "Cannot change %s during acquisition when sequencer is
    // enabled." while the sequencer is present and enabled and the video
    // controller acquires; otherwise does nothing.
    void CheckCanChange(const wchar_t* settingName) override;
    // An enabled sequencer: the control word read from the camera, and the
    // registers of the page it shows re-read when the cached copies are of
    // another. Nothing without the sequencer or while it is disabled.
    void OnAcquisitionStopped() override;
    // "Cannot change this property while acquisition is active." while the
    // video controller acquires.
    void CheckNotAcquiring();

    // The children of the "Sequencer" element; nothing without the sequencer.
    void SaveXml(List<Xml::XmlNode>& children) override;
    // Everything but the page; FirstPage and LastPage only as a pair, after
    // widening the range, so that any stored pair is taken whatever pair was
    // set before.
    void LoadXml(const Xml::XmlNode* element) override;

private:
    // The reset or the increment event: its word, capability word, cached
    // lists and names.
    struct Event {
        uint32_t offset;
        uint32_t capabilityOffset;
        uint32_t SequencerControl::*word;
        Array<SequencerSource> SequencerControl::*sources;
        Array<uint8_t> SequencerControl::*inputs;
        const wchar_t* sourceName;
        const wchar_t* inputName;
        const wchar_t* invertName;
        const wchar_t* detectName;
    };
    static constexpr uint32_t kDetectEdge = 1u << 29;
    static constexpr uint32_t kInvert = 1u << 28;
    static const Event kReset;
    static const Event kIncrement;

    void ReadAll(bool force);
    void ReadControl(bool force);
    uint32_t& ReadEventWord(const Event& event, bool force);
    // Writes the word when it changed and keeps it as the cache.
    void WriteWord(uint32_t offset, uint32_t& cached, uint32_t word);
    void ClearCache();
    void ReadCapabilities(const Event& event);
    void SetControlBits(uint32_t mask, uint32_t bits);
    // Reads the event's word (as the cache allows), then WriteEventBits.
    void SetEventBits(const Event& event, uint32_t mask, uint32_t bits);
    // The cached event word with the masked bits replaced, written when it
    // changed.
    void WriteEventBits(const Event& event, uint32_t mask, uint32_t bits);
    void SetPageLimit(int value, bool first);
    void Pulse(uint32_t bit);
    // The refresher's pass when the cached word's page is not the one the
    // copies were last read for.
    void FollowCameraPage();
    // The refresher's pass; the copies are then of the cached word's page.
    void RefreshCamera();

    SequencerSource GetSource(const Event& event);
    void SetSource(const Event& event, SequencerSource source);
    uint32_t GetExternalInput(const Event& event);
    void SetExternalInput(const Event& event, uint32_t input);
    bool GetEventFlag(const Event& event, uint32_t bit);
    void SetEventFlag(const Event& event, uint32_t bit, bool on);
    void LoadEventXml(const Xml::XmlNode& element, const Event& event);
    void SaveEventXml(List<Xml::XmlNode>& children, const Event& event);

    VideoController* videoController_;
    ISequencerRefreshable* refresher_;
    uint32_t info_ = 0;
    uint32_t control_ = 0;
    uint32_t reset_ = 0;
    uint32_t increment_ = 0;
    // The page whose registers the camera's cached copies hold: the one
    // shown at the last refresh, not the one the camera shows now.
    int refreshedPage_ = 0;
    Array<SequencerSource> resetSources_;
    Array<uint8_t> resetInputs_;
    Array<SequencerSource> incrementSources_;
    Array<uint8_t> incrementInputs_;
};

} // namespace CVynUSB3
