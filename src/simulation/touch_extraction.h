// The seam between the blocked beams of a scanned frame and the tracker: a touch extraction
// turns the frame's shadows into located touches with their outlines. The pipeline calls it
// once per located frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"
#include "simulation/touch_record.h"

namespace ostrel {

inline constexpr int kMaxOutlinePoints = 32;

struct OutlinePoint {
  float x = 0;  // millimetres
  float y = 0;

  bool operator==(const OutlinePoint&) const = default;
};

struct Outline {
  std::array<OutlinePoint, kMaxOutlinePoints> points{};
  int count = 0;

  bool operator==(const Outline&) const = default;
};

// What one frame hands the extraction. The lamp marks in `blocked` are the extraction's to
// clear as it visits each marked fan.
struct ExtractionInput {
  const BeamModel& model;
  BlockedBeams& blocked;
  std::span<const std::uint8_t> levels;  // one per beam, for LevelPercent
  std::span<const TouchHint> hints;      // the tracker's predictions of the previous frame
};

// At most kMaxFrameTouches touches, each with the outline polygon it was located from.
struct ExtractionOutput {
  std::array<TouchRecord, kMaxFrameTouches> touches{};
  std::array<Outline, kMaxFrameTouches> outlines{};
  int count = 0;
};

class TouchExtraction {
 public:
  virtual ~TouchExtraction() = default;
  // False while the extraction is not built: it then never locates a touch, and a user of
  // the simulation should be told so.
  virtual bool Locates() const = 0;
  // A run starts: forget everything about earlier frames.
  virtual void Reset() = 0;
  // One scanned frame into `out` (count set; nothing is allocated).
  virtual void Extract(const ExtractionInput& in, ExtractionOutput& out) = 0;
};

// Stands in until the touch-point extraction is built: locates nothing, and only clears the
// lamp marks, as the real one does while it visits the fans.
class UnbuiltTouchExtraction final : public TouchExtraction {
 public:
  static constexpr const char* kNotice =
      "touch-point extraction is not built yet: no touches are located";
  bool Locates() const override { return false; }
  void Reset() override {}
  void Extract(const ExtractionInput& in, ExtractionOutput& out) override;
};

}  // namespace ostrel
