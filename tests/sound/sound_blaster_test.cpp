// Finding the card and the byte-level DSP access, on the port bus.
#include <gtest/gtest.h>

#include <vector>

#include "harness/harness.h"
#include "platform/port_bus.h"
#include "platform/virtual_card.h"
#include "sound/sound_blaster.h"

namespace {

// A DSP that answers its reset with the given bytes, one per status read
// that finds one waiting.
class ScriptedDsp : public PortDevice {
public:
    explicit ScriptedDsp(std::vector<uint8_t> answers) : answers_(std::move(answers)) {}
    // A waiting byte shows as bit 7 set in the read status (FFh); once the script is used up the
    // status stays 7Fh. Only a data read moves on to the next answer, so polling the status loses
    // nothing.
    uint8_t In(uint16_t offset) override {
        if (offset == kDspReadStatus) return next_ < answers_.size() ? 0xFF : 0x7F;
        if (offset == kDspReadData && next_ < answers_.size()) return answers_[next_++];
        return 0xFF;
    }
    // The 0 that ends a reset pulse rewinds the script, so every reset gets the same answers from
    // the first byte on.
    void Out(uint16_t offset, uint8_t value) override {
        if (offset == kDspReset && value == 0) next_ = 0;
    }

private:
    std::vector<uint8_t> answers_;
    size_t next_ = 0;
};

std::vector<uint8_t> OtherBytesThenAa(size_t others) {
    std::vector<uint8_t> bytes(others, 0x55);
    bytes.push_back(0xAA);
    return bytes;
}

TEST(ProbeSoundBlaster, FindsTheFirstPortWhoseDspResets) {
    struct Case {
        const char* what;
        std::vector<uint8_t> at220, at240;  // empty: nothing there
        bool card220, card240;
        uint16_t found;
    };
    // The two long answers bracket the limit: after 15 other bytes AAh is the 16th byte read and
    // still counts, after 16 it is the 17th and the port is passed over. In the last case 220h
    // answers without AAh, so the search must go on to 240h.
    const Case cases[] = {
        {"no card", {}, {}, false, false, 0},
        {"a card at 240h only", {}, {}, false, true, 0x240},
        {"cards at both ports", {}, {}, true, true, 0x220},
        {"other bytes before AAh", OtherBytesThenAa(15), {}, false, false, 0x220},
        {"AAh too late", OtherBytesThenAa(16), {}, false, false, 0},
        {"a DSP that never says AAh", std::vector<uint8_t>(40, 0x00), OtherBytesThenAa(3), false, false, 0x240},
    };
    for (const Case& c : cases) {
        Harness h;
        VirtualCard card220, card240;
        ScriptedDsp dsp220(c.at220), dsp240(c.at240);
        if (c.card220) MapPorts(0x220, VirtualCard::kPortCount, &card220);
        if (c.card240) MapPorts(0x240, VirtualCard::kPortCount, &card240);
        // An empty script leaves the port unmapped, which reads differently from a DSP that has
        // nothing to say.
        if (!c.at220.empty()) MapPorts(0x220, VirtualCard::kPortCount, &dsp220);
        if (!c.at240.empty()) MapPorts(0x240, VirtualCard::kPortCount, &dsp240);
        // Neither of the probed ports, so a probe that left its own candidate in SbPort would
        // show.
        SbPort = 0x1234;
        EXPECT_EQ(ProbeSoundBlaster(), c.found) << c.what;
        EXPECT_EQ(SbPort, 0x1234) << c.what << ": put back";
    }
}

TEST(DspAccess, UnmappedPortsReadFfAndWaitsGiveUp) {
    Harness h;
    EXPECT_EQ(PortIn(0x22A), 0xFF);
    SbPort = 0x220;
    // FFh has bit 7 set: to the read status an empty slot looks like a waiting byte.
    DspRead read = ReadDspWithTimeout();
    EXPECT_FALSE(read.timedOut);
    EXPECT_EQ(read.value, 0xFF);
    EXPECT_FALSE(ResetDsp());
    WriteDsp(kDspSpeakerOn);
    EXPECT_TRUE(DspTimedOut) << "a port without a DSP does not hang WriteDsp";
    // Cleared by hand, so that the next check sees the timeout of ReadAdcSample and not the one
    // left by WriteDsp.
    DspTimedOut = false;
    EXPECT_EQ(ReadAdcSample(), 0x80);
    EXPECT_TRUE(DspTimedOut);
}

TEST(DspAccess, TheCardTakesItsCommands) {
    Harness h;
    h.host.cardPort = 0x240;
    h.host.cardInput = {7, 250};
    SbPort = 0x240;
    ASSERT_TRUE(ResetDsp());
    EXPECT_EQ(ReadAdcSample(), 7);
    EXPECT_EQ(ReadAdcSample(), 250);
    EXPECT_EQ(ReadAdcSample(), 0x80) << "after the input's end";
    SetSpeaker(true);
    EXPECT_TRUE(h.host.card.SpeakerOn());
    // Direct output takes two writes, the command and then the level.
    WriteDsp(kDspDirectOutput);
    WriteDsp(99);
    EXPECT_EQ(h.host.card.ConverterLevel(), 99);
    SetSpeaker(false);
    EXPECT_FALSE(h.host.card.SpeakerOn());
    // Also tells the 80h read after the input's end from the 80h of a wait that gave up.
    EXPECT_FALSE(DspTimedOut);
}

}  // namespace
