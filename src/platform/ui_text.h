// The texts the desktop tool shows, in the tool's own words (Chinese and English as the system
// has them), and how they reach the user's language. A text is marked with OSTREL_TR where it
// is written, so that lupdate collects it into translations/*.ts, and looked up where it is
// shown: Tr() here, or ui::Tr() in the Qt layer, both in the one catalogue "ostrel". The Qt
// layer installs the lookup; without one (the command line, tests of the pages' logic) every
// text stays as written. Never look up a text that came from the frame or from a file.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Marks `text` for lupdate and leaves it as it is. `context` is always "ostrel": one catalogue,
// so that a text reads the same on every page.
#define OSTREL_TR(context, text) text

namespace ostrel {

// The catalogue's name, the context of every OSTREL_TR text.
inline constexpr const char* kTextContext = "ostrel";

// Looks up a source text (UTF-8); returns its translation, or the source when it has none.
using TextLookup = std::string (*)(const char* source);

// Installed once by the desktop tool before any window or worker starts; nullptr removes it.
void SetTextLookup(TextLookup lookup);

// The text in the user's language: its translation, else the source itself.
std::string Tr(const char* source);
inline std::string Tr(const std::string& source) {
  return Tr(source.c_str());
}

// Tr(source) with %1 … %9 replaced by `args` in order, as QString::arg does, so that a
// translation may move the parts; a placeholder without an argument stays as it is.
std::string TrFormat(const char* source, std::initializer_list<std::string_view> args);

// The same replacement without the lookup.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace ostrel
