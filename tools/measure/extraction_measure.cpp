// Measures the touch extraction: how close the located touches come to the fingers, how many
// fingers are found, how many touches are ghosts, and whether the tracker keeps the
// fingers' identities. Scenes are synthetic (fingers as circles, a beam's level from its
// distance to them) on the 200 x 120-lamp frame, or a recording with the fingers' true
// places. Every figure comes from a fixed seed, so a run repeats exactly.
//
//   ostrel-measure-extraction [--frames N] [--seed S] [--noise A] [--diameter MM]
//   ostrel-measure-extraction --bound FINGERS
//   ostrel-measure-extraction [--frames N] [--seed S] --twins
//   ostrel-measure-extraction --recording data.dat --truth fingers.txt
//                             [--layout XLAMPS,YLAMPS,BX1,BX2,BY1,BY2,XOFF,YOFF]
//
// A truth file has one line per frame: the frame counter (1 for the first frame end of the
// recording), then x y (millimetres) of every finger on the frame. The layout's offsets are
// FROM:TO:STEP; it defaults to the measured frame: 200,120,10,10,10,10,-8:8:2,-6:6:2.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/record_file.h"
#include "simulation/scan_pipeline.h"
#include "support/scan_scene.h"

namespace {

using namespace ostrel;
using ostrel::testing::Finger;

// Forwards to the extraction and keeps a copy of what it located.
class Recorded final : public TouchExtraction {
 public:
  bool Locates() const override { return true; }
  void Reset() override { inner.Reset(); }
  void Extract(const ExtractionInput& in, ExtractionOutput& out) override {
    inner.Extract(in, out);
    last = out;
  }
  ShadowTouchExtraction inner;
  ExtractionOutput last;
};

// Of every synthetic finger (--diameter).
float gDiameter = 10.0f;

// A finger counts as found by the nearest located touch within this distance.
constexpr float kFoundMm = 5.0f;
// A tracked touch belongs to the nearest finger within this distance.
constexpr float kTrackedMm = 10.0f;

struct Tally {
  std::vector<float> errors;  // of found fingers, millimetres
  long fingers = 0;
  long found = 0;
  long touches = 0;
  long ghosts = 0;
  long frames = 0;
  long framesAllFound = 0;
  long identityChecks = 0;
  long swaps = 0;    // a finger took the identity another finger had the frame before
  long renewed = 0;  // a finger got a fresh identity (after going missing)

  void Add(const Tally& o) {
    errors.insert(errors.end(), o.errors.begin(), o.errors.end());
    fingers += o.fingers, found += o.found, touches += o.touches, ghosts += o.ghosts;
    frames += o.frames, framesAllFound += o.framesAllFound;
    identityChecks += o.identityChecks, swaps += o.swaps, renewed += o.renewed;
  }
};

float Percentile(std::vector<float> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(
      std::min<double>(p * static_cast<double>(v.size()), static_cast<double>(v.size() - 1)));
  return v[i];
}

// Pairs fingers with located touches, nearest first, within kFoundMm.
void Score(const std::vector<Finger>& fingers, const ExtractionOutput& out, Tally& t) {
  std::vector<bool> fingerUsed(fingers.size()), touchUsed(static_cast<std::size_t>(out.count));
  struct Pair {
    float d;
    std::size_t f, r;
  };
  std::vector<Pair> pairs;
  for (std::size_t f = 0; f < fingers.size(); ++f) {
    for (int r = 0; r < out.count; ++r) {
      const float dx = static_cast<float>(out.touches[r].x) / 4.0f - fingers[f].x;
      const float dy = static_cast<float>(out.touches[r].y) / 4.0f - fingers[f].y;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d <= kFoundMm) pairs.push_back({d, f, static_cast<std::size_t>(r)});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.d < b.d; });
  long found = 0;
  for (const Pair& p : pairs) {
    if (fingerUsed[p.f] || touchUsed[p.r]) continue;
    fingerUsed[p.f] = touchUsed[p.r] = true;
    t.errors.push_back(p.d);
    ++found;
  }
  t.fingers += static_cast<long>(fingers.size());
  t.found += found;
  t.touches += out.count;
  t.ghosts += out.count - found;
  ++t.frames;
  if (found == static_cast<long>(fingers.size())) ++t.framesAllFound;
}

