/*
 * Reads an MDF 4 file into memory and validates it in two passes. The first pass walks every block
 * from address 64 to the end, checking headers, lengths, 8-byte alignment and zero padding, and
 * indexes the blocks by address. The second pass follows links from the header block through the
 * file history, data groups, channel groups, sources, channels and data blocks, marking each block
 * it reaches. load() runs the whole check, and the accessors expose the results: groups with their
 * joined record bytes, the start and history times, the history comment and the blocks no link
 * reached. Only the first problem is kept, and load() returns false whenever one was recorded.
 */
#pragma once

// An MDF 4 reader of its own for the tests, written from the published block layout and sharing
// nothing with the writer: it walks every block of a file, checks what a reader relies on and
// reads the channel groups back.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

class Mf4FileChecker {
public:
    // Raw view of one block. links holds the absolute addresses from its link section, and data
    // holds every byte after the links up to the block length.
    struct Block {
        std::string id; // "HD", "DG", ...
        uint64_t length = 0;
        std::vector<uint64_t> links;
        std::string data;
    };
    // Fields taken from a CN block's data section at fixed offsets. The flags bit with value 2
    // says that invalBitPos is meaningful.
    struct Channel {
        std::string name;
        std::string unit;
        uint8_t type = 0;
        uint8_t syncType = 0;
        uint8_t dataType = 0;
        uint32_t byteOffset = 0;
        uint32_t bitCount = 0;
        uint32_t flags = 0;
        uint32_t invalBitPos = 0;
    };
    // One data group with its single channel group. It holds cycleCount records of recordSize
    // bytes each, with the data bytes first and the invalidation bytes after them.
    struct Group {
        std::string acquisitionName;
        std::string sourceName;
        uint8_t sourceType = 0;
        uint8_t busType = 0;
        uint64_t cycleCount = 0;
        uint32_t dataBytes = 0;
        uint32_t invalBytes = 0;
        std::vector<Channel> channels; // master first, in link order
        std::string records;           // all record bytes, DT blocks joined
        std::size_t dataBlockCount = 0;

        // For example, three value channels plus the master give 4 x 8 = 32 data bytes and one
        // invalidation byte, so each record is 33 bytes.
        std::size_t recordSize() const { return dataBytes + invalBytes; }
        const char* record(std::size_t i) const { return records.data() + i * recordSize(); }
        // Reads 8 bytes at the channel's offset as a double, so it suits only 64-bit float
        // channels. record must be below cycleCount and channel below channels.size().
        double value(std::size_t record, std::size_t channel) const
        {
            double v = 0;
            std::memcpy(&v, this->record(record) + channels[channel].byteOffset, 8);
            return v;
        }
        // The channel's invalidation bit in that record (false when it has none).
        bool invalid(std::size_t record, std::size_t channel) const
        {
            const Channel& c = channels[channel];
            if (!(c.flags & 2))
                return false;
            const char* inval = this->record(record) + dataBytes;
            // invalBitPos counts bits across all invalidation bytes, so position 9 is bit 1 of the
            // second byte.
            return (static_cast<uint8_t>(inval[c.invalBitPos / 8]) >> (c.invalBitPos % 8)) & 1;
        }
    };

    // Reads and checks the whole file; false with the first problem found.
    bool load(const std::string& path)
    {
        // A missing file leaves the content empty, which check() rejects as too short. Blocks,
        // groups and the problem text are not cleared, so each checker object is loaded once.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        m_file = content.str();
        return check();
    }

    const std::string& problem() const { return m_problem; }
    const std::vector<Group>& groups() const { return m_groups; }
    uint64_t startTimeNs() const { return m_startTimeNs; }
    uint64_t historyTimeNs() const { return m_historyTimeNs; }
    const std::string& historyComment() const { return m_comment; }
    // The blocks no link of the header's tree reaches, by identifier in file order.
    const std::vector<std::string>& unlinkedBlocks() const { return m_unlinked; }
    // Every block in file order by address.
    const std::map<uint64_t, Block>& blocks() const { return m_blocks; }

private:
    // A read that would run past the end returns a zero value instead of failing. Short data
    // sections therefore read as zeros and are caught by the structural size checks.
    template <typename T>
    T get(const std::string& bytes, std::size_t offset) const
    {
        T v {};
        if (offset + sizeof(T) <= bytes.size())
            std::memcpy(&v, bytes.data() + offset, sizeof(T));
        return v;
    }

