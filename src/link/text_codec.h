// Conversions between the frame's single-byte texts and the UTF-8 strings the tool keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// One code point (at most U+10FFFF) appended as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Each byte taken as the code point U+0000..U+00FF, encoded as UTF-8. NUL bytes are kept.
std::string Latin1ToUtf8(const std::uint8_t* bytes, std::size_t count);

// A fixed field of 8-bit text: ends at the first NUL or after maxBytes; ASCII is kept and
// any other byte is read as Latin-1.
std::string FixedTextToUtf8(const std::uint8_t* bytes, std::size_t maxBytes);

// UTF-8 to UTF-16 code units. A byte that does not start a valid sequence is taken as the
// Latin-1 character of that value, so that no input byte is dropped.
std::u16string Utf8ToUtf16(const std::string& text);

// How a text file a user gives is stored: as bytes, or as UTF-16 behind its byte-order mark
// (what Windows Notepad saves as "Unicode" and "Unicode big endian").
enum class TextFileForm { kBytes, kUtf16Le, kUtf16Be };

// A text file's content for the readers of INI files: UTF-16 behind its mark as UTF-8, any
// other file's bytes as they are. False, with `why`, for UTF-16 that is cut short or holds a
// surrogate without its pair.
bool DecodeTextFile(std::string_view bytes, std::string& text, TextFileForm& form,
                    std::string& why);
// UTF-8 text in the form it was read in, with the byte-order mark for UTF-16.
std::string EncodeTextFile(const std::string& utf8, TextFileForm form);

}  // namespace ostrel