// The identity the tracker gives each finger (-1: none near it).
std::vector<int> Identities(const std::vector<Finger>& fingers, const TrackResult& tracks) {
  std::vector<int> ids(fingers.size(), -1);
  for (std::size_t f = 0; f < fingers.size(); ++f) {
    float best = kTrackedMm;
    for (int i = 0; i < tracks.count; ++i) {
      const TouchRecord& r = tracks.touches[i];
      if (r.state != kTouchNew && r.state != kTouchContinuing) continue;
      const float d = std::hypot(static_cast<float>(r.x) / 4.0f - fingers[f].x,
                                 static_cast<float>(r.y) / 4.0f - fingers[f].y);
      if (d < best) best = d, ids[f] = r.Identity();
    }
  }
  return ids;
}

struct Bench {
  BeamModel model;
  Recorded extraction;
  ScanPipeline pipeline{extraction};
  testing::SceneOptions options;
  testing::SceneNoise noise{1};

  void Begin() { pipeline.BeginRun(model); }
  // One scanned frame through the pipeline, as the page runs it.
  void Frame(const std::vector<Finger>& fingers) {
    const auto levels = testing::RenderLevels(model, fingers, options, &noise);
    for (const Report& r : testing::FrameRecords(levels)) pipeline.Apply(r);
    SimulationPicture picture;
    pipeline.TakePicture(picture, true);
  }
};

// A place for a finger at least `inside` millimetres inside the borders (`sides` from the
// left and right ones, when given).
Finger Place(const BeamModel& m, testing::SceneNoise& rng, float inside, float sides = 0) {
  const AreaRect a = m.InnerArea();
  const float across = std::max(inside, sides);
  return {rng.Uniform(a.left + across, a.right - across),
          rng.Uniform(a.top + inside, a.bottom - inside), gDiameter};
}

std::vector<Finger> Scene(const BeamModel& m, testing::SceneNoise& rng, int count, float apart) {
  for (;;) {
    std::vector<Finger> f;
    for (int tries = 0; tries < 1000 && static_cast<int>(f.size()) < count; ++tries) {
      const Finger c = Place(m, rng, 40.0f);
      bool ok = true;
      for (const Finger& o : f) ok = ok && std::hypot(o.x - c.x, o.y - c.y) >= apart;
      if (ok) f.push_back(c);
    }
    if (static_cast<int>(f.size()) == count) return f;
  }
}

void PrintLocation(const char* what, const Tally& t) {
  std::printf(
      "%-44s frames %6ld  median %.2f mm  p95 %.2f mm  max %.2f mm  found %.2f %%  ghosts %.2f "
      "%%\n",
      what, t.frames, Percentile(t.errors, 0.5), Percentile(t.errors, 0.95),
      Percentile(t.errors, 1.0),
      100.0 * static_cast<double>(t.found) / static_cast<double>(std::max(1L, t.fingers)),
      100.0 * static_cast<double>(t.ghosts) / static_cast<double>(std::max(1L, t.touches)));
}

void PrintCounts(const char* what, const Tally& t) {
  std::printf(
      "%-44s frames %6ld  fingers found %.2f %%  frames with every finger %.2f %%  ghosts %.2f %% "
      "of touches  median %.2f mm  p95 %.2f mm\n",
      what, t.frames,
      100.0 * static_cast<double>(t.found) / static_cast<double>(std::max(1L, t.fingers)),
      100.0 * static_cast<double>(t.framesAllFound) / static_cast<double>(std::max(1L, t.frames)),
      100.0 * static_cast<double>(t.ghosts) / static_cast<double>(std::max(1L, t.touches)),
      Percentile(t.errors, 0.5), Percentile(t.errors, 0.95));
}

