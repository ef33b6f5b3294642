// TerminalText.cpp - escaping of control characters for the terminal.
#include "TerminalText.h"

#include <cstdio>

namespace fccollect {
namespace {

void appendEscaped(std::string &out, unsigned char byte) {
    // Four characters and the terminator: byte 0x1B becomes \x1B.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

}  // namespace

std::string terminalSafe(const std::string &text) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // At the end of the text next is 0, outside the C1 range, so a final lone 0xC2 is copied
        // unchanged.
        const unsigned char next =
            i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            appendEscaped(safe, c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            appendEscaped(safe, c);
            appendEscaped(safe, next);
            // Both bytes are written already, so the second is skipped: U+009B comes out as
            // \xC2\x9B.
            ++i;
        } else {
            safe += static_cast<char>(c);
        }
    }
    return safe;
}

}  // namespace fccollect
