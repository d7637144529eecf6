// What the parser makes of every sample and fixture file, of damaged copies of them and of a few
// odd inputs, held against a fingerprint of the full result: every field of every message, signal,
// value description and attribute in order, each double to the bit, and every line logged with
// its level. A change to how the parser reads a file, however small, shows here; a change meant to
// alter results updates the fingerprints (the failure message lists the new ones).
#include "TarvoPaths.h"
#include "core/databases/DbcParser.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Core::Services;
using TestSupport::LogCapture;
using Level = LogCapture::Level;

namespace {

// Builds the text that stands for one parse. Each entry is written as key=length:value and a
// newline, so add("unit", "km/h") appends "unit=4:km/h\n". The length prefix keeps two different
// entry sequences from producing the same text.
struct Dump {
    std::string text;

    // Because the byte count comes before the value, a value that holds '=' or a newline cannot
    // run into the next entry. For example, "a\nb" is written as "=3:a\nb" and is still read as
    // one value.
    void add(const char* key, const std::string& value) {
        text += key;
        text += '=';
        text += std::to_string(value.size());
        text += ':';
        text += value;
        text += '\n';
    }
    // Integers go through std::to_string, so -5 is stored as "-5" with length 2, using the same
    // framing as strings.
    void add(const char* key, long long value) { add(key, std::to_string(value)); }
    // Doubles are written with %a, which is hexadecimal floating point and exact. Two doubles that
    // differ in any bit print differently, and negative zero keeps its minus sign, so a change in
    // the last bit of a factor or limit changes the fingerprint.
    void add(const char* key, double value) {
        // The longest %a form of a finite double, such as -0x1.fffffffffffffp+1023, is 24
        // characters, well within the buffer.
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%a", value);
        add(key, std::string(buffer));
    }
};

// Writes the database in a fixed order: version, file path, nodes, attributes, value tables, then
// each message with its senders and signals. Containers are walked in the order the database holds
// them, so a change in any field or in any order shows in the text.
std::string dumpDatabase(const DbcDatabase& db) {
    Dump d;
    d.add("version", db.version);
    d.add("file", db.filePath);
    for (const std::string& node : db.nodes) d.add("node", node);
    for (const auto& [name, value] : db.attributes) {
        d.add("attribute", name);
        d.add("value", value);
    }
    // Used for both named value tables and a signal's own descriptions. Each entry is written as
    // its raw value followed by its text.
    const auto addValues = [&](const std::vector<DbcValueDescription>& values) {
        for (const DbcValueDescription& v : values) {
            d.add("raw", static_cast<long long>(v.value));
            d.add("text", v.description);
        }
    };
    for (const auto& [name, values] : db.valueTables) {
        d.add("table", name);
        addValues(values);
    }
    for (const DbcMessage& m : db.messages) {
        d.add("message", m.name);
        d.add("id", static_cast<long long>(m.id));
        // Packs six booleans into one number: bit 0 is extended, then FD, BRS, J1939, frame format
        // given, and bit 5 is placeholder. An extended FD message with BRS gives 1 | 2 | 4 = 7.
        d.add("flags", static_cast<long long>(m.isExtended | m.isFd << 1 | m.brs << 2 | m.isJ1939 << 3 |
                                              m.hasFrameFormat << 4 | m.isPlaceholder << 5));
        d.add("dlc", static_cast<long long>(m.dlc));
        d.add("transmitter", m.transmitter);
        d.add("comment", m.comment);
        for (const std::string& t : m.transmitters) d.add("sender", t);
        for (const DbcSignal& s : m.signals) {
            d.add("signal", s.name);
            // The start bit sits above bit 16 and the length sits in the low bits. A signal
            // starting at bit 8 with length 8 gives 8 << 16 | 8 = 524296.
            d.add("bits", static_cast<long long>(s.startBit) << 16 | s.bitLength);
            // Bit 0 is little endian, bit 1 is signed, and bit 2 is set when a start value was
            // given.
            d.add("flags", static_cast<long long>(s.isLittleEndian | s.isSigned << 1 | s.hasStartValue << 2));
            d.add("type", static_cast<long long>(s.valueType));
            // Factor, offset, limits and start value all go through the %a form, so each is
            // compared to the bit.
            d.add("factor", s.factor);
            d.add("offset", s.offset);
            d.add("min", s.minimum);
            d.add("max", s.maximum);
            d.add("start", s.startValue);
            d.add("unit", s.unit);
            d.add("comment", s.comment);
            d.add("receivers", s.receivers);
            d.add("mux", s.multiplexer);
            d.add("switch", s.multiplexorSwitch);
            // Each multiplexer range is written as its low bound, then its high bound, in the
            // order the signal holds them.
            for (const DbcMultiplexRange& r : s.multiplexRanges) {
                d.add("range", static_cast<long long>(r.low));
                d.add("to", static_cast<long long>(r.high));
            }
            addValues(s.valueDescriptions);
        }
    }
    // The text holds only the database; dumpParse appends the log lines and the error after it.
    return d.text;
}

// Thousands of parses: the log runs in a folder of its own and keeps critical lines only, so that
// their lines stay out of the test's output (a capture still hears every line).
struct QuietLog {
    // Sends the log to a temporary folder and raises its level to Critical for as long as the
    // guard lives.
    QuietLog() {
        TestSupport::startLogInTemporaryFolder();
        LogManager::getInstance().setLevel(Level::Critical);
    }
    // Sets the log back to Info level when the guard goes out of scope, so the tests that run
    // later log as usual.
    ~QuietLog() { LogManager::getInstance().setLevel(Level::Info); }
};

// The database and every line the parse logged. The same text parsed with the log keeping no
// debug lines (the parser then takes shortcuts) must give the same database.
std::string dumpParse(const std::string& content) {
    // database holds only the dump of the first parse, kept for the comparison with the quiet
    // parse; dump adds the log and the error after it.
    std::string database, dump;
    {
        // The capture lives only inside this block. It hears the first parse alone and is gone
        // before the second parse runs.
        LogCapture log;
        DbcParser parser;
        parser.parseContent(content);
        database = dumpDatabase(parser.database());
        dump = database;
        // Log lines are appended in the order they were emitted, each as its level number and then
        // its text. Rewording a warning or moving it to another level therefore changes the
        // fingerprint.
        for (const LogCapture::Line& line : log.lines()) {
            Dump d;
            d.add("log", static_cast<long long>(line.level));
            d.add("line", line.text);
            dump += d.text;
        }
        // The parser's last error is added last, so a change in that text alone changes the
        // fingerprint.
        Dump d;
        d.add("error", parser.lastError());
        dump += d.text;
    }
    // A second parser runs without a capture. Only its database is compared, since its log lines
    // are not collected.
    DbcParser quiet;
    quiet.parseContent(content);
    // A mismatch here fails the test but does not stop it: the dump of the first parse is still
    // returned and fingerprinted.
    EXPECT_EQ(dumpDatabase(quiet.database()), database) << "the database differs when debug lines are not logged";
    return dump;
}

// Mixes each byte in with xor, then multiplies by a fixed constant, wrapping modulo 2^64. The loop
// simply continues from h, so fingerprint(b, fingerprint(a)) equals fingerprint(a + b), and
// fingerprint("") returns the start value unchanged. This is what lets callers chain many dumps
// into one value.
uint64_t fingerprint(const std::string& text, uint64_t h = 0xCBF29CE484222325ull) {
    for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

// Opens the file in binary mode so that carriage returns and non-UTF-8 bytes reach the parser
// exactly as stored.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Damaged copies of a file: bytes overwritten with the characters the patterns turn on, pieces
// of statements inserted, stretches cut out, a line doubled.
std::vector<std::string> damagedCopies(const std::string& content, uint32_t seed, int count) {
    // These are the bytes used when a single byte is overwritten.
    static const char* const kBytes = " \t\r\n\"';:,|@+-()[]0123456789.eExXmM_\xB0\xC3";
    // These statement keywords and fragments are inserted whole at a random place.
    static const char* const kPieces[] = {"SG_ ", "BO_ ", "BA_ ", "CM_ ", "VAL_ ", "\r", "\"", " : ", "m1M ",
                                          "1e400", "0x1F", "-", ";", "\n", "BA_ \"GenSigStartValue\" SG_ "};
    // Only raw rng() results are used, and the standard fixes that sequence for mt19937 and a
    // given seed. The same file and seed therefore give the same copies with any standard library.
    std::mt19937 rng(seed);
    std::vector<std::string> copies;
    // With no content there is nothing to edit, and rng() % text.size() below would divide by
    // zero.
    if (content.empty()) return copies;
    for (int i = 0; i < count; ++i) {
        std::string text = content;
        // Each copy gets one to six edits, each applied to the result of the edits before it.
        const int edits = 1 + static_cast<int>(rng() % 6);
        // Erasing can empty the text, and the modulo on the next line needs a non-zero size, so
        // the loop stops early when that happens.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            // The position is drawn before the kind of edit. Changing the order or number of rng()
            // calls changes every copy and therefore every damaged fingerprint.
            const size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0:
                // The length of kBytes is taken with char_traits because it is a plain C string.
                text[at] = kBytes[rng() % std::char_traits<char>::length(kBytes)];
                break;
            case 1:
                // The piece is inserted before the byte at the drawn position.
                text.insert(at, kPieces[rng() % std::size(kPieces)]);
                break;
            case 2:
                // Removes 1 to 12 bytes. std::string::erase stops at the end of the text when
                // fewer bytes remain.
                text.erase(at, 1 + rng() % 12);
                break;
            // Doubles the line that holds the drawn position. For "ab\ncd\nef" at position 4, from
            // is 3 and the length is 3, so "cd\n" is inserted and the text becomes
            // "ab\ncd\ncd\nef". A last line without a newline is inserted without one and runs
            // into itself: "ef" becomes "efef". If the position is a newline, from is one past it
            // and the unsigned length wraps to 0, so this edit leaves the copy as it was.
            default: {
                const size_t start = text.rfind('\n', at);
                const size_t from = start == std::string::npos ? 0 : start + 1;
                const size_t end = text.find('\n', at);
                const std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from + 1);
                text.insert(from, line);
                break;
            }
            }
        }
        // Every copy starts again from the untouched content; damage never carries over from one
        // copy to the next.
        copies.push_back(std::move(text));
    }
    return copies;
}