// Single finger: still at random places (a few frames each), and moving.
void SingleTouch(Bench& b, int frames, std::uint64_t seed) {
  testing::SceneNoise rng(seed);
  Tally still, moving;
  const int perPlace = 5;
  for (int p = 0; p < frames / perPlace; ++p) {
    const std::vector<Finger> f{Place(b.model, rng, 40.0f)};
    b.Begin();
    for (int i = 0; i < perPlace; ++i) {
      b.Frame(f);
      Score(f, b.extraction.last, still);
    }
  }
  PrintLocation("single touch, still", still);
  // Near the left and right borders the Y beams leave gaps wider than a finger (each fan
  // spreads only a few millimetres there): the same without the outer 100 mm.
  Tally inner;
  for (int p = 0; p < frames / perPlace; ++p) {
    const std::vector<Finger> f{Place(b.model, rng, 40.0f, 100.0f)};
    b.Begin();
    for (int i = 0; i < perPlace; ++i) {
      b.Frame(f);
      Score(f, b.extraction.last, inner);
    }
  }
  PrintLocation("single touch, still, >= 100 mm from the sides", inner);
  // Moving: straight strokes of 1 to 8 mm per frame in random directions.
  const AreaRect a = b.model.InnerArea();
  for (int done = 0; done < frames;) {
    Finger f = Place(b.model, rng, 40.0f);
    const float angle = rng.Uniform(0.0f, 6.2831853f);
    const float speed = rng.Uniform(1.0f, 8.0f);
    b.Begin();
    for (int i = 0; i < 60 && done < frames; ++i, ++done) {
      b.Frame({f});
      Score({f}, b.extraction.last, moving);
      f.x += speed * std::cos(angle);
      f.y += speed * std::sin(angle);
      if (f.x < a.left + 40 || f.x > a.right - 40 || f.y < a.top + 40 || f.y > a.bottom - 40) break;
    }
  }
  PrintLocation("single touch, moving 1-8 mm per frame", moving);
}

// 2 to 5 fingers at least 30 mm apart. The first frame of a scene has no hints; the frames
// after it have the tracker's.
void MultiTouch(Bench& b, int frames, std::uint64_t seed) {
  testing::SceneNoise rng(seed);
  for (int count = 2; count <= 5; ++count) {
    Tally first, later;
    const int perScene = 4;
    for (int s = 0; s < frames / perScene; ++s) {
      const std::vector<Finger> f = Scene(b.model, rng, count, 30.0f);
      b.Begin();
      for (int i = 0; i < perScene; ++i) {
        b.Frame(f);
        Score(f, b.extraction.last, i == 0 ? first : later);
      }
    }
    char what[96];
    std::snprintf(what, sizeof what, "%d touches >= 30 mm apart, first frame", count);
    PrintCounts(what, first);
    std::snprintf(what, sizeof what, "%d touches >= 30 mm apart, later frames", count);
    PrintCounts(what, later);
  }
}

// The same scenes, but the fingers land one after another, a few frames apart, as hands do;
// counted once every finger is down.
void Landing(Bench& b, int frames, std::uint64_t seed) {
  testing::SceneNoise rng(seed);
  constexpr int kFramesApart = 3;
  constexpr int kHeld = 4;
  for (int count = 2; count <= 5; ++count) {
    Tally t;
    for (int s = 0; s < frames / kHeld; ++s) {
      const std::vector<Finger> all = Scene(b.model, rng, count, 30.0f);
      b.Begin();
      for (int down = 1; down < count; ++down) {
        const std::vector<Finger> some(all.begin(), all.begin() + down);
        for (int i = 0; i < kFramesApart; ++i) b.Frame(some);
      }
      for (int i = 0; i < kHeld; ++i) {
        b.Frame(all);
        Score(all, b.extraction.last, t);
      }
    }
    char what[96];
    std::snprintf(what, sizeof what, "%d touches >= 30 mm apart, landing in turn", count);
    PrintCounts(what, t);
  }
}

