#include "transport/socket_protocol.h"

#include <cstdio>
#include <string_view>

namespace ostrel {

namespace {

// Characters that cannot travel inside the hello line's path.
bool IsPathChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u != 0x7F;
}

// "0x" followed by one to four hex digits.
std::optional<std::uint16_t> ParseHex16(std::string_view text) {
  if (text.size() < 3 || text.size() > 6 || text[0] != '0' || text[1] != 'x') return std::nullopt;
  unsigned value = 0;
  for (char c : text.substr(2)) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return static_cast<std::uint16_t>(value);
}

// Consumes "key=value" followed by a single space (or the end for the last field).
bool TakeField(std::string_view& rest, std::string_view key, bool last, std::string_view* value) {
  if (rest.substr(0, key.size()) != key || rest.size() <= key.size() || rest[key.size()] != '=') {
    return false;
  }
  rest.remove_prefix(key.size() + 1);
  const std::size_t space = rest.find(' ');
  if (last) {
    if (space != std::string_view::npos) return false;
    *value = rest;
    rest = {};
    return true;
  }
  if (space == std::string_view::npos) return false;
  *value = rest.substr(0, space);
  rest.remove_prefix(space + 1);
  return true;
}

}  // namespace

std::string FormatHelloLine(const HidDeviceEntry& entry) {
  // A path that cannot be sent as it is would make the line unreadable for every client, so
  // its spaces and control characters travel as '_'.
  std::string path = entry.path.empty() ? std::string("frame") : entry.path;
  for (char& c : path) {
    if (!IsPathChar(c)) c = '_';
  }
  char ids[80];
  std::snprintf(ids, sizeof ids, "hid vendor=0x%04x product=0x%04x release=0x%04x path=",
                static_cast<unsigned>(entry.vendorId), static_cast<unsigned>(entry.productId),
                static_cast<unsigned>(entry.releaseNumber));
  return ids + path;
}

std::optional<HidDeviceEntry> ParseHelloLine(const std::string& line) {
  std::string_view rest(line);
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  constexpr std::string_view kPrefix = "hid ";
  if (rest.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  rest.remove_prefix(kPrefix.size());

  std::string_view vendor, product, release, path;
  if (!TakeField(rest, "vendor", false, &vendor) || !TakeField(rest, "product", false, &product) ||
      !TakeField(rest, "release", false, &release) || !TakeField(rest, "path", true, &path)) {
    return std::nullopt;
  }
  const auto vendorId = ParseHex16(vendor);
  const auto productId = ParseHex16(product);
  const auto releaseNumber = ParseHex16(release);
  if (!vendorId || !productId || !releaseNumber || path.empty()) return std::nullopt;
  for (char c : path) {
    if (!IsPathChar(c)) return std::nullopt;
  }

  HidDeviceEntry entry;
  entry.path = std::string(path);
  entry.vendorId = *vendorId;
  entry.productId = *productId;
  entry.releaseNumber = *releaseNumber;
  return entry;
}

}  // namespace ostrel