    // Keeps only the first problem, so the message names the original cause rather than a
    // follow-on error. It returns false so that callers can write return fail(...).
    bool fail(const std::string& text)
    {
        if (m_problem.empty())
            m_problem = text;
        return false;
    }

    // The block at a link, which must be one of `ids`.
    const Block* follow(uint64_t link, const std::set<std::string>& ids, const std::string& what)
    {
        // Needs the exact start address of a block, checks the block's id against the allowed set,
        // and records the address as reached. On either failure it records a problem and returns
        // null.
        const auto found = m_blocks.find(link);
        if (found == m_blocks.end()) {
            fail(what + " links to " + std::to_string(link) + ", where no block starts");
            return nullptr;
        }
        if (!ids.count(found->second.id)) {
            fail(what + " links to a " + found->second.id + " block");
            return nullptr;
        }
        m_reached.insert(link);
        return &found->second;
    }

    // A zero link means no text and gives an empty string. A missing or misplaced closing zero is
    // recorded as a problem, but the text up to the first zero is still returned. Parsing
    // therefore continues, and load() still ends false.
    std::string text(uint64_t link, const std::string& what)
    {
        if (link == 0)
            return std::string();
        const Block* block = follow(link, {"TX", "MD"}, what);
        if (!block)
            return std::string();
        if (block->data.empty() || block->data.back() != '\0')
            fail(what + ": text without its closing zero byte");
        const std::size_t end = block->data.find('\0');
        if (end + 1 != block->data.size())
            fail(what + ": text has bytes after its zero byte");
        return block->data.substr(0, end);
    }