// Collects every .dbc file under both roots, each labelled with its root's prefix and its path
// relative to that root. The labels are the keys of kExpected.
std::vector<std::pair<std::string, std::filesystem::path>> goldenFiles() {
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    const std::pair<const char*, std::filesystem::path> roots[] = {
        {"samples/", std::filesystem::path(TARVO_SAMPLES_DIR) / "dbc"},
        {"fixtures/", std::filesystem::path(TARVO_FIXTURES_DIR) / "dbc"},
    };
    for (const auto& [label, root] : roots) {
        std::error_code ec;
        // The error_code form does not throw. A root that is missing is skipped, and if both are
        // missing the list is empty and the test is skipped.
        if (!std::filesystem::is_directory(root, ec)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            // The extension is lowercased before comparing, so a file ending in ".DBC" counts too.
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (entry.is_regular_file() && ext == ".dbc") {
                // generic_string writes the relative path with '/', so the keys are the same on
                // every platform.
                files.emplace_back(label + std::filesystem::relative(entry.path(), root).generic_string(), entry.path());
            }
        }
    }
    // Directory iteration order is unspecified, and each file's seed depends on its position in
    // this list. Sorting keeps the seeds, and so the damaged fingerprints, stable. Adding a file
    // still moves the seeds of every file after it.
    std::sort(files.begin(), files.end());
    return files;
}

