// The FirmCfg file: an INI file with one section, [FirmwareConfig], holding every field of a
// FirmConfig under its own name. Section and key names compare without regard to case, so a
// file written as "FirmwareConfig" is read from "firmwareConfig"; CRLF line ends, spaces
// around "=", quotes around a value, a UTF-8 signature and 8-bit (Windows code page) text read
// as Windows reads them. Saving into an existing file sets these keys and keeps its other
// sections, keys and comments.
//
// Text: a file is read as UTF-8 when it has the signature or is valid UTF-8, otherwise each
// byte is a Latin-1 character; the values are held as UTF-8. A file is written with CRLF line
// ends in Latin-1 when every character fits (what a Windows tool reads back on a western code
// page), otherwise, or when the existing file was UTF-8, in UTF-8 (keeping its signature).
#pragma once

#include <cstddef>
#include <string>

#include "config/firm_config.h"
#include "config/firm_config_check.h"

namespace ostrel {

inline constexpr const char* kFirmCfgSection = "FirmwareConfig";
// Far more than any FirmCfg file needs, so a wrong file is refused before it is parsed.
inline constexpr std::size_t kMaxFirmCfgFileBytes = 1024 * 1024;

// The file's new bytes: `existing` (the file so far, possibly empty) with every key set.
// False with the reason when `existing` is not text or a value holds a line break.
bool FormatFirmCfgText(const std::string& existing, const FirmConfig& cfg, std::string& out,
                       std::string& why);

// Every key's value as the file holds it (one pair of quotes removed), in the fields' order.
// False with the reason when there is no [FirmwareConfig] section or a key is missing.
bool ReadFirmCfgForm(const std::string& bytes, ConfigForm& form, std::string& why);
// Reads every key and checks the file whole (CheckConfigForm): a value its field does not
// take, a missing key or a missing section makes it no usable file. False with the reason
// ("XMang=9: must be an integer between 0 and 7"), `cfg` untouched.
bool ParseFirmCfgText(const std::string& bytes, FirmConfig& cfg, std::string& why);

// Writes the file whole or not at all, and only a file that LoadFirmCfgFile reads back as `cfg`
// (not one that its other lines make too large). False with a one-line reason naming the path.
bool SaveFirmCfgFile(const std::string& path, const FirmConfig& cfg, std::string& error);
// Reads a regular file of at most kMaxFirmCfgFileBytes. False with a one-line reason naming
// the path; `cfg` is then untouched.
bool LoadFirmCfgFile(const std::string& path, FirmConfig& cfg, std::string& error);

// "FirmCfg_" + the device name, with characters that would make it a path or a broken file
// name replaced by "_".
std::string ProposedFirmCfgName(const std::string& deviceName);

}  // namespace ostrel
