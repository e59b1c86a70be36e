#include "common/Inflateheader.h"

#include <algorithm>

namespace vt {

namespace {

// The stream's bits in order: `count` bits held (lowest first), then the bytes.
class Bits {
public:
    Bits(uint64_t held, int count, std::string_view bytes)
        : held_(held), count_(count), p_(reinterpret_cast<const uint8_t *>(bytes.data())), end_(p_ + bytes.size())
    {
    }
    // The next n bits (n <= 16), lowest first; false when the bits here end first.
    bool take(int n, unsigned &v)
    {
        v = 0;
        for (int i = 0; i < n; ++i) {
            unsigned bit;
            if (count_ > 0) {
                bit = unsigned(held_ & 1);
                held_ >>= 1;
                --count_;
            } else if (p_ < end_) {
                bit = (*p_ >> shift_) & 1;
                if (++shift_ == 8) {
                    shift_ = 0;
                    ++p_;
                }
            } else {
                return false;
            }
            v |= bit << i;
        }
        return true;
    }

private:
    uint64_t held_;
    int count_;
    const uint8_t *p_, *end_;
    int shift_ = 0;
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

// One symbol of the code-length code (codewords of at most 7 bits), as a canonical decoder reads it.
BlockHeader codeLengthSymbol(Bits &in, const int count[8], const int symbols[19], int &symbol)
{
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= 7; ++length) {
        unsigned bit;
        if (!in.take(1, bit))
            return BlockHeader::MoreBits;
        code |= int(bit);
        if (code - count[length] < first) {
            symbol = symbols[index + code - first];
            return BlockHeader::Sound;
        }
        index += count[length];
        first = (first + count[length]) << 1;
        code <<= 1;
    }
    return BlockHeader::Damaged;
}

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
    int count[8] = {}, offsets[8] = {}, symbols[19];
    for (uint8_t l : codeLengths)
        ++count[l];
    count[0] = 0;
    for (int l = 1; l < 7; ++l)
        offsets[l + 1] = offsets[l] + count[l];
    for (int s = 0; s < 19; ++s)
        if (codeLengths[s])
            symbols[offsets[codeLengths[s]]++] = s;

    uint8_t lengths[286 + 30] = {};
    const int total = literals + distances;
    for (int i = 0; i < total;) {
        int symbol = 0;
        if (const BlockHeader v = codeLengthSymbol(in, count, symbols, symbol); v != BlockHeader::Sound)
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
