// Board layout texts of any content: parsing stays inside the reply.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/device_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ostrel::Report reply{};
  std::memcpy(reply.data() + 16, data, std::min<std::size_t>(size, 48));
  std::vector<int> x, y;
  ostrel::ParseBoardLayout(reply, x, y);
  // Every board uses at least one byte of the 48 the layout may take.
  if (x.size() + y.size() > 48) std::abort();
  return 0;
}
