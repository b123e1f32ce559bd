/*
 * Keeps one global lookup function pointer that Tr passes each text through. Without a lookup the
 * text is returned unchanged. TrFormat translates first and then fills the %1 to %9 placeholders,
 * so a translation may reorder them.
 */
#include "platform/ui_text.h"

#include <atomic>

namespace ostrel {

namespace {

// Workers paint texts too; the lookup is set before they start and read without a lock.
std::atomic<TextLookup> installed{nullptr};

}  // namespace

void SetTextLookup(TextLookup lookup) {
  // The release store pairs with the acquire load in Tr, so a worker sees a lookup that was stored
  // before it started.
  installed.store(lookup, std::memory_order_release);
}

std::string Tr(const char* source) {
  // A null source gives an empty string without consulting the lookup.
  if (source == nullptr) return {};
  const TextLookup lookup = installed.load(std::memory_order_acquire);
  return lookup != nullptr ? lookup(source) : std::string(source);
}

std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only one digit is read: "%0" and "%%" are copied as they are, and "%10" becomes the first
    // argument followed by "0".
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      // A placeholder beyond the arguments is copied literally: "%3" with two arguments stays
      // "%3".
      if (n < args.size()) {
        out += *(args.begin() + n);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string TrFormat(const char* source, std::initializer_list<std::string_view> args) {
  return FillPlaceholders(Tr(source), args);
}

}  // namespace ostrel
