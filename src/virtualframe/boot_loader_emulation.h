// The emulated boot loader: answers FB A0 requests, checks the image header and every block,
// and decides at the end of the image whether it is good enough to run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transport/report.h"
#include "virtualframe/image_check.h"

namespace ostrel::vf {

// How the last (or the current) firmware transfer went.
struct TransferReport {
  enum class Outcome { kNone, kInProgress, kAccepted, kFailed };
  Outcome outcome = Outcome::kNone;
  bool headerAccepted = false;
  std::uint32_t length = 0;
  std::uint32_t blocksExpected = 0;
  std::uint32_t blocksReceived = 0;
  std::string reason;  // why it failed, empty otherwise
};

enum class LoaderFollowUp {
  kNone,
  kHeaderAccepted,  // the old application is gone: the loader may not hand back to it
  kImageFailed,     // a bad image: no application to start
  kImageGood,       // start the new image
};

struct LoaderAnswer {
  std::optional<Report> reply;
  LoaderFollowUp followUp = LoaderFollowUp::kNone;
};

class LoaderEmulation {
 public:
  LoaderEmulation(std::uint16_t release, std::uint8_t version)
      : release_(release), version_(version), sizes_(LoaderSizesFor(release)) {}

  LoaderAnswer Answer(const Report& request);

  // The block ordinal the next FB A0 0x02 would be, when a transfer is under way.
  std::optional<std::uint32_t> NextBlock() const;
  // Ends the transfer under way as failed (the frame was unplugged during it).
  void Abort(const std::string& reason);

  const TransferReport& Last() const { return report_; }
  // The header of the last good image, valid after kImageGood.
  const ImageHeader& GoodHeader() const { return header_; }

 private:
  LoaderAnswer Header(const Report& q);
  LoaderAnswer Block(const Report& q);
  LoaderAnswer End(const Report& q);
  void Fail(std::string reason);

  std::uint16_t release_;
  std::uint8_t version_;
  LoaderSizes sizes_;
  ImageHeader header_;
  std::vector<std::uint8_t> received_;
  TransferReport report_;
};

}  // namespace ostrel::vf
