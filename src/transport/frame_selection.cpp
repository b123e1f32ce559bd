#include "transport/frame_selection.h"

#include <algorithm>
#include <string>
#include <utility>

namespace ostrel {

namespace {

// The frame's command collection is the third top-level collection of its interface.
constexpr std::size_t kCommandCollectionIndex = 2;

bool IsVendorDefined(const HidDeviceEntry& entry) {
  return entry.usagePage >= 0xFF00;
}

// Usages that only name collections inside another one (a mouse's pointer, a touch screen's
// fingers). hidapi lists them beside the top-level ones, so they must not count as such.
bool IsNestedUsage(const HidDeviceEntry& entry) {
  constexpr std::uint16_t kGenericDesktop = 0x01;
  constexpr std::uint16_t kDigitizer = 0x0D;
  if (entry.usagePage == kGenericDesktop) return entry.usage == 0x01;  // Pointer
  if (entry.usagePage == kDigitizer) {
    return entry.usage >= 0x20 && entry.usage <= 0x23;  // Stylus, Puck, Finger, settings
  }
  return false;
}

// The distinct top-level collections of one path, in listed order.
std::vector<const HidDeviceEntry*> TopLevelCollections(
    const std::vector<const HidDeviceEntry*>& entries) {
  std::vector<const HidDeviceEntry*> top;
  for (const HidDeviceEntry* entry : entries) {
    if (entry->usagePage == 0 || IsNestedUsage(*entry)) continue;
    const bool seen = std::any_of(top.begin(), top.end(), [entry](const HidDeviceEntry* t) {
      return t->usagePage == entry->usagePage && t->usage == entry->usage;
    });
    if (!seen) top.push_back(entry);
  }
  return top;
}

// The collection of a path that a frame would answer commands on; null when there is none.
const HidDeviceEntry* CommandCollection(const std::vector<const HidDeviceEntry*>& entries) {
  const bool known = std::any_of(entries.begin(), entries.end(),
                                 [](const HidDeviceEntry* e) { return e->usagePage != 0; });
  if (!known) return entries.front();
  for (const HidDeviceEntry* entry : entries) {
    if (IsVendorDefined(*entry)) return entry;
  }
  const auto top = TopLevelCollections(entries);
  if (top.size() > kCommandCollectionIndex) return top[kCommandCollectionIndex];
  return nullptr;
}

}  // namespace

std::vector<HidDeviceEntry> SelectCandidates(const std::vector<HidDeviceEntry>& all) {
  // Group by path, keeping the order in which paths first appear.
  std::vector<std::pair<std::string, std::vector<const HidDeviceEntry*>>> paths;
  for (const HidDeviceEntry& entry : all) {
    auto it = std::find_if(paths.begin(), paths.end(),
                           [&entry](const auto& group) { return group.first == entry.path; });
    if (it == paths.end()) {
      paths.emplace_back(entry.path, std::vector<const HidDeviceEntry*>{&entry});
    } else {
      it->second.push_back(&entry);
    }
  }

  std::vector<HidDeviceEntry> candidates;
  for (const auto& [path, entries] : paths) {
    const HidDeviceEntry& first = *entries.front();
    const HidDeviceEntry* chosen = CommandCollection(entries);
    if (chosen == nullptr) {
      if (first.productId != kBootLoaderProductId) continue;
      chosen = &first;  // the boot loader answers on whatever collection it has
    }
    HidDeviceEntry candidate = first;
    candidate.usagePage = chosen->usagePage;
    candidate.usage = chosen->usage;
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

}  // namespace ostrel
