// The HotKey file: an INI file with a "LOCK" section and one section per zone, "NO.00" to
// "NO.49", holding the zone's rectangle and the index and code of its four keys. Sections
// and keys compare without regard to case; a UTF-8 signature, CRLF line ends and spaces
// around "=" read as Windows reads them. Saving keeps every other section and key of a file
// that is already there.
#pragma once

#include <cstddef>
#include <string>

#include "hotkeys/records.h"

namespace ostrel {

// Far more than any HotKey file needs, so a wrong file is refused before it is parsed.
inline constexpr std::size_t kMaxHotKeyFileBytes = 1024 * 1024;

// The text of a HotKey file: `existing` (the file's text so far, possibly empty) with the lock
// and every zone's thirteen keys set. False when `existing` is not INI text at all.
bool FormatHotKeyText(const std::string& existing, int lock, const ZoneArray& zones,
                      const ComboArray& combos, std::string& out);

// Reads a HotKey file's text. Missing keys read as 0; Enable keeps its low 8 bits, each corner
// its low 16 bits. The combos take index and code only. Text without a "LOCK" or zone section,
// or with a NUL byte, is not a HotKey file: false with the reason, and the outputs unchanged.
// A file saved as UTF-16 behind its byte-order mark reads as the same text in bytes would, and
// is written back in that form.
bool ParseHotKeyText(const std::string& text, int& lock, ZoneArray& zones, ComboArray& combos,
                     std::string& why);

// Writes the file whole (or not at all). False with a one-line reason naming the path.
bool SaveHotKeyFile(const std::string& path, int lock, const ZoneArray& zones,
                    const ComboArray& combos, std::string& error);

// Reads a regular file of at most kMaxHotKeyFileBytes. False with a one-line reason naming the
// path when it cannot be read or is not a HotKey file; the outputs are then unchanged.
bool LoadHotKeyFile(const std::string& path, int& lock, ZoneArray& zones, ComboArray& combos,
                    std::string& error);

// "NO.07" for zone 7.
std::string ZoneSectionName(int zone);

}  // namespace ostrel
