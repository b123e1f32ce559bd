// The seam between the blocked beams of a scanned frame and the tracker: a touch extraction
// turns the frame's shadows into located touches with their outlines. The pipeline calls it
// once per located frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/ui_text.h"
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

struct Candidate;

// What the last frame's extraction did, for tests, measurements and the curious.
struct ExtractionFrameReport {
  int segments = 0;
  bool poolFull = false;  // more shadow segments than the pool holds: no touch
  bool quiet = false;     // too little shadow for a touch
  std::array<int, kFanDirections> estimates{};  // touches each direction sees
  int missLimit = 0;
  int passes = 0;
  int misses = 0;
  int candidates = 0;
  int accepted = 0;
  int output = 0;
  int twinsExchanged = 0;  // pairs of touches replaced by the twins at their shadows' crossings
};

// The touch-point extraction: the shadow that each touch casts into the lamp fans becomes
// segments, pairs of segments of the two axes (or the tracker's predictions) become candidate
// outlines, each is cut down by the other fans' shadows, and the candidates that the shadows
// bear out are the frame's touches. Fixed tables only; they are set up with the first frame
// of a layout, and nothing is allocated per frame after that.
class ShadowTouchExtraction final : public TouchExtraction {
 public:
  ShadowTouchExtraction();
  ~ShadowTouchExtraction() override;
  ShadowTouchExtraction(const ShadowTouchExtraction&) = delete;
  ShadowTouchExtraction& operator=(const ShadowTouchExtraction&) = delete;

  bool Locates() const override { return true; }
  void Reset() override;
  void Extract(const ExtractionInput& in, ExtractionOutput& out) override;

  const ExtractionFrameReport& LastFrame() const;
  // Every candidate of the last frame with its figures and decision (extraction_candidates.h).
  std::span<const Candidate> LastCandidates() const;
  // Touches output by the last frame, as the next frame sees them (at most 10).
  int PreviousTouches() const;

 private:
  struct Tables;
  std::unique_ptr<Tables> t_;
};

// Stands in until the touch-point extraction is built: locates nothing, and only clears the
// lamp marks, as the real one does while it visits the fans.
class UnbuiltTouchExtraction final : public TouchExtraction {
 public:
  static constexpr const char* kNotice =
      OSTREL_TR("ostrel", "touch-point extraction is not built yet: no touches are located");
  bool Locates() const override { return false; }
  void Reset() override {}
  void Extract(const ExtractionInput& in, ExtractionOutput& out) override;
};

}  // namespace ostrel
