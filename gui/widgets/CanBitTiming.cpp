/*
 * Computes CAN bit timings and the label texts that describe them, with no state shared between
 * calls. The range and start-value functions seed the spin boxes. solveBitTiming and
 * fixedNominalTiming derive a timing from a clock and a bit rate. The two summary functions run a
 * timing through figuresOf and then summary to build the label text, style and figures. Every rate
 * is in bit/s and every clock in Hz.
 */
#include "gui/widgets/CanBitTiming.h"

#include <QCoreApplication>

#include <cstdlib>

namespace GUI::Widgets {

namespace {

// Translation context of the texts below; it must match the context that the QT_TRANSLATE_NOOP
// markers in the summary functions use, or the translated texts are not found.
constexpr const char* kContext = "GUI::Widgets::DevicePanel";
// Also the largest prescaler that fixedNominalTiming accepts, so the proposed timing always fits
// the nominal spin box range.
constexpr int kMaxNominalPrescaler = 255;
const char* const kNormalStyle = "color:#7f8c8d;";
const char* const kMismatchStyle = "color:#e74c3c;font-weight:bold;";

// Derived values of one timing; zeros stand for values that could not be computed.
struct Figures {
    double samplePoint = 0;
    int quanta = 0;
    uint32_t actualRate = 0;
};

// Quanta are TSEG1 + TSEG2 + 1 and the sample point falls after the TSEG1 + 1 quanta before TSEG2.
// Example: {10, 13, 2} at 80 MHz gives 16 tq, 14 * 100 / 16 = 87.5 % and 80,000,000 / (10 * 16) =
// 500,000 bit/s.
Figures figuresOf(const BitTiming& timing, uint32_t clockHz)
{
    Figures figures;
    figures.quanta = timing.tseg1 + timing.tseg2 + 1;
    if (figures.quanta > 0)
        figures.samplePoint = (timing.tseg1 + 1) * 100.0 / figures.quanta;
    // The product is taken in 64 bits and a zero BRP is skipped, so the division never overflows
    // or divides by zero. The rate is truncated toward zero.
    if (timing.brp > 0 && figures.quanta > 0)
        figures.actualRate = static_cast<uint32_t>(
            clockHz / (static_cast<uint64_t>(timing.brp) * static_cast<uint64_t>(figures.quanta)));
    return figures;
}

// Exactly 1 % is not "more than": for 500,000 wanted and 495,000 actual, 5,000 * 100 equals
// 500,000 and the result is false. The difference is held in 64 bits, so multiplying by 100 cannot
// overflow.
bool moreThanOnePercentOff(uint32_t actual, uint32_t wanted)
{
    const uint64_t difference = actual > wanted ? actual - wanted : wanted - actual;
    return difference * 100 > wanted;
}

// The label reads the actual rate in kbit/s with one decimal. The warning is appended only when
// the rates differ, and it shows the wanted rate in whole kbit/s. The style sheet switches to the
// bold mismatch style at the same time.
TimingSummary summary(const Figures& figures, bool differs, const char* format, const char* warning,
                      uint32_t wanted)
{
    TimingSummary result;
    result.samplePoint = figures.samplePoint;
    result.quanta = figures.quanta;
    result.actualRate = figures.actualRate;
    result.rateDiffers = differs;
    result.text = QCoreApplication::translate(kContext, format)
                      .arg(figures.samplePoint, 0, 'f', 1)
                      .arg(figures.quanta)
                      .arg(figures.actualRate / 1000.0, 0, 'f', 1);
    if (differs)
        result.text += QCoreApplication::translate(kContext, warning).arg(wanted / 1000.0, 0, 'f', 0);
    result.styleSheet = QString::fromLatin1(differs ? kMismatchStyle : kNormalStyle);
    return result;
}

} // namespace

// Nominal clock of the device: the FD clock when it supports CAN FD, otherwise the classic clock.
uint32_t nominalClockHz(bool deviceSupportsCanFd)
{
    return deviceSupportsCanFd ? kNominalClockFdHz : kNominalClockHz;
}

// Order is BRP, TSEG1, TSEG2, SJW. FD devices get wide segment ranges, and classic devices get 16
// / 8 / 4.
TimingRanges nominalTimingRanges(bool deviceSupportsCanFd)
{
    if (deviceSupportsCanFd)
        return {{1, kMaxNominalPrescaler}, {1, 255}, {1, 128}, {1, 128}};
    return {{1, kMaxNominalPrescaler}, {1, 16}, {1, 8}, {1, 4}};
}

TimingRanges dataTimingRanges()
{
    return {{1, 32}, {1, 32}, {1, 16}, {1, 16}};
}

// A prescaler of 0 marks a channel without stored timing. Its TSEG1 is propagation plus phase
// segment 1, and an SJW of 0 is raised to 1. The defaults give 500 kbit/s: 80 MHz / (10 * 16) and
// 42 MHz / (6 * 14).
BitTiming nominalStartTiming(bool deviceSupportsCanFd, uint8_t prescaler, uint8_t propSeg, uint8_t phaseSeg1,
                             uint8_t phaseSeg2, uint8_t sjw)
{
    if (prescaler > 0)
        return {prescaler, propSeg + phaseSeg1, phaseSeg2, sjw == 0 ? 1 : sjw};
    return deviceSupportsCanFd ? BitTiming{10, 13, 2, 1} : BitTiming{6, 11, 2, 1};
}

BitTiming dataStartTiming(uint32_t dataBaudRate, uint8_t prescaler, uint8_t phaseSeg1, uint8_t phaseSeg2,
                          uint8_t sjw)
{
    if (prescaler > 0)
        return {prescaler, phaseSeg1, phaseSeg2, sjw == 0 ? 1 : sjw};
    // The solver writes its outputs only on success, so these values stay whenever it finds
    // nothing. At 2 Mbit/s they are also what it returns.
    BitTiming solved{1, 29, 10, 10};
    solveBitTiming(kDataClockHz, dataBaudRate, solved.brp, solved.tseg1, solved.tseg2, solved.sjw);
    return solved;
}

// Tries prescalers from 1 upward and takes the first exact division. Example: 80 MHz at 5 Mbit/s
// gives BRP 1 and 16 tq, so TSEG2 is 16 / 4 = 4, TSEG1 is 16 - 4 - 1 = 11 and SJW is 4. At 1
// Mbit/s, BRP 1 yields 80 tq and is skipped, while BRP 2 yields 40 tq, that is 29 / 10 / 10.
bool solveBitTiming(uint32_t clockHz, uint32_t bitRate, int& brp, int& tseg1, int& tseg2, int& sjw)
{
    if (bitRate == 0)
        return false;
    for (uint64_t prescaler = 1; prescaler <= 32; ++prescaler) {
        const uint64_t divisor = prescaler * bitRate;
        if (clockHz % divisor != 0)
            continue;
        const uint64_t quanta = clockHz / divisor;
        if (quanta < 8 || quanta > 49)
            continue;
        const uint64_t second = quanta / 4;
        const uint64_t first = quanta - second - 1;
        // Large quanta counts can push TSEG1 past 32. For example, 49 tq gives TSEG2 12 and TSEG1
        // 36, so that prescaler is passed over.
        if (first > 32 || second > 16)
            continue;
        brp = static_cast<int>(prescaler);
        tseg1 = static_cast<int>(first);
        tseg2 = static_cast<int>(second);
        sjw = static_cast<int>(second);
        return true;
    }
    return false;
}

// Quanta are fixed at 16 for FD and 14 otherwise, with TSEG2 2 and SJW 1, so only the prescaler
// varies. Example: FD at 500 kbit/s gives 80,000,000 / 8,000,000 = 10. FD at 10 kbit/s would need
// 500, which exceeds 255 and yields no timing.
std::optional<BitTiming> fixedNominalTiming(bool deviceSupportsCanFd, uint32_t baudRate)
{
    if (baudRate == 0)
        return std::nullopt;
    const uint64_t clock = nominalClockHz(deviceSupportsCanFd);
    const uint64_t quanta = deviceSupportsCanFd ? 16 : 14;
    const uint64_t divisor = quanta * baudRate;
    if (clock % divisor != 0)
        return std::nullopt;
    const uint64_t prescaler = clock / divisor;
    if (prescaler < 1 || prescaler > kMaxNominalPrescaler)
        return std::nullopt;
    return BitTiming{static_cast<int>(prescaler), deviceSupportsCanFd ? 13 : 11, 2, 1};
}

TimingSummary nominalTimingSummary(const BitTiming& timing, uint32_t clockHz, bool customTiming, uint32_t baudRate)
{
    const Figures figures = figuresOf(timing, clockHz);
    // The rate is compared only while custom timing is on and a rate is chosen; otherwise the
    // label never warns.
    const bool differs = customTiming && baudRate != 0 && moreThanOnePercentOff(figures.actualRate, baudRate);
    return summary(figures, differs, QT_TRANSLATE_NOOP("GUI::Widgets::DevicePanel",
                                                       "Sample point %1% · %2 tq · actual %3 kbit/s"),
                   QT_TRANSLATE_NOOP("GUI::Widgets::DevicePanel", "  ⚠ ≠ baud %1k"), baudRate);
}

TimingSummary dataTimingSummary(const BitTiming& timing, uint32_t dataBaudRate)
{
    const Figures figures = figuresOf(timing, kDataClockHz);
    const bool differs = dataBaudRate != 0 && moreThanOnePercentOff(figures.actualRate, dataBaudRate);
    return summary(figures, differs, QT_TRANSLATE_NOOP("GUI::Widgets::DevicePanel",
                                                       "Data phase: sample point %1% · %2 tq · actual %3 kbit/s"),
                   QT_TRANSLATE_NOOP("GUI::Widgets::DevicePanel", "  ⚠ ≠ data %1k"), dataBaudRate);
}

} // namespace GUI::Widgets