    bool check()
    {
        const std::string& f = m_file;
        // The smallest possible file is the 64-byte identification block plus the 104-byte header
        // block.
        if (f.size() < 64 + 104)
            return fail("file too short");
        if (f.size() % 8 != 0)
            return fail("file length is not a multiple of 8");
        // These are fixed 8-byte fields: the file identifier, the version text and the program
        // identifier.
        if (f.compare(0, 8, "MDF     ") != 0 || f.compare(8, 8, "4.10    ") != 0 || f.compare(16, 8, "TarvoStd") != 0)
            return fail("identification block");
        // The version number 410 sits at offset 28, and the two 16-bit fields at offsets 60 and 62
        // must be zero.
        if (get<uint16_t>(f, 28) != 410 || get<uint16_t>(f, 60) != 0 || get<uint16_t>(f, 62) != 0)
            return fail("identification numbers");

        // Every block from the header to the end, each at the next multiple of 8 after the one before,
        // with nothing but zero padding between them.
        uint64_t at = 64;
        while (at < f.size()) {
            const uint64_t start = at;
            if (at % 8 != 0)
                return fail("block at an address that is not a multiple of 8");
            // A block header is "##", two id characters, four reserved bytes, an 8-byte length and
            // an 8-byte link count. The links and then the data follow it.
            if (f.compare(at, 2, "##") != 0)
                return fail("no block header at " + std::to_string(at));
            Block block;
            block.id = f.substr(at + 2, 2);
            if (get<uint32_t>(f, at + 4) != 0)
                return fail("reserved header bytes not zero");
            block.length = get<uint64_t>(f, at + 8);
            const uint64_t linkCount = get<uint64_t>(f, at + 16);
            // The length must cover at least the 24-byte header plus 8 bytes per link, and the
            // block must end inside the file.
            if (block.length < 24 + 8 * linkCount || at + block.length > f.size())
                return fail(block.id + " block length " + std::to_string(block.length) + " does not fit");
            for (uint64_t i = 0; i < linkCount; ++i)
                block.links.push_back(get<uint64_t>(f, at + 24 + 8 * i));
            block.data = f.substr(at + 24 + 8 * linkCount, block.length - 24 - 8 * linkCount);
            static const std::set<std::string> known = {"HD", "FH", "MD", "TX", "DG", "CG", "SI", "CN", "DT", "DL"};
            if (!known.count(block.id))
                return fail("unknown block " + block.id);
            const uint64_t end = at + block.length;
            // Rounds the end up to a multiple of 8. A TX block of length 29 at address 64 ends at
            // 93, so the next block must start at 96, and bytes 93 to 95 must be zero.
            at = (end + 7) / 8 * 8;
            for (uint64_t p = end; p < at && p < f.size(); ++p) {
                if (f[p] != '\0')
                    return fail("padding that is not zero");
            }
            // Blocks are keyed by start address, so the map iterates in file order and follow()
            // can demand that a link point exactly at a block start.
            m_blocks.emplace(start, std::move(block));
        }
        // Every non-zero link must be 8-aligned and land on a block start found in the walk above.
        for (const auto& [address, block] : m_blocks) {
            for (uint64_t link : block.links) {
                if (link != 0 && (link % 8 != 0 || !m_blocks.count(link)))
                    return fail(block.id + " block has a link to no block");
            }
        }

        // The map's first entry is the lowest address, and the walk began at 64.
        const Block& hd = m_blocks.begin()->second;
        if (m_blocks.begin()->first != 64 || hd.id != "HD" || hd.length != 104 || hd.links.size() != 6)
            return fail("header block");
        m_reached.insert(64);
        m_startTimeNs = get<uint64_t>(hd.data, 0);
        // Only the first-data-group link and the file history link may be set; the other four
        // header links must be zero.
        for (int i = 2; i < 6; ++i) {
            if (hd.links[i] != 0)
                return fail("unexpected header link");
        }
        const Block* fh = follow(hd.links[1], {"FH"}, "hd_fh_first");
        if (!fh)
            return false;
        // Allows exactly one history entry: no next-FH link and a 16-byte data section whose first
        // 8 bytes are the time in nanoseconds.
        if (fh->links.size() != 2 || fh->links[0] != 0 || fh->data.size() != 16)
            return fail("file history block");
        m_historyTimeNs = get<uint64_t>(fh->data, 0);
        m_comment = text(fh->links[1], "fh_md_comment");

        // Walks the data group chain through each DG's first link until that link is zero.
        for (uint64_t dgLink = hd.links[0]; dgLink != 0;) {
            const Block* dg = follow(dgLink, {"DG"}, "data group link");
            if (!dg)
                return false;
            // The first data byte is the record id size in the MDF 4 layout and must be zero.
            if (dg->links.size() != 4 || dg->data.size() != 8 || dg->data[0] != 0)
                return fail("data group block");
            if (!readGroup(*dg))
                return false;
            dgLink = dg->links[0];
        }
        // Any block whose address no follow() call reached is listed by id, in address order.
        for (const auto& [address, block] : m_blocks) {
            if (!m_reached.count(address))
                m_unlinked.push_back(block.id);
        }
        // Problems found in text() set m_problem without returning early, so the result comes from
        // m_problem rather than from the walk.
        return m_problem.empty();
    }

