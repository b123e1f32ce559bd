// Frame layouts and scan offsets of any content: a model is either refused or holds only
// real lamps, fans within their byte count and lists within the store; blocked beams of any
// levels stay inside its tables.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"

namespace {

using namespace ostrel;

// Yields the input bytes in order, and 0 for every read past the end. Any input, even an empty
// one, therefore produces a complete set of fields. Word combines two reads into a value in
// 0..65535.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  int Byte() { return at < size ? data[at++] : 0; }
  int Word() { return Byte() | Byte() << 8; }
};

// Fields are read in a fixed order: lamps, cut start and end, border start and end, then an offset
// count of 0..58 (byte % 59). Each offset is a byte taken as signed, −128..127. Nothing is
// range-checked here; accepting or refusing is left to BeamModel::Build.
ScanAxis ReadAxis(Reader& in) {
  const int lamps = in.Word();
  const int cutStart = in.Byte();
  const int cutEnd = in.Byte();
  const int borderStart = in.Word();
  const int borderEnd = in.Word();
  std::vector<int> offsets(static_cast<std::size_t>(in.Byte() % 59));
  for (int& o : offsets) o = static_cast<std::int8_t>(in.Byte());
  return MakeScanAxis(lamps, cutStart, cutEnd, borderStart, borderEnd, std::move(offsets));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const ScanAxis x = ReadAxis(in);
  const ScanAxis y = ReadAxis(in);
  BeamModel m;
  std::string error;
  // A refused layout must give a reason and leave the model empty.
  if (!BeamModel::Build(x, y, m, &error)) {
    if (error.empty() || !m.Empty()) std::abort();
    return 0;
  }
  // Every emitter and each of its targets must lie within its axis's first..last lamps. The
  // targets summed over all emitters must equal the number of beams.
  std::size_t targets = 0;
  for (int axis : {kScanX, kScanY}) {
    const ScanAxis& a = m.Axis(axis);
    for (int k = 0; k < m.EmitterCount(axis); ++k) {
      const EmitterList e = m.Emitter(axis, k);
      if (e.lamp < a.first || e.lamp > a.last) std::abort();
      for (int t : e.targets) {
        if (t < a.first || t > a.last) std::abort();
      }
      targets += e.targets.size();
    }
  }
  if (targets != m.Beams().size() || m.StoreWords() > kEmitterStoreWords) std::abort();
  std::size_t inFans = 0;
  for (int d = 0; d < kFanDirections; ++d) {
    for (int k = 0; k < m.FanCount(d); ++k) inFans += m.FanBeams(d, k).size();
  }
  // Fan entries, summed over all directions, must total exactly twice the beam count.
  if (inFans != 2 * m.Beams().size()) std::abort();
  // Written as a negation, so a NaN spread also aborts.
  if (!(m.SlopeSpread() >= 0.0f && m.SlopeSpread() <= 0.08f)) std::abort();

  BlockedBeams b;
  b.Prepare(m);
  // The blocked levels are whatever bytes the axis reads left over; this is empty when the reader
  // ran past the end.
  std::vector<std::uint8_t> levels(data + std::min(in.at, size), data + size);
  b.Compute(m, levels);
  if (b.BlockedCount(kScanX) + b.BlockedCount(kScanY) > m.Beams().size()) std::abort();
  return 0;
}