// Per file: the fingerprint of the file as it is, then of its damaged copies together.
struct Expected {
    // Fingerprint of the dump of the unchanged file.
    uint64_t intact;
    // Fingerprint of the dumps of all damaged copies, chained in the order they were generated.
    uint64_t damaged;
};
// A file missing from this map is reported as changed, just like a mismatch. Two entries that
// share an intact value come from files whose dumps are identical.
const std::map<std::string, Expected> kExpected = {
    {"fixtures/blank_lines_between_signals.dbc", {0xDB0369F5C7493D22ull, 0xF9A819764DDAFC1Eull}},
    {"fixtures/byte_orders.dbc", {0xD7294BCB788FE674ull, 0x2EB7040CB23490A6ull}},
    {"fixtures/canfd.dbc", {0x9F12EF961EBC80D0ull, 0xBBCC0AA1050A4DE3ull}},
    {"fixtures/comment_blank_before_semicolon.dbc", {0xFECF1C43C47D7DB0ull, 0xE85A7D99EDE77C48ull}},
    {"fixtures/comment_unterminated.dbc", {0xC10D62BD5901D6FCull, 0xD7FD5A6FC9BE44CDull}},
    {"fixtures/comments.dbc", {0x7D48E08D746C133Dull, 0x7BDC4B7A5A2A5305ull}},
    {"fixtures/cp1252_units.dbc", {0x4529709307F7F84Cull, 0x4543287535524674ull}},
    {"fixtures/errors.dbc", {0xA782E868F3A4C739ull, 0x458542E600C8FC61ull}},
    {"fixtures/extended_multiplexing.dbc", {0x54DA6D9757E9FF9Eull, 0xD76E8AD15C66B377ull}},
    {"fixtures/floats.dbc", {0xFA2A59D70302699Full, 0x806273C4138B2AAAull}},
    {"fixtures/frame_format_list.dbc", {0xD7E216F283AFCDC6ull, 0xE6EFF16D7F2AF46Aull}},
    {"fixtures/independent_signals.dbc", {0xA78820DBF4D15795ull, 0xC4551E189963CCD1ull}},
    {"fixtures/j1939.dbc", {0x7BF9A7BDBF0A6E8Cull, 0x026D0D55094C73C2ull}},
    {"fixtures/limits_out_of_range.dbc", {0x458971DC2046FEE8ull, 0x976E75FA29C616DAull}},
    {"fixtures/monitor.dbc", {0x900434C0F10F89D1ull, 0xDAA3A30C20C499CAull}},
    {"fixtures/multiple_transmitters.dbc", {0x2413E7F559F379FCull, 0xEAF44A0F45052CEAull}},
    {"fixtures/multiplexed.dbc", {0xB6DAC0A66108B328ull, 0x59AE9172D708EEEFull}},
    {"fixtures/ns_nodes.dbc", {0xA22C37E827B4F647ull, 0x3BD6EAC7BD9BBD94ull}},
    {"fixtures/signal_forms.dbc", {0x18D6BF52400AF05Aull, 0x6A21EA8A000DA742ull}},
    {"fixtures/simulated_can.dbc", {0x6FABAA535B1C0390ull, 0xF3B4596EC9E0C51Aull}},
    {"fixtures/start_values.dbc", {0xCE4B6031EA4383E7ull, 0x6FA4547995C8A260ull}},
    {"fixtures/utf8_bom_crlf.dbc", {0x0326FDA78EC24999ull, 0x9CD028BCC7A56C8Bull}},
    {"fixtures/value_tables.dbc", {0x2FBFF48175C7BB9Eull, 0x7A34C1DABB0EEE50ull}},
    {"samples/cantools/BU_BO_REL_.dbc", {0x29D2E8F074681C18ull, 0xD9387C3F3C2EA24Bull}},
    {"samples/cantools/BU_BO_REL_Message.dbc", {0xAD8D6305AA8EFAACull, 0xF3C108C98D357CE6ull}},
    {"samples/cantools/CamelCaseEmpty.dbc", {0xA12E6BB302235D5Eull, 0x60DD0ECC7B44A9CEull}},
    {"samples/cantools/abs.dbc", {0xACBC0EA1D5754C79ull, 0xE23911F4D6E94EFAull}},
    {"samples/cantools/add_two_dbc_files_1.dbc", {0xBCDD4698D5547405ull, 0xB20EB6C8F3A4187Full}},
    {"samples/cantools/add_two_dbc_files_2.dbc", {0x4FAA2887B62333A0ull, 0xB15E0BD81029DBB4ull}},
    {"samples/cantools/attribute_Event.dbc", {0xAEB5E86065C8C57Eull, 0x3E79CE6A70B33AE6ull}},
    {"samples/cantools/attributes.dbc", {0xF34FB9385CB907CDull, 0xF861CCE372FB0E21ull}},
    {"samples/cantools/bad_message_length.dbc", {0xFCE3FF27D234003Bull, 0x6924D7760EADAC73ull}},
    {"samples/cantools/big_numbers.dbc", {0xF34FB9385CB907CDull, 0x29702D8979EA72E0ull}},
    {"samples/cantools/bus_comment.dbc", {0x25CE1BFDFCB81B15ull, 0x42D6FA32DCA5D605ull}},
    {"samples/cantools/bus_comment_bare.dbc", {0x13B435699FE5BBB3ull, 0xBE20CC39726D82F8ull}},
    {"samples/cantools/bus_comment_bare_out.dbc", {0x046908588D12C0C5ull, 0x75785B0E8F9ADD94ull}},
    {"samples/cantools/choices.dbc", {0xF79429E199479660ull, 0x7D3F03D77F36FB0Full}},
    {"samples/cantools/choices_issue_with_name.dbc", {0x15D48F94CC6C2016ull, 0x482640B94728EAEBull}},
    {"samples/cantools/comments_hex_and_motorola_converted_from_sym.dbc", {0x6DF7B162653D3EDEull, 0x54E45A146BC11E91ull}},
    {"samples/cantools/cp1252.dbc", {0xFAF8F344C34E6AD4ull, 0xB59F82B7D39CC7C4ull}},
    {"samples/cantools/dump_signal_choices.dbc", {0x07D75F23BC6FE56Cull, 0xC7E8564404212AE7ull}},
    {"samples/cantools/emc32.dbc", {0x901A90EAE8D528D2ull, 0xD4A7D9BE2B185FE1ull}},
    {"samples/cantools/empty_choice.dbc", {0x0E7FD7354A6A4F0Aull, 0x663101D7CCD5DBC8ull}},
    {"samples/cantools/empty_ns.dbc", {0x79A191819D83B88Aull, 0x873EF9D93258302Cull}},
    {"samples/cantools/fd_test.dbc", {0xDBA4A513BC9DF60Aull, 0x6B592F3B5AECC22Eull}},
    {"samples/cantools/fd_test_int.dbc", {0xF70BB3871EAD0BE1ull, 0xA0BEEE01C0941280ull}},
    {"samples/cantools/floating_point.dbc", {0x5ED10B5999D21795ull, 0x111647706AAEAE37ull}},
    {"samples/cantools/floating_point_use_float.dbc", {0xD4F6FD53C37364C5ull, 0x2F01B10CE0C8A87Cull}},
    {"samples/cantools/foobar.dbc", {0x640F4987766CD43Full, 0xE1E6A0CC7E799F78ull}},
    {"samples/cantools/is_in_phys_range.dbc", {0xF150F2016AF5B645ull, 0x77F6B4707FE71B8Dull}},
    {"samples/cantools/issue_163_newline.dbc", {0x444170DB46CC9448ull, 0xBBDEDAE326607109ull}},
    {"samples/cantools/issue_168.DBC", {0x94ADB65F724332B8ull, 0xF4582B6173089ECDull}},
    {"samples/cantools/issue_184_extended_mux_cascaded.dbc", {0x9DCD9CA0A22780A8ull, 0x46630479C4FF2F26ull}},
    {"samples/cantools/issue_184_extended_mux_cascaded_dumped.dbc", {0xEFC99B9C415AF045ull, 0x1A8947DA55E92D81ull}},
    {"samples/cantools/issue_184_extended_mux_independent_multiplexors.dbc", {0xC41329D8AA600DBFull, 0x0E982091FFC4FE4Aull}},
    {"samples/cantools/issue_184_extended_mux_independent_multiplexors_dumped.dbc", {0x19B9E5BD093B77A1ull, 0xF8AAAF9A02A14DD9ull}},
    {"samples/cantools/issue_184_extended_mux_multiple_values.dbc", {0xBC79CD8AF76C5E1Bull, 0x97A4D2F30980808Full}},
    {"samples/cantools/issue_184_extended_mux_multiple_values_dumped.dbc", {0xFBDEA1DB9EF6511Eull, 0x4B5D42AE241184E0ull}},
    {"samples/cantools/issue_199.dbc", {0x49B46E9F088F902Full, 0xA9CAC0121715906Dull}},
    {"samples/cantools/issue_199_extended.dbc", {0x352544BF04016D69ull, 0xFA48FE367F80EF57ull}},
    {"samples/cantools/issue_207_sig_plus.dbc", {0xFC9F39869B42DC6Full, 0xB9EA5D3EA9187E82ull}},
    {"samples/cantools/issue_228.dbc", {0x2D6141298ED52FCFull, 0x3E751681ADB322F3ull}},
    {"samples/cantools/issue_62.dbc", {0x94778F6D882553D9ull, 0xB10F26F02A2B3912ull}},
    {"samples/cantools/issue_63.dbc", {0x2552717641BCE5D8ull, 0x48A0AF005F084C44ull}},
    {"samples/cantools/issue_636_negative_scaling.dbc", {0x229FC60CB0EE602Aull, 0xC990844C5BF13FADull}},
    {"samples/cantools/issue_725.dbc", {0xDF45E7CA173DCF26ull, 0x1F34F7AB0FDE61FEull}},
    {"samples/cantools/issue_784.dbc", {0x0081052E48358564ull, 0x113CACBF507B5D3Dull}},
    {"samples/cantools/j1939.dbc", {0x1C77E177A03B2209ull, 0xDCD52A26CDF69C26ull}},
    {"samples/cantools/long_names.dbc", {0xB4C3569C0839AA59ull, 0xF4393A10B912BF26ull}},
    {"samples/cantools/long_names_multiple_relations.dbc", {0x50EAD703CC875C1Aull, 0xB0A34E627E658A4Aull}},
    {"samples/cantools/long_names_multiple_relations_dumped.dbc", {0xE682BC1AD30D5EAAull, 0x2B1F0DF630A698CAull}},
    {"samples/cantools/message-dlc-zero.dbc", {0x2D6C869277BEBF1Eull, 0xC1AF77A394DAB972ull}},
    {"samples/cantools/mod_name_len_dest.dbc", {0x652A2823A9983049ull, 0x09149B7B07D5A1F1ull}},
    {"samples/cantools/mod_name_len_src.dbc", {0xDD2E5ACD265350B6ull, 0x11DD42FA00630BDAull}},
    {"samples/cantools/motohawk.dbc", {0xB37C5DFC4DF7D923ull, 0x4D60E7053016EBD9ull}},
    {"samples/cantools/motohawk_fd.dbc", {0x0755720B449E79FFull, 0x235927183A05F959ull}},
    {"samples/cantools/motohawk_use_round.dbc", {0xB37C5DFC4DF7D923ull, 0xEDC5BB04766C44ABull}},
    {"samples/cantools/motohawk_with_comments.dbc", {0x2BF16044B3FF9419ull, 0xF6914BF18129DF2Full}},
    {"samples/cantools/msxii_system_can.dbc", {0x228F89953522E119ull, 0xAB9F6EFF90A10A26ull}},
    {"samples/cantools/multiple_senders.dbc", {0xDDB12E7EB4E5084Eull, 0xB13BFC512B019918ull}},
    {"samples/cantools/multiplex.dbc", {0xF8BDD7D4A1239859ull, 0x6EE142353BB56879ull}},
    {"samples/cantools/multiplex_2.dbc", {0x2F7611532C1CAED0ull, 0x9C30A0BC0811D93Cull}},
    {"samples/cantools/multiplex_2_dumped.dbc", {0xD255712664295126ull, 0x96B7AD5A385B8056ull}},
    {"samples/cantools/multiplex_choices.dbc", {0x3D86FB892C662A94ull, 0xDDA9DB9BB033E305ull}},
    {"samples/cantools/multiplex_choices_dumped.dbc", {0x509F55F3E0757800ull, 0xA10624B2A7041BE4ull}},
    {"samples/cantools/multiplex_dumped.dbc", {0x75C6BF7C7F64D7CBull, 0x5BDA5A80A4F56F8Dull}},
    {"samples/cantools/no_sender.dbc", {0xBA207E53A056ECBFull, 0x7419221E7D219891ull}},
    {"samples/cantools/no_signals.dbc", {0x44FB214E98B1747Full, 0xB7314FE44BF8D7F9ull}},
    {"samples/cantools/open_actuator.dbc", {0x1A79457F8564F87Aull, 0x4500573A322F8593ull}},
    {"samples/cantools/padding_bit_order.dbc", {0x91271DE7BD75A8BDull, 0x99568D2B5438AD19ull}},
    {"samples/cantools/relation_attributes.dbc", {0x327B566347FFF695ull, 0xA9FD35C3A32D27FAull}},
    {"samples/cantools/sig_groups.dbc", {0x3F15E6095B26E70Bull, 0xE1BF0471E8A4A3D1ull}},
    {"samples/cantools/sig_groups_del.dbc", {0x4B6E53CC99B5875Dull, 0x91385A40924E7F06ull}},
    {"samples/cantools/sig_groups_out.dbc", {0x09A2EEBFF7C4367Full, 0xB369B6E8FA5C6B14ull}},
    {"samples/cantools/signed.dbc", {0x253DDE1F1E992700ull, 0x69911C0E0EC52BDDull}},
    {"samples/cantools/socialledge-written-by-cantools-with-default-sort-signals.dbc", {0x1850F3336A35F614ull, 0x26A8762BD4C2D10Dull}},
    {"samples/cantools/socialledge-written-by-cantools-with-sort-signals-by-name.dbc", {0xD3F9B27D4AD47C1Eull, 0x5E75266079B2BFFBull}},
    {"samples/cantools/socialledge-written-by-cantools.dbc", {0x568FEAEB8DD4A7D8ull, 0x0B19A8D1EF5C683Bull}},
    {"samples/cantools/socialledge.dbc", {0x568FEAEB8DD4A7D8ull, 0xE6FE4A61DF2058F9ull}},
    {"samples/cantools/test_extended_id_dump.dbc", {0x53D4BE32B4746470ull, 0xE1DED1AE64239EADull}},
    {"samples/cantools/test_multiplex_dump.dbc", {0x894DF79E6DD61416ull, 0xDFCB212938E73550ull}},
    {"samples/cantools/timing.dbc", {0xA2D10117410A1562ull, 0x4CB521C6A31112FDull}},
    {"samples/cantools/val_table.dbc", {0x19543ECE4AA24562ull, 0x7BCEE7AC21C5F2C3ull}},
    {"samples/cantools/variable_dlc.dbc", {0x8CA899432B997941ull, 0x181FB5A5723DC4DDull}},
    {"samples/cantools/vehicle.dbc", {0x3A6AE07254724ECDull, 0x06BDEBBF8DD9B54Eull}},
    {"samples/cantools/vframeformat_int.dbc", {0x34B4E9770B74D9F6ull, 0x1B814A6EFB19DF53ull}},
    {"samples/opendbc/ford_lincoln_base_pt.dbc", {0x42556FF5051E2551ull, 0xD5204687E28E4FB6ull}},
    {"samples/opendbc/gm_global_a_lowspeed_1818125.dbc", {0x31CB361DD2CECFA9ull, 0x06D9CF9AAF487F07ull}},
    {"samples/opendbc/hyundai_2015_ccan.dbc", {0xD3D70B89984CCE87ull, 0x82417AF2489AE4EBull}},
    {"samples/opendbc/rivian_primary_actuator.dbc", {0xB41147FC937636A8ull, 0x017BDAB499CB2025ull}},
    {"samples/opendbc/toyota_2017_ref_pt.dbc", {0xC11F9BF98417C971ull, 0x5207E4D73029ACDBull}},
    {"samples/opendbc/vw_mlb.dbc", {0xBF9B444EE42E8599ull, 0xF9E502780B78EDF8ull}},
};

