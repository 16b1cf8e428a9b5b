#pragma once
// Base64 text (RFC 4648 alphabet with "+" and "/") to bytes: tile data of
// maps and particle images embedded in property lists.

#include <cstddef>
#include <span>
#include <vector>

// Decodes into `out`. Characters outside the alphabet (line breaks, blanks)
// are skipped; decoding stops at the first "=" (nothing after it is read) or
// at the end of the input, where an unfinished group is dropped. Returns 0 and
// the bytes written in `outLength`, or 1 when the padding leaves a group of one
// character (reported on the standard error stream) or `out` is too small.
int base64Decode(std::span<const unsigned char> in, std::span<unsigned char> out, std::size_t& outLength);

// The most bytes `in.size()` characters can decode to.
constexpr std::size_t base64DecodedMaxLength(std::size_t inLength) {
    return inLength / 4 * 3 + inLength % 4;
}

// Decodes into a new buffer; an empty result on error (reported on the
// standard output stream).
std::vector<unsigned char> base64DecodeAlloc(std::span<const unsigned char> in);
