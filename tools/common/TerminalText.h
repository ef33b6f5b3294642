// TerminalText.h - text from a camera made safe to print on a terminal, as fc-collect and
// usbcam-sim print it.
#ifndef FC_TOOLS_TERMINALTEXT_H
#define FC_TOOLS_TERMINALTEXT_H

#include <string>

namespace fccollect {

// text with every control character written as "\xHH": the C0 controls and DEL (escape
// sequences, line breaks, bells) and the C1 controls encoded in UTF-8 (U+0080 to U+009F), so
// that a camera's name or serial number can neither move the cursor, rewrite the screen, set
// the window title nor start a line of its own. Printable text comes back unchanged. Pure.
std::string terminalSafe(const std::string &text);

}  // namespace fccollect

#endif
