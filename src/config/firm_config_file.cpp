#include "config/firm_config_file.h"

// Only narrow text is handled, so the wide-character converters are left out; Debian's header
// keeps the template bodies behind SI_IMPLEMENTATION, so they are compiled here.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "config/firm_config_check.h"
#include "config/firm_config_io.h"
#include "link/text_codec.h"
#include "platform/whole_file.h"

namespace ostrel {

namespace {

// The two keys written first go under this spelling, the rest under the other; Windows
// compares section names without case, so both are one section.
constexpr const char* kFirstSection = "FirmwareConfig";
constexpr const char* kOtherSection = "firmwareConfig";
constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";
// Stands in for the missing value of a line without "=" while the INI library holds the file
// (its key-only mode hands such a line the value of the line before), so that the line is
// written back as it was.
constexpr std::string_view kBareLine =
    "\x01\x02"
    "bare\x02\x01";

enum class Encoding { kAscii, kUtf8, kLatin1 };

// CSimpleIniA folds ASCII case in section and key names (CSimpleIniCaseA would not); repeated
// keys are looked up as Windows does, the first one counts.
void Configure(CSimpleIniA& ini) {
  ini.SetMultiKey(true);
  ini.SetSpaces(false);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The file's bytes as UTF-8, with the encoding they were in. UTF-16 behind its byte-order mark
// is taken as the UTF-8 it holds; `wide` says which form it was, or kBytes. False, with `why`,
// for UTF-16 that cannot be read.
bool DecodeFile(std::string_view file, std::string& out, Encoding& encoding, bool& signature,
                TextFileForm& wide, std::string& why) {
  std::string decoded;
  if (!DecodeTextFile(file, decoded, wide, why)) return false;
  std::string_view bytes = decoded;
  signature = bytes.substr(0, kUtf8Signature.size()) == kUtf8Signature;
  if (signature) {
    bytes.remove_prefix(kUtf8Signature.size());
    encoding = Encoding::kUtf8;
    out = std::string(bytes);
  } else if (IsAscii(bytes)) {
    encoding = Encoding::kAscii;
    out = std::string(bytes);
  } else if (IsUtf8(bytes)) {
    encoding = Encoding::kUtf8;
    out = std::string(bytes);
  } else {
    encoding = Encoding::kLatin1;
    out = Latin1ToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  return true;
}

// Valid UTF-8 to Latin-1; false when a character lies beyond U+00FF.
bool ToLatin1(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      const auto t = static_cast<unsigned char>(utf8[++i]);
      out += static_cast<char>(((c & 0x03) << 6) | (t & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

// A value as Windows hands it over: one pair of matching quotes around it removed.
std::string Unquote(const char* value) {
  std::string v = value != nullptr ? value : "";
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Calls `f` with each line of `text`, its line end included.
template <typename F>
void ForEachLine(const std::string& text, F&& f) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t next = nl == std::string::npos ? text.size() : nl + 1;
    f(std::string_view(text).substr(at, next - at), next);
    at = next;
  }
}

// Lines that are neither a section, a comment nor a key with "=" get the stand-in value.
std::string MarkBareLines(const std::string& text) {
  std::string out;
  ForEachLine(text, [&](std::string_view line, std::size_t) {
    const std::string_view t = Trim(line);
    const bool bare = !t.empty() && t.front() != ';' && t.front() != '#' && t.front() != '[' &&
                      t.find('=') == std::string_view::npos;
    if (!bare) {
      out += line;
      return;
    }
    out += t;
    out += '=';
    out += kBareLine;
    out += '\n';
  });
  return out;
}

bool IsContentLine(std::string_view line) {
  const std::string_view t = Trim(line);
  return !t.empty() && t.front() != ';' && t.front() != '#';
}

// Comments after the last entry belong to no entry, and the INI library would drop them; they
// are kept aside and written back after everything else. A file of comments only is kept in
// front.
void SplitTrailingComments(const std::string& text, std::string& body, std::string& tail,
                           bool& tailInFront) {
  std::size_t end = std::string::npos;  // the end of the last content line
  ForEachLine(text, [&](std::string_view line, std::size_t next) {
    if (IsContentLine(line)) end = next;
  });
  tailInFront = end == std::string::npos;
  if (tailInFront) {
    body.clear();
    tail = text;
  } else {
    body = text.substr(0, end);
    tail = text.substr(end);
  }
}

// Joins the lines with CRLF and gives the lines without "=" back their own form.
std::string Finish(const std::string& text) {
  std::string out;
  ForEachLine(text, [&](std::string_view line, std::size_t) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const std::string marked = "=" + std::string(kBareLine);
    if (line.size() >= marked.size() && line.substr(line.size() - marked.size()) == marked) {
      line.remove_suffix(marked.size());
    }
    out += line;
    out += "\r\n";
  });
  return out;
}

}  // namespace

bool FormatFirmCfgText(const std::string& existing, const FirmConfig& cfg, std::string& out,
                       std::string& why) {
  Encoding encoding = Encoding::kAscii;
  bool signature = false;
  TextFileForm wide = TextFileForm::kBytes;
  std::string text;
  if (!DecodeFile(existing, text, encoding, signature, wide, why)) return false;
  if (text.find('\0') != std::string::npos) {
    why = "not an INI text file";
    return false;
  }
  const std::vector<ConfigField>& fields = ConfigFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].kind != FieldKind::kText) continue;
    if (TextField(cfg, i).find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      why = fields[i].key + ": a value cannot hold a line break";
      return false;
    }
  }

