#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmok::utils::text {

// One character of UTF-8 text: its code point and how many bytes it takes.
// `length` is 0 where the bytes at the position are not a well-formed
// sequence (a lone continuation byte, a cut or overlong sequence, a
// surrogate, a code point past U+10FFFF).
struct Utf8Char {
    std::uint32_t codePoint = 0;
    std::size_t length = 0;
};

inline Utf8Char decodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    std::uint32_t cp = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07u, least = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0u) != 0x80u) return {};
        cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length};
}

// Characters a terminal or a text view acts on instead of showing: the C0
// controls, DEL, the C1 controls (U+0080 to U+009F, among them the 8-bit
// escape U+009B) and the bidirectional embeddings, overrides and isolates,
// which reorder what follows them on the line.
inline bool actsOnTheDisplay(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

}  // namespace velmok::utils::text