// Inputs no file above holds in this form.
const std::pair<const char*, const char*> kOddInputs[] = {
    {"empty", ""},
    {"only blanks", " \t\r\n\n  \r\n"},
    {"carriage returns inside lines",
     "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|255] \"u\"\r X\r\n SG_ T : 8|8@1+ (1,0)\r [0|1] \"\" X\n"
     "BA_ \"A\" BO_ 1 5\r;\nBA_ \"B\" 7;\r x\n"},
    {"colon inside names",
     "BO_ 1 M:: 8 X\n SG_ A:B: 0|8@1+ (1,0) [0|1] \"\" X\n SG_ C m1M: 8|8@1- (1,0) [0|1] \"\" X\n"
     " SG_ D M : 16|8@0+ (1,0) [0|1] \"\" X\nSIG_VALTYPE_ 1 A:B : 1;\n"},
    {"repeated keywords",
     "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1 SG_ T : 8|8@1+ (2,3) [4|5] \"u\" R\n"
     "BA_ \"x\" BA_ \"GenSigStartValue\" SG_ 1 T 5;\nCM_ CM_ SG_ 1 T \"text\";\n"
     "VAL_ VAL_ 1 T 1 \"a\" 2 \"b\";\n"},
    {"numbers in every form",
     "BO_ 2147483650 M: 64 X\n SG_ A : 0|8@1+ (1e-3,-0x10) [-1.5e300|1e400] \"\" X\n"
     " SG_ B : 8|8@1+ ( +0.125 , -40. ) [ 00|0255 ] \"\" X\n SG_ C : 16|8@1+ (0.1234567890123456789,1) [.5|5.] \"\" X\n"
     " SG_ D : 24|8@1+ (1,0) [-1e-400|1e-400] \"\" X\n SG_ E : 32|99999@1+ (x,0) [0|1] \"\" X\n"
     "VAL_ 2147483650 A 0x7FFFFFFFFFFFFFFF \"max\" -9223372036854775808 \"min\" 9223372036854775808 \"over\" "
     "x \"word\" 3 \"unclosed ;\n"
     "BA_ \"GenSigStartValue\" SG_ 2147483650 B -1.5e2;\n"},
    {"broken comments",
     "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\nCM_ SG_ 1 S \"runs on\nand on\n"
     "BA_ \"A\" 1;\nCM_ BO_ 1 \"closed \" ; later\";\nCM_ \"general \"\n  ;\nCM_ BO_ 1 \"no end\n"},
    {"windows text",
     "BO_ 1 M\xE4: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\xB0" "C\" X\nCM_ SG_ 1 S \"\x80 \x93q\x94\";\n"
     "VAL_ 1 S 1 \"\xE9t\xE9\" ;\nBA_ \"N\xE4me\" \"v\xE4lue\";\n"},
    {"frame formats and defaults",
     "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"J1939PG\",\"StandardCAN_FD\";\n"
     "BA_DEF_DEF_ \"VFrameFormat\" 2;\nBO_ 2164261120 A: 8 X\nBO_ 2164261121 B: 8 X\nBO_ 3 C: 64 X\n"
     "BA_ \"VFrameFormat\" BO_ 2164261121 1;\nBA_ \"VFrameFormat\" BO_ 3 \"3\";\nBA_ \"CANFD_BRS\" BO_ 3 0;\n"
     "BA_ \"VFrameFormat\" BO_ 4 7;\n"},
    {"transmitters and extended multiplexing",
     "BO_ 5 M: 8 A\n SG_ Sw M : 0|8@1+ (1,0) [0|1] \"\" X\n SG_ P m1 : 8|8@1+ (1,0) [0|1] \"\" X\n"
     "BO_TX_BU_ 5 : A,B ,C;\nBO_TX_BU_ 6 : A;\nSG_MUL_VAL_ 5 P Sw 1-1, 3-5;\nSG_MUL_VAL_ 5 P Other 1-1;\n"
     "SG_MUL_VAL_ 5 Q Sw 1-1;\nSG_MUL_VAL_ 5 P Sw 1-;\n"},
    {"namespace block and remarks",
     "NS_ :\n\tCM_\n\tBA_\nBS_:\nBU_: A B\n# remark\n// remark\nFILTER x\nsomething else\nEV_ e;\n"
     "VERSION \"v\"\nVAL_TABLE_ T 1 \"one\" 0 \"zero\" ;\nVAL_TABLE_ Empty ;\n"},
    {"signals without message", " SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\nBO_ x M: 8 X\n SG_ T : 0|8@1+ (1,0) [0|1] \"\" X\n"},
    {"placeholder message",
     "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\n"
     "BO_ 0 Zero: 8 X\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" X\nCM_ SG_ 3221225472 S \"free\";\n"
     "VAL_ 0 S 1 \"one\";\n"},
};
// One fingerprint over every odd input and every prefix of each, chained in array order.
// Reordering, adding or editing an input changes it.
const uint64_t kOddInputsExpected = 0xC67E23047E830DDEull;