    bool readGroup(const Block& dg)
    {
        Group group;
        const Block* cg = follow(dg.links[1], {"CG"}, "dg_cg_first");
        if (!cg)
            return false;
        // A non-zero next-CG link is rejected, so each data group carries exactly one channel
        // group.
        if (cg->links.size() != 6 || cg->data.size() != 32 || cg->links[0] != 0)
            return fail("channel group block");
        group.acquisitionName = text(cg->links[2], "cg_tx_acq_name");
        group.cycleCount = get<uint64_t>(cg->data, 8);
        // The path separator at offset 18 must be a dot.
        if (get<uint16_t>(cg->data, 18) != '.')
            return fail("path separator");
        group.dataBytes = get<uint32_t>(cg->data, 24);
        group.invalBytes = get<uint32_t>(cg->data, 28);
        // The source block is optional. When it is present, its name link and its two type bytes
        // are read.
        if (const Block* si = cg->links[3] ? follow(cg->links[3], {"SI"}, "cg_si_acq_source") : nullptr) {
            group.sourceName = text(si->links[0], "si_tx_name");
            group.sourceType = static_cast<uint8_t>(si->data[0]);
            group.busType = static_cast<uint8_t>(si->data[1]);
        }
        // Channels are kept in link order from the first CN link, so channels[0] is the channel
        // the writer linked first.
        for (uint64_t cnLink = cg->links[1]; cnLink != 0;) {
            const Block* cn = follow(cnLink, {"CN"}, "channel link");
            if (!cn)
                return false;
            if (cn->links.size() != 8 || cn->data.size() != 72)
                return fail("channel block");
            Channel c;
            c.name = text(cn->links[2], "cn_tx_name");
            c.unit = text(cn->links[6], "cn_md_unit");
            c.type = static_cast<uint8_t>(cn->data[0]);
            c.syncType = static_cast<uint8_t>(cn->data[1]);
            c.dataType = static_cast<uint8_t>(cn->data[2]);
            c.byteOffset = get<uint32_t>(cn->data, 4);
            c.bitCount = get<uint32_t>(cn->data, 8);
            c.flags = get<uint32_t>(cn->data, 12);
            c.invalBitPos = get<uint32_t>(cn->data, 16);
            // Counts only whole bytes of bitCount: a 64-bit channel at offset 24 needs at least 32
            // data bytes.
            if (c.byteOffset + c.bitCount / 8 > group.dataBytes)
                return fail("channel " + c.name + " lies outside the record");
            // With one invalidation byte, only bit positions 0 to 7 are allowed.
            if ((c.flags & 2) && c.invalBitPos >= 8 * group.invalBytes)
                return fail("channel " + c.name + " has its invalidation bit outside the record");
            group.channels.push_back(c);
            cnLink = cn->links[0];
        }

        // The records: one DT, or a DL whose offsets add up the sizes of its DT blocks.
        const uint64_t dataLink = dg.links[2];
        // A zero data link means no records, and the final size check accepts that only when
        // cycleCount is zero.
        if (dataLink != 0) {
            const Block* data = follow(dataLink, {"DT", "DL"}, "dg_data");
            if (!data)
                return false;
            if (data->id == "DT") {
                group.records = data->data;
                group.dataBlockCount = 1;
            } else {
                // A DL holds a zero flags byte, the DT count at offset 4, then one 8-byte offset
                // per DT. Its links are a zero next-DL link followed by the DT links.
                const uint32_t count = get<uint32_t>(data->data, 4);
                if (data->data[0] != 0 || data->links.size() != 1u + count || data->links[0] != 0
                    || data->data.size() != 8 + 8 * std::size_t(count))
                    return fail("data list block");
                for (uint32_t i = 0; i < count; ++i) {
                    // Each offset must equal the number of bytes joined so far. With DT blocks of
                    // 1000 and 500 bytes, the offsets must be 0 and 1000.
                    if (get<uint64_t>(data->data, 8 + 8 * i) != group.records.size())
                        return fail("data list offset " + std::to_string(i));
                    const Block* dt = follow(data->links[1 + i], {"DT"}, "dl_data");
                    if (!dt)
                        return false;
                    group.records += dt->data;
                }
                group.dataBlockCount = count;
            }
        }
        // The total record bytes must equal cycleCount x recordSize; for example, 2 records of 33
        // bytes need exactly 66 bytes.
        if (group.records.size() != group.cycleCount * group.recordSize())
            return fail("group " + group.acquisitionName + " holds " + std::to_string(group.records.size())
                        + " record bytes for " + std::to_string(group.cycleCount) + " records");
        m_groups.push_back(std::move(group));
        return true;
    }

    std::string m_file;
    std::string m_problem;
    // Filled by the block walk in check() and read by every later link check.
    std::map<uint64_t, Block> m_blocks;
    // Addresses visited through follow(), plus the header, are compared against m_blocks to list
    // the unlinked blocks.
    std::set<uint64_t> m_reached;
    std::vector<std::string> m_unlinked;
    std::vector<Group> m_groups;
    uint64_t m_startTimeNs = 0;
    uint64_t m_historyTimeNs = 0;
    std::string m_comment;
};

} // namespace TestSupport