  std::string body;
  std::string tail;
  bool tailInFront = false;
  SplitTrailingComments(text, body, tail, tailInFront);

  CSimpleIniA ini;
  Configure(ini);
  if (ini.LoadData(MarkBareLines(body)) < 0) {
    why = "not an INI text file";
    return false;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const char* section = i < 2 ? kFirstSection : kOtherSection;
    const std::string value = FieldText(cfg, i);
    ini.SetValue(section, fields[i].key.c_str(), value.c_str(), nullptr, true);
  }
  std::string saved;
  if (ini.Save(saved, false) < 0) {
    why = "cannot format the file";
    return false;
  }
  std::string joined;
  if (tailInFront) {
    joined = tail;
    if (!joined.empty() && joined.back() != '\n') joined += '\n';
    joined += saved;
  } else {
    joined = saved + tail;
  }
  const std::string utf8 = Finish(joined);

  std::string latin1;
  if (wide != TextFileForm::kBytes) {
    out = EncodeTextFile(utf8, wide);  // a UTF-16 file stays UTF-16
  } else if (encoding != Encoding::kUtf8 && ToLatin1(utf8, latin1)) {
    out = latin1;
  } else {
    out = signature ? std::string(kUtf8Signature) + utf8 : utf8;
  }
  return true;
}

bool ReadFirmCfgForm(const std::string& bytes, ConfigForm& form, std::string& why) {
  Encoding encoding = Encoding::kAscii;
  bool signature = false;
  TextFileForm wide = TextFileForm::kBytes;
  std::string text;
  if (!DecodeFile(bytes, text, encoding, signature, wide, why)) return false;
  CSimpleIniA ini;
  Configure(ini);
  if (ini.LoadData(MarkBareLines(text)) < 0 || ini.GetSectionSize(kOtherSection) < 0) {
    why = "not a FirmCfg file (it has no [FirmwareConfig] section)";
    return false;
  }
  const std::vector<ConfigField>& fields = ConfigFields();
  ConfigForm read(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const char* value = ini.GetValue(kOtherSection, fields[i].key.c_str(), nullptr);
    if (value == nullptr) {
      why = fields[i].key + " is missing";
      return false;
    }
    read[i] = Unquote(value);
    if (read[i] == kBareLine) read[i].clear();
  }
  form = std::move(read);
  return true;
}

bool ParseFirmCfgText(const std::string& bytes, FirmConfig& cfg, std::string& why) {
  ConfigForm form;
  if (!ReadFirmCfgForm(bytes, form, why)) return false;
  // Whether the touch points are sent is the frame's business; the write checks them then.
  if (const std::optional<ConfigProblem> problem = CheckConfigForm(form, false)) {
    why = ProblemText(*problem);
    return false;
  }
  cfg = ConfigFromForm(form);
  return true;
}

bool SaveFirmCfgFile(const std::string& path, const FirmConfig& cfg, std::string& error) {
  std::string existing;
  std::string why;
  switch (ReadConfigFile(path, kMaxFirmCfgFileBytes, existing, why)) {
    case ConfigFileRead::kOk:
      break;
    case ConfigFileRead::kMissing:
      existing.clear();
      break;
    case ConfigFileRead::kFailed:
      error = why;
      return false;
  }
  std::string text;
  if (!FormatFirmCfgText(existing, cfg, text, why)) {
    error = path + ": " + why;
    return false;
  }
  // Never a file that LoadFirmCfgFile would refuse: one grown past the size it reads (the
  // other lines of a large file, with their line ends now CRLF) or one whose values it would
  // not take back.
  if (text.size() > kMaxFirmCfgFileBytes) {
    error = path + ": with its other lines the file would be " + std::to_string(text.size()) +
            " bytes, more than a FirmCfg file may hold (" + std::to_string(kMaxFirmCfgFileBytes) +
            "); the old file is kept, export to a new one";
    return false;
  }
  FirmConfig back;
  if (!ParseFirmCfgText(text, back, why) || !(back == cfg)) {
    error = path + ": the file would not read back as written" +
            (why.empty() ? std::string() : ": " + why) + "; nothing was written";
    return false;
  }
  return WriteFileWhole(path, text, error);
}

bool LoadFirmCfgFile(const std::string& path, FirmConfig& cfg, std::string& error) {
  std::string bytes;
  if (ReadConfigFile(path, kMaxFirmCfgFileBytes, bytes, error) != ConfigFileRead::kOk) {
    return false;
  }
  std::string why;
  if (!ParseFirmCfgText(bytes, cfg, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

std::string ProposedFirmCfgName(const std::string& deviceName) {
  std::string name = "FirmCfg_";
  for (char c : deviceName) {
    const auto u = static_cast<unsigned char>(c);
    name += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  return name;
}

}  // namespace ostrel