// Formats a value as a C++ literal with 16 uppercase hex digits and an ull suffix, so failure
// output can be pasted into the tables above.
std::string hex(uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%016llXull", static_cast<unsigned long long>(value));
    return buffer;
}

}  // namespace

// Each file is parsed whole, then as damaged copies. The fingerprints are compared with kExpected,
// and all differences are reported together after the last file.
TEST(DbcGolden, SampleAndFixtureFilesAndDamagedCopies) {
    const auto files = goldenFiles();
    if (files.empty()) GTEST_SKIP() << "no DBC files";
    // A single guard keeps the log quiet for the whole loop of parses.
    const QuietLog quiet;
    std::string changed;
    // Seeds start at 1 and each file takes the next one in sorted order, which makes its copies
    // reproducible.
    uint32_t seed = 1;
    for (const auto& [name, path] : files) {
        const std::string content = readFile(path);
        const uint64_t intact = fingerprint(dumpParse(content));
        // A large file gets fewer damaged copies: each costs as much as the file.
        uint64_t damaged = fingerprint("");
        // Files over 200000 bytes get 4 copies and smaller ones get 24. Changing either number
        // changes the damaged fingerprints of the files affected.
        for (const std::string& copy : damagedCopies(content, seed++, content.size() > 200000 ? 4 : 24)) {
            damaged = fingerprint(dumpParse(copy), damaged);
        }
        // A file that is new or whose values differ adds a line already formatted as an entry of
        // kExpected, holding both new values.
        const auto expected = kExpected.find(name);
        if (expected == kExpected.end() || expected->second.intact != intact || expected->second.damaged != damaged) {
            changed += "    {\"" + name + "\", {" + hex(intact) + ", " + hex(damaged) + "}},\n";
        }
    }
    // The check runs once after every file has been processed, so a single run lists all changed
    // files.
    EXPECT_TRUE(changed.empty()) << "fingerprints that differ:\n" << changed;
}

// Parses each odd input whole and then every prefix of it, all chained into one fingerprint.
TEST(DbcGolden, OddInputs) {
    const QuietLog quiet;
    // The chain starts from the bare start value, the same way the damaged fingerprints do.
    uint64_t all = fingerprint("");
    for (const auto& [label, text] : kOddInputs) {
        SCOPED_TRACE(label);
        all = fingerprint(dumpParse(text), all);
        // Cut at every byte: each prefix is a file that ends early.
        const std::string whole(text);
        // Prefixes run from length 0 to one byte short of the whole text, which was parsed just
        // above. An input of n bytes gives n + 1 parses, and the empty input gives only one.
        for (size_t cut = 0; cut < whole.size(); ++cut) all = fingerprint(dumpParse(whole.substr(0, cut)), all);
    }
    // Both sides are compared as hex literals, so on failure the new value appears in the form
    // kOddInputsExpected takes.
    EXPECT_EQ(hex(all), hex(kOddInputsExpected));
}
