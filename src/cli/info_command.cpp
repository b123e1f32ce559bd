// list, info and bootloader: what is on the bus, who the frame is, and its boot loader.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/json_output.h"
#include "link/boot_loader.h"
#include "link/errors.h"
#include "link/touch_device.h"
#include "shell/home_table.h"
#include "transport/frame_selection.h"

namespace ostrel::cli {
namespace {

using nlohmann::json;

// Texts come from the frame: nothing in them may reach the terminal as a control.
void PrintRows(const std::vector<HomeRow>& rows) {
  // The title line comes first; each label is left-aligned in 13 columns so the values line up,
  // and a longer label pushes its value right instead of being cut.
  std::printf("%s\n", kHomeTitle);
  for (const HomeRow& row : rows) {
    std::printf("  %-13s %s\n", Printable(row.label).c_str(), Printable(row.value).c_str());
  }
}

// The same rows as the text table, one object per row in order; the texts go in unfiltered,
// because PrintJson escapes control characters when it writes them.
json RowsJson(const std::vector<HomeRow>& rows) {
  json out = json::array();
  for (const HomeRow& row : rows) out.push_back({{"label", row.label}, {"value", row.value}});
  return out;
}

// Every DeviceInfo field is copied under its own name; only versionNumber is derived, by
// VersionNumber.
json InfoJson(const DeviceInfo& i) {
  return {
      {"modelText", i.modelText},
      {"versionText", i.versionText},
      {"versionNumber", VersionNumber(i)},
      {"versionSuffixText", i.versionSuffixText},
      {"checksumText", i.checksumText},
      {"checksumSuffixText", i.checksumSuffixText},
      {"extraNumberText", i.extraNumberText},
      {"wFlag", i.wFlag},
      {"maxPointsText", i.maxPointsText},
      {"vidPidText", i.vidPidText},
      {"buildTimeText", i.buildTimeText},
      {"factoryTimeText", i.factoryTimeText},
      {"devicePath", i.devicePath},
      {"xLampCount", i.xLampCount},
      {"yLampCount", i.yLampCount},
      {"xBoards", i.xBoards},
      {"yBoards", i.yBoards},
      {"extendedLayout", i.extendedLayout},
      {"lampInfoByte10", i.lampInfoByte10},
      {"signalThreshold", i.signalThreshold},
      {"lampInfoByte12", i.lampInfoByte12},
      {"lampInfoByte13", i.lampInfoByte13},
      {"barThresholdMiddle", i.barThresholdMiddle},
      {"barThresholdOther", i.barThresholdOther},
      {"lampInfoWord48", i.lampInfoWord48},
      {"lampInfoWord50", i.lampInfoWord50},
      {"XMang", i.XMang},
      {"YMang", i.YMang},
      {"xEdgeParamA", i.xEdgeParamA},
      {"yEdgeParamA", i.yEdgeParamA},
      {"xEdgeParamC", i.xEdgeParamC},
      {"yEdgeParamC", i.yEdgeParamC},
      {"XCutStart", i.XCutStart},
      {"XCutEnd", i.XCutEnd},
      {"YCutStart", i.YCutStart},
      {"YCutEnd", i.YCutEnd},
      {"XCornerStart", i.XCornerStart},
      {"XCornerEnd", i.XCornerEnd},
      {"YCornerStart", i.YCornerStart},
      {"YCornerEnd", i.YCornerEnd},
  };
}

json LoaderJson(const LoaderIdentity& id) {
  json sizes = json::array();
  // Only positive sizes are listed, so an empty slot does not appear: sizes of {N, 0} give a
  // one-element array.
  for (int s : id.expected.sizes) {
    if (s > 0) sizes.push_back(s);
  }
  return {{"productId", id.productId},
          {"vendorId", id.vendorId},
          {"releaseNumber", id.releaseNumber},
          {"loaderVersion", id.loaderVersion},
          {"devicePath", id.devicePath},
          {"recognised", id.expected.recognised},
          {"imageSizes", sizes},
          {"lengthBytes", id.expected.lengthBytes}};
}

// Candidates are selected from the same enumeration that is printed, so each role agrees with what
// a search would look at.
int ListCommand(FrameTransport& frame) {
  const auto all = frame.transport->Enumerate();
  const auto candidates = SelectCandidates(all);
  // With nothing enumerated, the transport's description and any problem it reports are the only
  // output, and the command still succeeds.
  if (all.empty()) {
    std::string line = "no HID devices on " + frame.transport->Describe();
    if (const std::string problem = frame.transport->Problem(); !problem.empty()) {
      line += " (" + problem + ")";
    }
    std::printf("%s\n", Printable(line).c_str());
  }
  std::string lastPath;
  for (const HidDeviceEntry& e : all) {
    // Only an entry directly after one with the same path is skipped, so a device that appears as
    // several adjacent entries is listed once, with the role of its first entry.
    if (e.path == lastPath) continue;
    lastPath = e.path;
    bool candidate = false;
    for (const HidDeviceEntry& c : candidates) candidate = candidate || c.path == e.path;
    // The tests run in order: a non-candidate is never labelled by its ids, and the boot loader
    // product id wins over the vendor id checked next.
    const char* role = !candidate                            ? "not a frame"
                       : e.productId == kBootLoaderProductId ? "boot loader"
                       : e.vendorId == 0x1101                ? "frame"
                                                             : "probed when searching";
    std::printf("%s  %04x:%04x  release 0x%04x  %s\n", Printable(e.path).c_str(), e.vendorId,
                e.productId, e.releaseNumber, role);
  }
  return kExitOk;
}

int InfoCommand(bool asJson) {
  DeviceInfo info;
  // r is kept for the final report: when the boot loader does not answer either, the error shown
  // is the frame's, not the loader's.
  const int r = QueryDeviceInfo(*GetTouchDevice(), info);
  if (r == kOk) {
    const auto rows = InformationRows(info);
    if (asJson) {
      PrintJson(json{{"connected", true},
                     {"rows", RowsJson(rows)},
                     {"info", InfoJson(info)},
                     {"hardwareCheck", OffersHardwareCheck(info)}});
    } else {
      PrintRows(rows);
    }
    return kExitOk;
  }
  // Not connected: a frame may still wait in its boot loader.
  CBootLoader& loader = GetBootLoader();
  // Only presence is asked here; BootloaderCommand also calls ReadLoaderIdentity before it takes
  // the identity.
  if (loader.QueryLoaderPresence() == kOk) {
    LoaderIdentity id;
    loader.TakeIdentity(id);
    const auto rows = DownloadRequestRows(id);
    if (asJson) {
      PrintJson(json{{"connected", false},
                     {"bootLoader", true},
                     {"rows", RowsJson(rows)},
                     {"message", kDownloadRequest}});
    } else {
      PrintRows(rows);
      std::printf("%s\n", kDownloadRequest);
    }
    // Finding the boot loader still fails the command, because the frame itself gave no identity.
    return kExitFailed;
  }
  // In JSON mode the document is printed and FailNoFrame still runs, so the error is produced in
  // both forms.
  if (asJson) {
    PrintJson(json{
        {"connected", false}, {"bootLoader", false}, {"error", r}, {"problem", FrameProblem(r)}});
  }
  FailNoFrame(r);
  return kExitFailed;
}

int BootloaderCommand(bool asJson) {
  CBootLoader& loader = GetBootLoader();
  // There are two steps, and each ends the command when it fails: the loader must answer the
  // presence query, then give its identity; the JSON carries the error code of whichever step
  // failed.
  if (const int r = loader.QueryLoaderPresence(); r != kOk) {
    if (asJson) PrintJson(json{{"bootLoader", false}, {"error", r}});
    Fail("no boot loader answered: " + Describe(r));
    return kExitFailed;
  }
  // The version is the loader's answer or nothing: a failed read is no version 0.
  if (const int r = loader.ReadLoaderIdentity(); r != kOk) {
    if (asJson) PrintJson(json{{"bootLoader", true}, {"error", r}});
    Fail("the boot loader did not give its identity: " + Describe(r));
    return kExitFailed;
  }
  LoaderIdentity id;
  loader.TakeIdentity(id);
  if (asJson) {
    json out = LoaderJson(id);
    // LoaderJson has no bootLoader key, so it is added here to match the failure documents.
    out["bootLoader"] = true;
    PrintJson(out);
    return kExitOk;
  }
  std::printf("boot loader  %s\n", Printable(id.devicePath).c_str());
  std::printf("  release    0x%04x\n", id.releaseNumber);
  std::printf("  version    %d\n", id.loaderVersion);
  std::printf("  VID&PID    %04X | %04X\n", id.vendorId, id.productId);
  // Sizes are printed only for a recognised release; the second size is optional and is shown only
  // when positive.
  if (id.expected.recognised) {
    std::printf("  image size %d", id.expected.sizes[0]);
    if (id.expected.sizes[1] > 0) std::printf(" or %d", id.expected.sizes[1]);
    std::printf(" bytes, %d-byte length field\n", id.expected.lengthBytes);
  } else {
    std::printf("  image size unknown for this release: %s\n", "Use the new tool  . . .");
  }
  return kExitOk;
}

}  // namespace

void AddInfoCommands(CommandLine& line) {
  CLI::App* list =
      line.Add(nullptr, "list", "list", "every HID device and whether it may be a frame");
  // line is captured by reference, so the CommandLine must outlive the run of this callback.
  line.Runs(list, Needs::kFrame, [&line] { return ListCommand(line.Frame()); });

  // The parser writes the flag and the callback reads it later, so it lives in a shared_ptr that
  // the callback holds rather than on this stack frame.
  auto infoJson = std::make_shared<bool>(false);
  CLI::App* info = line.Add(nullptr, "info", "info [--json]",
                            "the frame's identity and configuration, or its download request");
  info->add_flag("--json", *infoJson, "print as JSON");
  line.Runs(info, Needs::kFrame, [infoJson] { return InfoCommand(*infoJson); });

  auto loaderJson = std::make_shared<bool>(false);
  CLI::App* loader = line.Add(nullptr, "bootloader", "bootloader [--json]",
                              "the boot loader's identity, if the frame is in it");
  loader->add_flag("--json", *loaderJson, "print as JSON");
  line.Runs(loader, Needs::kFrame, [loaderJson] { return BootloaderCommand(*loaderJson); });
}

}  // namespace ostrel::cli
