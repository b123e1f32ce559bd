/*
 * Reads a usbmon capture into CaptureContents. ReadCaptureFile loads a bounded user file and hands
 * its bytes to ReadCaptureBytes. That function opens the bytes as a read-only memory stream for
 * libpcap and refuses link types with no usbmon header size. It then walks the packets in order,
 * counting every one but keeping only control, interrupt and error packets, with their data
 * capped. A truncation ends the walk with a note in cutOff. Any other read error fails the whole
 * read and leaves `out` holding what was gathered before it.
 */
#include "capture/capture_reader.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/user_file.h"

namespace ostrel::capture {

namespace {

bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

std::string LinkTypeName(int type) {
  const char* name = pcap_datalink_val_to_name(type);
  return std::to_string(type) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

// What a replay can use: control transfers (descriptors, SET_REPORT), interrupt transfers,
// and anything that ended in an error (a device that left).
bool Kept(const UsbmonHeader& h) {
  return h.transfer == TransferType::kControl || h.transfer == TransferType::kInterrupt ||
         h.event == UrbEvent::kError;
}

struct PcapCloser {
  void operator()(pcap_t* p) const { pcap_close(p); }
};

}  // namespace

bool ReadCaptureBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                      CaptureContents& out, std::string* error) {
  // Cleared first, so a reused CaptureContents keeps nothing from an earlier read.
  out = {};
  if (bytes.empty()) return Fail(error, name + ": empty, not a capture");
  // libpcap reads from a stream; the bytes are already checked and in memory.
  std::FILE* stream =
      ::fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");  // read only
  if (stream == nullptr) return Fail(error, name + ": " + std::strerror(errno));
  char message[PCAP_ERRBUF_SIZE] = {};
  std::unique_ptr<pcap_t, PcapCloser> pcap(pcap_fopen_offline(stream, message));
  if (!pcap) {
    // libpcap did not take the stream, so it is closed here; once it is taken, pcap_close in
    // PcapCloser closes it.
    std::fclose(stream);
    return Fail(error, name + ": not a pcap or pcapng capture (" + message + ")");
  }
  out.linkType = pcap_datalink(pcap.get());
  const std::size_t headerSize = UsbmonHeaderSize(out.linkType);
  // A zero header size is taken to mean the link type has no usbmon layout.
  if (headerSize == 0) {
    return Fail(error, name + ": link type " + LinkTypeName(out.linkType) +
                           " is not USB as usbmon captures it (220 or 189)");
  }
  for (;;) {
    pcap_pkthdr* record = nullptr;
    const u_char* data = nullptr;
    const int r = pcap_next_ex(pcap.get(), &record, &data);
    // pcap_next_ex gives PCAP_ERROR_BREAK when a savefile has no more packets.
    if (r == PCAP_ERROR_BREAK) break;  // the end of the file
    if (r != 1) {
      const std::string why = pcap_geterr(pcap.get());
      // total counts the packets read whole, so after 7 of them the failing one is packet 8.
      const std::string at = std::to_string(out.total + 1);
      // A cut-off file is told apart from other errors only by libpcap's message text.
      if (why.find("truncated") != std::string::npos) {
        out.cutOff = name + ": cut off in packet " + at + "; the " + std::to_string(out.total) +
                     " before it are read";
        break;
      }
      return Fail(error, name + ": packet " + at + " cannot be read (" + why + ")");
    }
    // Counted before the filter, so packet numbers match the file's own order even for packets
    // left out.
    ++out.total;
    const std::span<const std::uint8_t> packet(data, record->caplen);
    const std::optional<UsbmonHeader> header = DecodeUsbmonHeader(packet, out.linkType);
    if (!header || !Kept(*header)) continue;
    UsbPacket p;
    p.number = out.total;
    p.timeUs = std::int64_t{record->ts.tv_sec} * 1'000'000 + record->ts.tv_usec;
    p.header = *header;
    // For example, with caplen 82, a 64-byte header and captured 18, n is min(18, 18, 4096) = 18
    // bytes.
    const std::size_t available = packet.size() - headerSize;
    const std::size_t n = std::min({available, std::size_t{header->captured}, kMaxKeptData});
    p.data.assign(packet.begin() + static_cast<std::ptrdiff_t>(headerSize),
                  packet.begin() + static_cast<std::ptrdiff_t>(headerSize + n));
    out.packets.push_back(std::move(p));
  }
  // A file with no whole packet fails, whether it is empty of packets or cut in its first.
  if (out.total == 0) {
    return Fail(error, name + (out.cutOff.empty() ? ": holds no packets"
                                                  : ": cut off in its first packet"));
  }
  return true;
}

bool ReadCaptureFile(const std::string& path, CaptureContents& out, std::string* error) {
  const UserFile file = ReadUserFile(path, kMaxCaptureFileSize);
  if (!file) return Fail(error, file.message);
  return ReadCaptureBytes(file.bytes, path, out, error);
}

}  // namespace ostrel::capture
