// The first line a served frame sends: any text must parse or be refused, never crash, and
// whatever parses must format back to a line that parses the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transport/socket_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const auto entry = ostrel::ParseHelloLine(line);
  if (!entry) return 0;
  const auto again = ostrel::ParseHelloLine(ostrel::FormatHelloLine(*entry));
  if (!again || again->path != entry->path || again->vendorId != entry->vendorId ||
      again->productId != entry->productId || again->releaseNumber != entry->releaseNumber) {
    std::abort();
  }
  return 0;
}
