#include "common/Inflateheader.h"

#include <algorithm>

namespace vt {

namespace {

// The stream's bits in order: `count` bits held (lowest first), then the bytes, read into a
// 64-bit window a byte at a time as it runs low.
class Bits {
public:
    Bits(uint64_t held, int count, std::string_view bytes)
        : window_(count >= 64 ? held : held & ((uint64_t(1) << count) - 1)), count_(count),
          p_(reinterpret_cast<const uint8_t *>(bytes.data())), end_(p_ + bytes.size())
    {
    }
    // The next n bits (n <= 16), lowest first; false when the bits here end first.
    bool take(int n, unsigned &v)
    {
        if (!fill(n))
            return false;
        v = unsigned(window_ & ((uint64_t(1) << n) - 1));
        drop(n);
        return true;
    }
    // The next n bits (n <= 16) as far as there are any, the missing ones 0; how many there are.
    int peek(int n, unsigned &v)
    {
        fill(n);
        v = unsigned(window_ & ((uint64_t(1) << n) - 1));
        return std::min(n, count_);
    }
    void drop(int n)
    {
        window_ >>= n;
        count_ -= n;
    }

private:
    bool fill(int n)
    {
        while (count_ < n && count_ <= 56 && p_ < end_) {
            window_ |= uint64_t(*p_++) << count_;
            count_ += 8;
        }
        return count_ >= n;
    }
    uint64_t window_;
    int count_;
    const uint8_t *p_, *end_;
};

// Left of the code space by codewords of these lengths, in 2^-15: 0 complete, above 0 codewords
// unused, below 0 over-subscribed; longest is the longest codeword.
long spaceLeft(const uint8_t *lengths, int n, int &longest)
{
    long left = 1L << 15;
    longest = 0;
    for (int i = 0; i < n; ++i)
        if (lengths[i]) {
            left -= 1L << (15 - lengths[i]);
            longest = std::max<int>(longest, lengths[i]);
        }
    return left;
}

// The code-length code (complete, codewords of at most 7 bits) as a table of every 7 bits the
// stream may hold next: the symbol they start with and its codeword's length. One look a symbol
// instead of a bit at a time: a header of some 300 lengths is read for every block.
struct CodeLengthTable {
    uint8_t symbol[128], length[128];
    explicit CodeLengthTable(const uint8_t codeLengths[19])
    {
        int count[8] = {};
        for (int s = 0; s < 19; ++s)
            ++count[codeLengths[s]];
        count[0] = 0;
        int next[8] = {};
        for (int l = 1, code = 0; l <= 7; ++l) {
            code = (code + count[l - 1]) << 1;
            next[l] = code;
        }
        for (int s = 0; s < 19; ++s) {
            const int l = codeLengths[s];
            if (l == 0)
                continue;
            // canonical codewords go first bit first: the table is indexed by them reversed
            const int code = next[l]++;
            int reversed = 0;
            for (int i = 0; i < l; ++i)
                reversed |= ((code >> i) & 1) << (l - 1 - i);
            for (int fill = reversed; fill < 128; fill += 1 << l) {
                symbol[fill] = uint8_t(s);
                length[fill] = uint8_t(l);
            }
        }
    }
    BlockHeader read(Bits &in, int &s) const
    {
        unsigned v;
        const int have = in.peek(7, v);
        if (length[v] > have)
            return BlockHeader::MoreBits;
        s = symbol[v];
        in.drop(length[v]);
        return BlockHeader::Sound;
    }
};

} // namespace

BlockHeader CheckBlockHeader(uint64_t held, int heldBits, std::string_view bytes)
{
    Bits in(held, heldBits, bytes);
    unsigned head, hlit, hdist, hclen;
    if (!in.take(3, head))
        return BlockHeader::MoreBits;
    if ((head >> 1) != 2)
        return BlockHeader::Sound;
    if (!in.take(5, hlit) || !in.take(5, hdist) || !in.take(4, hclen))
        return BlockHeader::MoreBits;
    const int literals = int(hlit) + 257, distances = int(hdist) + 1;
    if (literals > 286 || distances > 30)
        return BlockHeader::Damaged;
    static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < hclen + 4; ++i) {
        unsigned l;
        if (!in.take(3, l))
            return BlockHeader::MoreBits;
        codeLengths[kOrder[i]] = uint8_t(l);
    }
    int longest = 0;
    if (spaceLeft(codeLengths, 19, longest) != 0)
        return BlockHeader::Damaged; // the code-length code must be complete
    const CodeLengthTable table(codeLengths);

    uint8_t lengths[286 + 30] = {};
    const int total = literals + distances;
    for (int i = 0; i < total;) {
        int symbol = 0;
        if (const BlockHeader v = table.read(in, symbol); v != BlockHeader::Sound)
            return v;
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        unsigned extra;
        int repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0)
                return BlockHeader::Damaged; // nothing to repeat
            value = lengths[i - 1];
            if (!in.take(2, extra))
                return BlockHeader::MoreBits;
            repeat = 3 + int(extra);
        } else if (symbol == 17) {
            if (!in.take(3, extra))
                return BlockHeader::MoreBits;
            repeat = 3 + int(extra);
        } else {
            if (!in.take(7, extra))
                return BlockHeader::MoreBits;
            repeat = 11 + int(extra);
        }
        if (i + repeat > total)
            return BlockHeader::Damaged;
        while (repeat--)
            lengths[i++] = value;
    }
    if (lengths[256] == 0)
        return BlockHeader::Damaged; // no end-of-block code
    const long literalLeft = spaceLeft(lengths, literals, longest);
    if (literalLeft < 0 || (literalLeft > 0 && longest != 1))
        return BlockHeader::Damaged;
    const long distanceLeft = spaceLeft(lengths + literals, distances, longest);
    if (distanceLeft < 0 || (distanceLeft > 0 && longest > 1))
        return BlockHeader::Damaged;
    return BlockHeader::Sound;
}

} // namespace vt
