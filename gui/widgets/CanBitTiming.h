#pragma once

// CAN bit timing of the Hardware page's custom-timing rows: controller clocks, value ranges,
// the data-phase solver, the fixed nominal rule and the texts of the two timing labels.
// No widget: the page wires these to its spin boxes.

#include <QString>

#include <cstdint>
#include <optional>

namespace GUI::Widgets {

constexpr uint32_t kNominalClockHz = 42000000;   // devices without CAN FD
constexpr uint32_t kNominalClockFdHz = 80000000; // devices with CAN FD
constexpr uint32_t kDataClockHz = 80000000;

// BRP, TSEG1, TSEG2 and SJW of one bit: tq = TSEG1 + TSEG2 + 1 quanta of BRP clock periods.
struct BitTiming {
    int brp = 0;
    int tseg1 = 0;
    int tseg2 = 0;
    int sjw = 0;

    bool operator==(const BitTiming& other) const
    {
        return brp == other.brp && tseg1 == other.tseg1 && tseg2 == other.tseg2 && sjw == other.sjw;
    }
};

struct TimingRange {
    int minimum;
    int maximum;
};

struct TimingRanges {
    TimingRange brp;
    TimingRange tseg1;
    TimingRange tseg2;
    TimingRange sjw;
};

uint32_t nominalClockHz(bool deviceSupportsCanFd);

// Spin box ranges. The nominal BRP never exceeds 255: the channel record, the project file and
// the driver configuration all hold it in 8 bits.
TimingRanges nominalTimingRanges(bool deviceSupportsCanFd);
TimingRanges dataTimingRanges();

// Start values of the nominal spin boxes: the channel's own timing when it has a prescaler,
// else values giving 500 kbit/s at the device's clock.
BitTiming nominalStartTiming(bool deviceSupportsCanFd, uint8_t prescaler, uint8_t propSeg, uint8_t phaseSeg1,
                             uint8_t phaseSeg2, uint8_t sjw);
// Start values of the data-phase spin boxes: the channel's own timing when it has a prescaler,
// else the solver's for the data rate, else 1 / 29 / 10 / 10.
BitTiming dataStartTiming(uint32_t dataBaudRate, uint8_t prescaler, uint8_t phaseSeg1, uint8_t phaseSeg2,
                          uint8_t sjw);

// The first timing with BRP 1..32 that divides the clock exactly into 8..49 quanta with
// TSEG1 <= 32 and TSEG2 <= 16 (TSEG2 = tq / 4, SJW = TSEG2). False, outputs untouched, when
// there is none (a bit rate of 0 included).
bool solveBitTiming(uint32_t clockHz, uint32_t bitRate, int& brp, int& tseg1, int& tseg2, int& sjw);

// The nominal timing that "Custom timing" proposes when switched on: 14 quanta at 42 MHz or 16
// at 80 MHz. None when the clock does not divide exactly or the prescaler would not fit in
// 1..255; the spin boxes then keep their values and the label shows any mismatch.
std::optional<BitTiming> fixedNominalTiming(bool deviceSupportsCanFd, uint32_t baudRate);

// What a timing label shows.
struct TimingSummary {
    double samplePoint = 0; // per cent
    int quanta = 0;
    uint32_t actualRate = 0; // bit/s
    bool rateDiffers = false; // more than 1 % off the chosen rate
    QString text;
    QString styleSheet;
};

// The nominal label: the rate differs only while custom timing is on.
TimingSummary nominalTimingSummary(const BitTiming& timing, uint32_t clockHz, bool customTiming, uint32_t baudRate);
// The data-phase label at the 80 MHz clock.
TimingSummary dataTimingSummary(const BitTiming& timing, uint32_t dataBaudRate);

} // namespace GUI::Widgets