// Moving fingers, more than 30 mm apart all along, each its own straight stroke: identity
// swaps through the tracker.
void MovingIdentities(Bench& b, int frames, std::uint64_t seed) {
  testing::SceneNoise rng(seed);
  const AreaRect a = b.model.InnerArea();
  for (int count = 2; count <= 5; ++count) {
    Tally t;
    int done = 0;
    while (done < frames) {
      std::vector<Finger> f = Scene(b.model, rng, count, 60.0f);
      std::vector<float> vx(f.size()), vy(f.size());
      for (std::size_t i = 0; i < f.size(); ++i) {
        const float angle = rng.Uniform(0.0f, 6.2831853f);
        const float speed = rng.Uniform(1.0f, 6.0f);
        vx[i] = speed * std::cos(angle), vy[i] = speed * std::sin(angle);
      }
      b.Begin();
      std::vector<int> previous;
      for (int i = 0; i < 80 && done < frames; ++i, ++done) {
        b.Frame(f);
        Score(f, b.extraction.last, t);
        const std::vector<int> ids = Identities(f, b.pipeline.LastTracks());
        if (!previous.empty()) {
          for (std::size_t k = 0; k < f.size(); ++k) {
            if (ids[k] < 0 || previous[k] < 0) continue;
            ++t.identityChecks;
            if (ids[k] == previous[k]) continue;
            bool taken = false;
            for (std::size_t j = 0; j < f.size(); ++j)
              taken = taken || (j != k && previous[j] == ids[k]);
            if (taken) {
              ++t.swaps;
            } else {
              ++t.renewed;
            }
          }
        }
        previous = ids;
        bool apart = true, inside = true;
        for (std::size_t k = 0; k < f.size(); ++k) {
          f[k].x += vx[k], f[k].y += vy[k];
          inside = inside && f[k].x > a.left + 40 && f[k].x < a.right - 40 && f[k].y > a.top + 40 &&
                   f[k].y < a.bottom - 40;
          for (std::size_t j = 0; j < k; ++j) {
            apart = apart && std::hypot(f[k].x - f[j].x, f[k].y - f[j].y) > 30.0f;
          }
        }
        if (!apart || !inside) break;
      }
    }
    char what[96];
    std::snprintf(what, sizeof what, "%d moving touches > 30 mm apart", count);
    PrintCounts(what, t);
    std::printf("%-44s identity checks %ld  swaps %ld  fresh identities %ld\n", "",
                t.identityChecks, t.swaps, t.renewed);
  }
}

// What the shadows allow at best for a single finger: the centre of every place (0.1 mm
// grid) where a finger of some diameter (6 to 18 mm) shades exactly the beams that are
// shaded. No method can do better on average than the centre of that set.
void Bound(const BeamModel& m, int fingers, std::uint64_t seed) {
  testing::SceneNoise rng(seed);
  const float xs = static_cast<float>(m.Xsize());
  const float ys = static_cast<float>(m.Ysize());
  const auto beams = m.Beams();
  const auto distance = [&](std::size_t b, float px, float py) {
    const Beam& beam = beams[b];
    if (static_cast<int>(b) < m.FirstYBeam()) {
      return testing::DistanceToSegment(px, py, beam.start, 0, beam.start + beam.slope * ys, ys);
    }
    return testing::DistanceToSegment(px, py, 0, beam.start, xs, beam.start + beam.slope * xs);
  };
  Tally t;
  for (int i = 0; i < fingers; ++i) {
    const Finger f = Place(m, rng, 40.0f, 100.0f);
    const std::vector<std::uint8_t> levels = testing::RenderLevels(m, std::vector<Finger>{f});
    std::vector<std::size_t> near;
    for (std::size_t b = 0; b < beams.size(); ++b) {
      if (distance(b, f.x, f.y) < 20) near.push_back(b);
    }
    double sx = 0, sy = 0;
    long count = 0;
    for (float dx = -6; dx <= 6; dx += 0.1f) {
      for (float dy = -6; dy <= 6; dy += 0.1f) {
        bool fits = false;
        // Shaded means a level at or below 42, i.e. the line passes within r + 0.6 mm.
        for (float r = 3.0f; r <= 9.0f && !fits; r += 0.2f) {
          fits = true;
          for (const std::size_t b : near) {
            const bool dark = LevelPercent(levels[b]) <= kBlockedPercent;
            if (dark != (distance(b, f.x + dx, f.y + dy) < r + 0.6f)) {
              fits = false;
              break;
            }
          }
        }
        if (fits) sx += dx, sy += dy, ++count;
      }
    }
    const double n = static_cast<double>(count);
    if (count > 0) t.errors.push_back(static_cast<float>(std::hypot(sx / n, sy / n)));
  }
  std::printf("%-44s fingers %5d  median %.2f mm  p95 %.2f mm\n",
              "best possible from the shadows, one finger", fingers, Percentile(t.errors, 0.5),
              Percentile(t.errors, 0.95));
}

