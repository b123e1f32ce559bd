/*
 * Keeps the drawing test's pen settings. Dots mode is remembered process-wide, and toggling it
 * swaps the pen width with the width saved on the first toggle. Any edited setting leaves dots
 * mode, and the setup box steps width and grid within their limits.
 */
#include "diagnostics/draw_setup.h"

#include <cstdio>

#include "platform/ui_text.h"

namespace ostrel {
namespace {

std::string Counter(const char* label, int value) {
  char text[32];
  // At least two digits: 5 gives "( 05 )" and 123 gives "( 123 )".
  std::snprintf(text, sizeof text, "( %02d )", value);
  return Tr(label) + text;
}

}  // namespace

DotsMemory& ProcessDotsMemory() {
  static DotsMemory memory;
  return memory;
}

PenSetup OpeningSetup(const DotsMemory& memory) {
  PenSetup setup;
  if (memory.dotsMode) setup.width = kDotsPenWidth;
  return setup;
}

void ToggleDots(PenSetup& setup, DotsMemory& memory) {
  // Only the first toggle saves the width, so leaving dots mode always returns to that width, even
  // after later edits.
  if (!memory.rememberedWidth) memory.rememberedWidth = setup.width;
  memory.dotsMode = !memory.dotsMode;
  setup.width = memory.dotsMode ? kDotsPenWidth : *memory.rememberedWidth;
}

bool AcceptSetup(PenSetup& setup, const PenSetup& edited, DotsMemory& memory) {
  const bool changed = edited.width != setup.width || edited.gridOn != setup.gridOn ||
                       edited.gridSize != setup.gridSize || edited.Colour() != setup.Colour();
  setup = edited;
  // An unchanged setup leaves dots mode as it was, although the edited copy is still taken.
  if (changed) memory.dotsMode = false;
  return changed;
}

void PenSetupBox::WidthUp() {
  if (setup_.width < kMaxPenWidth) ++setup_.width;
}

void PenSetupBox::WidthDown() {
  if (setup_.width > kMinPenWidth) --setup_.width;
}

void PenSetupBox::GridUp() {
  // The grid size steps only while the grid is on.
  if (setup_.gridOn != 0 && setup_.gridSize < kMaxGridSize) ++setup_.gridSize;
}

void PenSetupBox::GridDown() {
  if (setup_.gridOn != 0 && setup_.gridSize > kMinGridSize) --setup_.gridSize;
}

void PenSetupBox::ChooseColour(int index) {
  if (index < 0 || index >= static_cast<int>(kPenChoices.size())) return;
  setup_.colours[0] = kPenChoices[static_cast<std::size_t>(index)];
}

std::optional<int> PenSetupBox::CheckedColour() const {
  for (std::size_t i = 0; i < kPenChoices.size(); ++i) {
    if (kPenChoices[i] == setup_.Colour()) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string PenSetupBox::WidthText() const {
  return Counter(OSTREL_TR("ostrel", "Width"), setup_.width);
}

std::string PenSetupBox::GridText() const {
  return Counter(OSTREL_TR("ostrel", "Grid"), setup_.gridSize);
}

}  // namespace ostrel
