#pragma once
// zlib's rules for a deflate block's header. ISA-L's inflater takes a Huffman code that leaves
// codewords unused, which zlib refuses unless it is a single codeword of one bit (or a distance
// code of none), so a damaged stream would give text by one inflater and none by the other; the
// inflater reads each header here first. Of a stored or fixed block (whose rules both keep alike)
// only the type is read.
#include <cstdint>
#include <string_view>

namespace vt {

enum class BlockHeader { Sound, Damaged, MoreBits };

// The header of the block whose first bit is the lowest of `held` (heldBits bits of it, then the
// bytes follow); MoreBits when it runs past them.
BlockHeader CheckBlockHeader(uint64_t held, int heldBits, std::string_view bytes);

} // namespace vt