// Whether two sets of fingers block the same beams (no noise).
bool SameShadows(const BeamModel& m, const std::vector<Finger>& a, const std::vector<Finger>& b) {
  const std::vector<std::uint8_t> la = testing::RenderLevels(m, a);
  const std::vector<std::uint8_t> lb = testing::RenderLevels(m, b);
  for (std::size_t i = 0; i < la.size(); ++i) {
    if ((LevelPercent(la[i]) <= kBlockedPercent) != (LevelPercent(lb[i]) <= kBlockedPercent)) {
      return false;
    }
  }
  return true;
}

// The ghosts of fingers put down at once (the scenes of MultiTouch, one frame each): how many
// sit at a twin, where one finger's X shadow crosses another's Y shadow, and how many shade
// no beam that the fingers leave lit (no lit beam speaks against them); and how many missed
// fingers are in a blind band, where a finger alone blocks fewer than two beams of an axis.
void Twins(Bench& b, int frames, std::uint64_t seed) {
  testing::SceneNoise rng(seed);
  for (int count = 2; count <= 5; ++count) {
    long ghosts = 0, atTwin = 0, unlit = 0, missed = 0, blind = 0;
    for (int s = 0; s < frames / 4; ++s) {
      const std::vector<Finger> f = Scene(b.model, rng, count, 30.0f);
      b.Begin();
      b.Frame(f);
      const ExtractionOutput& out = b.extraction.last;
      std::vector<bool> fingerUsed(f.size()), touchUsed(static_cast<std::size_t>(out.count));
      // Nearest pairs first, as Score does.
      for (;;) {
        float best = kFoundMm;
        int bf = -1, bt = -1;
        for (std::size_t i = 0; i < f.size(); ++i) {
          for (int r = 0; r < out.count && !fingerUsed[i]; ++r) {
            if (touchUsed[static_cast<std::size_t>(r)]) continue;
            const float d = std::hypot(static_cast<float>(out.touches[r].x) / 4.0f - f[i].x,
                                       static_cast<float>(out.touches[r].y) / 4.0f - f[i].y);
            if (d <= best) best = d, bf = static_cast<int>(i), bt = r;
          }
        }
        if (bf < 0) break;
        fingerUsed[static_cast<std::size_t>(bf)] = touchUsed[static_cast<std::size_t>(bt)] = true;
      }
      for (std::size_t i = 0; i < f.size(); ++i) {
        if (fingerUsed[i]) continue;
        ++missed;
        const std::vector<std::uint8_t> alone =
            testing::RenderLevels(b.model, std::vector<Finger>{f[i]});
        std::array<int, 2> shaded{};
        for (std::size_t k = 0; k < alone.size(); ++k) {
          if (LevelPercent(alone[k]) > kBlockedPercent) continue;
          ++shaded[static_cast<int>(k) < b.model.FirstYBeam() ? 0 : 1];
        }
        if (shaded[0] < 2 || shaded[1] < 2) ++blind;
      }
      for (int r = 0; r < out.count; ++r) {
        if (touchUsed[static_cast<std::size_t>(r)]) continue;
        ++ghosts;
        const Finger g{static_cast<float>(out.touches[r].x) / 4.0f,
                       static_cast<float>(out.touches[r].y) / 4.0f, gDiameter};
        bool twin = false;
        for (std::size_t i = 0; i < f.size(); ++i) {
          for (std::size_t j = 0; j < f.size(); ++j) {
            twin = twin || (i != j && std::hypot(f[i].x - g.x, f[j].y - g.y) <= kFoundMm);
          }
        }
        atTwin += twin ? 1 : 0;
        std::vector<Finger> with = f;
        with.push_back(g);
        unlit += SameShadows(b.model, f, with) ? 1 : 0;
      }
    }
    std::printf(
        "%d touches put down at once, first frames %5d  fingers missed %ld (in a blind band "
        "%ld)  ghosts %ld  at a twin %ld  shading no lit beam %ld\n",
        count, frames / 4, missed, blind, ghosts, atTwin, unlit);
  }
}

