/*
 * Converts between Latin-1 bytes, UTF-8 and UTF-16 code units, and reads and writes text files
 * that may be UTF-16 behind a byte-order mark. Every path that produces UTF-8 goes through
 * AppendUtf8. DecodeUtf8 checks one sequence for Utf8ToUtf16, which falls back to taking a single
 * byte as Latin-1 when the check fails. DecodeTextFile reports the form it found, and
 * EncodeTextFile writes that same form back.
 */
#include "link/text_codec.h"

namespace ostrel {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Two bytes cover U+0080..U+07FF: U+00E9 gives 0xC3 0xA9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Decodes one well-formed UTF-8 sequence at text[i]; 0 when there is none.
std::size_t DecodeUtf8(const std::string& text, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string is not decoded, so its lead byte falls to the
  // caller's one-byte fallback.
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string Latin1ToUtf8(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  out.reserve(count);
  // Bytes below 0x80 take one byte and the others take two, so the reserve is only a lower bound.
  for (std::size_t i = 0; i < count; ++i) AppendUtf8(out, bytes[i]);
  return out;
}

std::string FixedTextToUtf8(const std::uint8_t* bytes, std::size_t maxBytes) {
  std::size_t n = 0;
  while (n < maxBytes && bytes[n] != 0) ++n;
  return Latin1ToUtf8(bytes, n);
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    std::size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      // An invalid lead byte is taken as itself: a lone 0xE9 becomes U+00E9, and decoding resumes
      // at the next byte.
      cp = static_cast<std::uint8_t>(text[i]);
      len = 1;
    }
    // Values past U+FFFF are split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
    // gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

bool DecodeTextFile(std::string_view bytes, std::string& text, TextFileForm& form,
                    std::string& why) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  form = TextFileForm::kBytes;
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    form = TextFileForm::kUtf16Le;
  } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    form = TextFileForm::kUtf16Be;
  } else {
    // Without a mark the bytes are kept as they are, valid UTF-8 or not, and form stays kBytes.
    text.assign(bytes);
    return true;
  }
  // The mark and every unit are two bytes each, so an odd total means the last unit is incomplete.
  if (bytes.size() % 2 != 0) {
    why = "a UTF-16 text cut short (an odd number of bytes)";
    return false;
  }
  const bool little = form == TextFileForm::kUtf16Le;
  const auto unit = [&](std::size_t i) -> char32_t {
    return little ? at(i) | at(i + 1) << 8 : at(i) << 8 | at(i + 1);
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  // Starts after the mark, which is not copied into the text.
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    // A high surrogate is joined only when a low one follows it. Otherwise it is rejected below,
    // and so is a low surrogate met first.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 2 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For 0xD83D followed by 0xDE00: 0x10000 + (0x3D << 10) + 0x200 gives U+1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // The offset counts from the start of the file, mark included.
      why = "a UTF-16 text with a surrogate out of its pair at byte " + std::to_string(i);
      return false;
    }
    AppendUtf8(out, cp);
  }
  text = std::move(out);
  return true;
}

std::string EncodeTextFile(const std::string& utf8, TextFileForm form) {
  if (form == TextFileForm::kBytes) return utf8;
  const bool little = form == TextFileForm::kUtf16Le;
  std::string out;
  // U+FEFF is written first so that DecodeTextFile finds the same form when it reads the output
  // back.
  const std::u16string units = u"\uFEFF" + Utf8ToUtf16(utf8);
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    const auto high = static_cast<char>(u >> 8);
    const auto low = static_cast<char>(u & 0xFF);
    // Little-endian puts the low byte first, so the mark becomes FF FE, while big-endian gives FE
    // FF.
    out += little ? low : high;
    out += little ? high : low;
  }
  return out;
}

}  // namespace ostrel
