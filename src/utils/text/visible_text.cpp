/*
 * Turns text of unknown content into something a message can show on a terminal. One helper
 * decodes the text character by character, copies what is harmless and escapes the rest, and
 * reports how many bytes it took, from which the cutting functions tell whether anything was left
 * out. The last function only cuts and escapes nothing, so its result still needs escaping before
 * it is displayed.
 */
#include "utils/text/visible_text.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "utils/text/utf8.hpp"

namespace velmok::utils::text {

namespace {

// Makes `text` visible, stopping after `characters` characters; returns how
// many bytes of it were taken.
std::size_t appendVisible(std::string& out, std::string_view text, bool keepLineBreaks, std::size_t characters) {
    char escape[12];
    std::size_t i = 0;
    for (std::size_t shown = 0; i < text.size() && shown < characters; ++shown) {
        const Utf8Char c = decodeUtf8(text, i);
        if (c.length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escape;
            // Only the one bad byte is passed over, so a valid character right after it is still
            // decoded from its own first byte.
            ++i;
            continue;
        }
        const bool kept = c.codePoint == '\t' || (keepLineBreaks && c.codePoint == '\n');
        if (!kept && actsOnTheDisplay(c.codePoint)) {
            if (c.codePoint < 0x80) {
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c.codePoint));
            } else {
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c.codePoint));
            }
            out += escape;
        } else {
            out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return i;
}

}  // namespace

std::string visibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each character takes at least one byte, so a limit of text.size() characters never cuts.
    appendVisible(out, text, false, text.size());
    return out;
}

std::string visibleLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendVisible(out, text, true, text.size());
    return out;
}

std::string quotedText(std::string_view text, std::size_t characters) {
    std::string out;
    const std::size_t taken = appendVisible(out, text, false, characters);
    if (taken < text.size()) {
        out += "\xE2\x80\xA6 (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

std::string shownPath(std::string_view path, std::size_t bytes) {
    // Each character as shown; a byte that is not UTF-8 is one of its own.
    std::vector<std::string> shown;
    std::size_t total = 0;
    // The step equals what appendVisible takes for one character, so the pieces neither overlap
    // nor skip a byte.
    for (std::size_t i = 0; i < path.size(); i += std::max<std::size_t>(decodeUtf8(path, i).length, 1)) {
        shown.emplace_back();
        appendVisible(shown.back(), path.substr(i), false, 1);
        total += shown.back().size();
    }
    if (total <= bytes) return visibleText(path);
    // A quarter goes to the start and the rest to the end: 80 and 240 of 320 bytes. The ellipsis
    // and the byte count come on top of that.
    const std::size_t headBytes = bytes / 4;
    std::size_t head = 0;
    std::string out;
    for (std::size_t used = 0; head < shown.size() && used + shown[head].size() <= headBytes; ++head) {
        used += shown[head].size();
        out += shown[head];
    }
    std::size_t tail = shown.size();
    // Stopping at head keeps a character from being shown twice. Whole pieces are taken, so no
    // escape or UTF-8 sequence is split.
    for (std::size_t used = 0; tail > head && used + shown[tail - 1].size() <= bytes - headBytes; --tail) {
        used += shown[tail - 1].size();
    }
    out += "\xE2\x80\xA6";
    for (std::size_t i = tail; i < shown.size(); ++i) out += shown[i];
    out += " (" + std::to_string(path.size()) + " bytes)";
    return out;
}

std::string boundedText(std::string_view text, std::size_t characters) {
    std::size_t taken = 0;
    for (std::size_t shown = 0; taken < text.size() && shown < characters; ++shown) {
        taken += std::max<std::size_t>(decodeUtf8(text, taken).length, 1);
    }
    std::string out(text.substr(0, taken));
    if (taken < text.size()) out += "\xE2\x80\xA6 (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace velmok::utils::text