// --- recordings --------------------------------------------------------------------------

std::vector<int> Offsets(const std::string& text) {
  int from = 0, to = 0, step = 1;
  if (std::sscanf(text.c_str(), "%d:%d:%d", &from, &to, &step) != 3 || step <= 0 || from > to) {
    std::fprintf(stderr, "bad offsets %s (FROM:TO:STEP)\n", text.c_str());
    std::exit(2);
  }
  std::vector<int> v;
  for (int o = from; o <= to; o += step) v.push_back(o);
  return v;
}

bool BuildLayout(const std::string& text, BeamModel& out) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string p; std::getline(in, p, ',');) parts.push_back(p);
  if (parts.size() != 8) {
    std::fprintf(stderr, "bad layout %s\n", text.c_str());
    return false;
  }
  const auto num = [&](int i) { return std::atoi(parts[static_cast<std::size_t>(i)].c_str()); };
  std::string error;
  if (!BeamModel::Build(MakeScanAxis(num(0), 0, 0, num(2), num(3), Offsets(parts[6])),
                        MakeScanAxis(num(1), 0, 0, num(4), num(5), Offsets(parts[7])), out,
                        &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

int Recording(const std::string& path, const std::string& truthPath, const std::string& layout) {
  Bench b;
  if (!BuildLayout(layout, b.model)) return 2;
  std::map<int, std::vector<Finger>> truth;
  std::ifstream in(truthPath);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", truthPath.c_str());
    return 2;
  }
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int frame = 0;
    if (!(s >> frame)) continue;
    std::vector<Finger>& f = truth[frame];
    for (float x, y; s >> x >> y;) f.push_back({x, y, 10.0f});
  }
  RecordFile file;
  std::string error;
  if (!file.Open(path, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  b.Begin();
  Tally t;
  Report r;
  for (std::uint64_t i = 0; file.Read(i, r); ++i) {
    if (b.pipeline.Apply(r) != FrameResult::kLocated) continue;
    SimulationPicture picture;
    b.pipeline.TakePicture(picture, true);
    const auto it = truth.find(b.pipeline.FrameCounter());
    if (it != truth.end()) Score(it->second, b.extraction.last, t);
  }
  PrintCounts("recording", t);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 2000;
  std::uint64_t seed = 1;
  int noise = 4;
  int bound = 0;
  bool twins = false;
  std::string recording, truth, layout = "200,120,10,10,10,10,-8:8:2,-6:6:2";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--frames") {
      frames = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--seed") {
      seed = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "--diameter") {
      gDiameter = static_cast<float>(std::atof(value().c_str()));
    } else if (a == "--noise") {
      noise = std::atoi(value().c_str());
    } else if (a == "--bound") {
      bound = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--twins") {
      twins = true;
    } else if (a == "--recording") {
      recording = value();
    } else if (a == "--truth") {
      truth = value();
    } else if (a == "--layout") {
      layout = value();
    } else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (!recording.empty()) {
    if (truth.empty()) {
      std::fprintf(stderr, "--recording needs --truth\n");
      return 2;
    }
    return Recording(recording, truth, layout);
  }
  Bench b;
  std::string error;
  if (!testing::BuildMeasureModel(b.model, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  b.options.noise = noise;
  b.noise = testing::SceneNoise(seed * 7919 + 1);
  std::printf("frame %d x %d mm, %zu beams, fingers %.1f mm, level noise +-%d, seed %llu\n",
              b.model.Xsize(), b.model.Ysize(), b.model.Beams().size(),
              static_cast<double>(gDiameter), noise, static_cast<unsigned long long>(seed));
  if (bound > 0) {
    Bound(b.model, bound, seed);
    return 0;
  }
  if (twins) {
    Twins(b, frames, seed + 1);
    return 0;
  }
  SingleTouch(b, frames, seed);
  MultiTouch(b, frames, seed + 1);
  Landing(b, frames, seed + 3);
  MovingIdentities(b, frames, seed + 2);
  return 0;
}
