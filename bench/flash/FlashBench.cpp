// ECU programming: how fast a whole run moves data into the simulated ECU when it answers at
// once (the engine's and the ECU's own cost per block, reported as bytes per second), and how
// long a large Intel HEX image takes to load with its records in ascending and in descending
// address order; loading must cost time linear in the file whatever the order. The smoke run
// uses small images.

#include "bench/support/SmokeRun.h"
#include "core/diagnostics/FlashEngine.h"
#include "core/diagnostics/FlashImage.h"
#include "core/diagnostics/SimDiagBackend.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Core::Diagnostics::FlashEngine;
using Core::Diagnostics::FlashImage;
using Core::Diagnostics::FlashRunResult;
using Core::Diagnostics::FlashSegments;

uint32_t g_transferBytes = 4u << 20;
uint32_t g_loadBytes = 16u << 20;

uint8_t patternByte(uint32_t address)
{
    return static_cast<uint8_t>(address * 7u + (address >> 8));
}

FlashSegments patternImage(uint32_t start, uint32_t size)
{
    FlashSegments image(1);
    image[0].start = start;
    image[0].data.resize(size);
    for (uint32_t i = 0; i < size; ++i)
        image[0].data[i] = patternByte(start + i);
    return image;
}

bool simulatedKey(const std::vector<uint8_t>& seed, uint8_t, std::vector<uint8_t>* key, QString*)
{
    Drivers::SimDiagBackend::Seed sent{};
    std::copy_n(seed.begin(), std::min(seed.size(), sent.size()), sent.begin());
    const auto bytes = Drivers::SimDiagBackend::keyForSeed(sent);
    key->assign(bytes.begin(), bytes.end());
    return true;
}

// A whole run with the default procedure (sessions, security, erase, download, check, reset).
void BM_FlashTransfer(benchmark::State& state)
{
    const FlashSegments image = patternImage(0x00080000u, g_transferBytes);
    for (auto _ : state) {
        auto ecu = std::make_shared<Drivers::SimDiagBackend>(0, 0);
        FlashEngine engine(ecu, Core::Models::EcuPreset{}, Core::Diagnostics::FlashSequence{}, image, simulatedKey);
        const FlashRunResult result = engine.run();
        if (result.outcome != FlashRunResult::Outcome::Done) {
            state.SkipWithError(("the run failed: " + result.message.toStdString()).c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_transferBytes);
    state.counters["image_KiB"] = g_transferBytes / 1024.0;
}
BENCHMARK(BM_FlashTransfer)->Unit(benchmark::kMillisecond);

// One Intel HEX record: ":LLAAAATT<data>CC".
std::string hexRecord(uint8_t type, uint16_t address, const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string line = ":";
    uint8_t sum = 0;
    const auto put = [&](uint8_t byte) {
        line += digits[byte >> 4];
        line += digits[byte & 15];
        sum = static_cast<uint8_t>(sum + byte);
    };
    put(static_cast<uint8_t>(size));
    put(static_cast<uint8_t>(address >> 8));
    put(static_cast<uint8_t>(address));
    put(type);
    for (size_t i = 0; i < size; ++i)
        put(data[i]);
    put(static_cast<uint8_t>(0x100 - sum));
    line += '\n';
    return line;
}

// `size` bytes from 0 in 32-byte records, each 64 KiB page after its extended-address record;
// descending puts the pages and the records in each page in falling address order.
bool writeHexImage(const QString& path, uint32_t size, bool descending)
{
    constexpr uint32_t kRecord = 32;
    constexpr uint32_t kPage = 0x10000;
    std::string text;
    text.reserve(size_t(size / kRecord) * 76 + 64);
    const uint32_t pages = (size + kPage - 1) / kPage;
    std::vector<uint8_t> data(kRecord);
    for (uint32_t p = 0; p < pages; ++p) {
        const uint32_t page = descending ? pages - 1 - p : p;
        const uint8_t upper[2] = {static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)};
        text += hexRecord(4, 0, upper, 2);
        const uint32_t records = (std::min(size - page * kPage, kPage) + kRecord - 1) / kRecord;
        for (uint32_t r = 0; r < records; ++r) {
            const uint32_t record = descending ? records - 1 - r : r;
            const uint32_t address = page * kPage + record * kRecord;
            const uint32_t length = std::min(kRecord, size - address);
            for (uint32_t i = 0; i < length; ++i)
                data[i] = patternByte(address + i);
            text += hexRecord(0, static_cast<uint16_t>(address), data.data(), length);
        }
    }
    text += ":00000001FF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

void BM_LoadHexImage(benchmark::State& state, bool descending)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("image.hex"));
    if (!folder.isValid() || !writeHexImage(path, g_loadBytes, descending)) {
        state.SkipWithError("cannot write the image file");
        return;
    }
    for (auto _ : state) {
        FlashSegments image;
        QString error;
        if (!FlashImage::load(path, 0, image, &error) || FlashImage::totalSize(image) != g_loadBytes) {
            state.SkipWithError(("the image did not load: " + error.toStdString()).c_str());
            break;
        }
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_loadBytes);
    state.counters["image_MiB"] = g_loadBytes / double(1 << 20);
}
BENCHMARK_CAPTURE(BM_LoadHexImage, ascending, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadHexImage, descending, true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, [] {
        g_transferBytes = 256u << 10;
        g_loadBytes = 1u << 20;
    });
}
