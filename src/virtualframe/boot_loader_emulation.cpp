/*
 * Emulates the boot loader's FB A0 protocol: a presence query, a version query, the image header,
 * numbered blocks, and the end of the image. A header resets the transfer report and the buffer.
 * Blocks are appended only while the transfer is in progress. The end checks the block count and
 * the checksum, marks the transfer accepted or failed, and returns a follow-up telling the caller
 * what to start. Any failure clears the received bytes and leaves the transfer failed until the
 * next header.
 */
#include "virtualframe/boot_loader_emulation.h"

#include <algorithm>

namespace ostrel::vf {

namespace {

constexpr std::uint8_t kNotDone = 0x02;

// Echoes the group from byte 1 and puts the status in byte 2, under the loader's 0xFB prefix.
Report Reply(const Report& q, std::uint8_t status) {
  Report r{};
  r[0] = 0xFB;
  r[1] = q[1];
  r[2] = status;
  return r;
}

Report Done(const Report& q) {
  // The done status is the sub-command plus 0x80, so block 0x02 is answered with 0x82.
  return Reply(q, static_cast<std::uint8_t>(q[2] + 0x80));
}

}  // namespace

void LoaderEmulation::Fail(std::string reason) {
  report_.outcome = TransferReport::Outcome::kFailed;
  report_.reason = std::move(reason);
  // The bytes received so far are dropped, while the report keeps its counts and reason for
  // Last().
  received_.clear();
}

std::optional<std::uint32_t> LoaderEmulation::NextBlock() const {
  if (report_.outcome != TransferReport::Outcome::kInProgress) return std::nullopt;
  return report_.blocksReceived;
}

void LoaderEmulation::Abort(const std::string& reason) {
  // Only a transfer in progress can be aborted; an accepted or failed one keeps its outcome.
  if (report_.outcome == TransferReport::Outcome::kInProgress) Fail(reason);
}

LoaderAnswer LoaderEmulation::Answer(const Report& q) {
  if (q[0] != 0xFB) return {};  // the loader does not speak the application's commands
  if (q[1] != 0xA0) return {Reply(q, kNotDone)};
  switch (q[2]) {
    case 0xFF: {
      // The presence answer carries 0xFF in byte 1, which is how the host recognises it.
      Report r = Reply(q, 0xFF);
      r[1] = 0xFF;
      return {r};
    }
    case 0x00: {
      Report r = Done(q);
      r[5] = version_;
      return {r};
    }
    case 0x01:
      return Header(q);
    case 0x02:
      return Block(q);
    case 0x03:
      return End(q);
    default:
      return {Reply(q, kNotDone)};
  }
}

LoaderAnswer LoaderEmulation::Header(const Report& q) {
  Report r = Done(q);
  std::string reason;
  // The header is checked against the sizes for this loader release.
  auto header = DecodeImageHeader(q, sizes_, &reason);
  // Any header, even a refused one, discards the previous transfer, so a refused header shows as
  // failed with no blocks.
  report_ = TransferReport{};
  received_.clear();
  if (!header) {
    Fail("header refused: " + reason);
    r[5] = 0;
    return {r};
  }
  header_ = *header;
  report_.outcome = TransferReport::Outcome::kInProgress;
  report_.headerAccepted = true;
  report_.length = header_.length;
  report_.blocksExpected =
      static_cast<std::uint32_t>((header_.length + kBlockSize - 1) / kBlockSize);
  received_.reserve(static_cast<std::size_t>(report_.blocksExpected) * kBlockSize);
  r[5] = 1;
  return {r, LoaderFollowUp::kHeaderAccepted};
}

LoaderAnswer LoaderEmulation::Block(const Report& q) {
  if (report_.outcome != TransferReport::Outcome::kInProgress) {
    return {Reply(q, kNotDone)};
  }
  const std::uint32_t n = report_.blocksReceived;
  if (n >= report_.blocksExpected) {
    Fail("block " + std::to_string(n) + " is more than the header announced (" +
         std::to_string(report_.blocksExpected) + " blocks)");
    return {Reply(q, kNotDone)};
  }
  // Byte 5 carries only the low 8 bits of the ordinal, so block 256 is numbered 0.
  if (q[5] != static_cast<std::uint8_t>(n & 0xFF)) {
    Fail("block index " + std::to_string(q[5]) + " out of order, expected " +
         std::to_string(n & 0xFF) + " (block " + std::to_string(n) + ")");
    return {Reply(q, kNotDone)};
  }
  if (q[6] != kBlockSize) {
    Fail("block " + std::to_string(n) + " carries " + std::to_string(q[6]) + " bytes, not 56");
    return {Reply(q, kNotDone)};
  }
  // The payload is bytes 8 to 63 of the request.
  received_.insert(received_.end(), q.begin() + 8, q.begin() + 8 + kBlockSize);
  report_.blocksReceived = n + 1;
  Report r = Done(q);
  r[5] = q[5];
  return {r};
}

LoaderAnswer LoaderEmulation::End(const Report& q) {
  using Outcome = TransferReport::Outcome;
  // No image under way (none sent, refused at its header, or already started): nothing to
  // start and nothing lost.
  if (!report_.headerAccepted || report_.outcome == Outcome::kAccepted) {
    return {Reply(q, kNotDone)};
  }
  if (report_.outcome == Outcome::kInProgress) {
    if (report_.blocksReceived < report_.blocksExpected) {
      Fail("image short: " + std::to_string(report_.blocksReceived) + " of " +
           std::to_string(report_.blocksExpected) + " blocks");
    } else {
      // Only `length` bytes are summed, so the padding of the last block is left out. The sum plus
      // the stored checksum must wrap to zero: a sum of 0x1234 needs a checksum of 0xEDCC.
      std::uint16_t sum = PayloadSum(received_.data(), report_.length);
      if (static_cast<std::uint16_t>(sum + header_.checksum) != 0) {
        Fail("checksum mismatch: payload sum " + std::to_string(sum) + " plus stored checksum " +
             std::to_string(header_.checksum) + " is not 0 modulo 65536");
      }
    }
  }
  // This covers a failure found just above as well as one from an earlier block.
  if (report_.outcome == Outcome::kFailed)
    return {Reply(q, kNotDone), LoaderFollowUp::kImageFailed};
  report_.outcome = Outcome::kAccepted;
  received_.clear();
  Report r = Done(q);
  r[5] = 1;
  return {r, LoaderFollowUp::kImageGood};
}

}  // namespace ostrel::vf
