#include "capture/capture_file.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/whole_file.h"

namespace ostrel::capture {

namespace {

// Room for the largest packet we write: a header and a configuration or report descriptor.
constexpr int kSnapLength = 65535;

std::string SystemText(int err) {
  return std::strerror(err != 0 ? err : EIO);
}

}  // namespace

struct CaptureFile::Pcap {
  pcap_t* dead = nullptr;
  pcap_dumper_t* dumper = nullptr;
  ~Pcap() {
    if (dumper != nullptr) pcap_dump_close(dumper);
    if (dead != nullptr) pcap_close(dead);
  }
};

CaptureFile::CaptureFile(std::string path, std::unique_ptr<Pcap> pcap)
    : path_(std::move(path)), pcap_(std::move(pcap)) {}

CaptureFile::~CaptureFile() {
  Close();
}

std::unique_ptr<CaptureFile> CaptureFile::Create(const std::string& path, std::string* error) {
  auto fail = [&](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return nullptr;
  };
  WholeFileWriter file;
  std::string problem;
  if (!file.Open(path, WholeFileWriter::kReplace, problem)) return fail(problem);
  auto pcap = std::make_unique<Pcap>();
  pcap->dead = pcap_open_dead_with_tstamp_precision(kLinkTypeUsbLinuxMmapped, kSnapLength,
                                                    PCAP_TSTAMP_PRECISION_MICRO);
  if (pcap->dead == nullptr) return fail(path + ": libpcap cannot write usbmon captures");
  // The stream writes through a duplicate, which stays open when the file is put in place.
  std::FILE* stream = ::fdopen(::fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0), "wb");
  if (stream == nullptr) return fail(path + ": " + SystemText(errno));
  pcap->dumper = pcap_dump_fopen(pcap->dead, stream);
  if (pcap->dumper == nullptr) {
    std::fclose(stream);
    return fail(path + ": " + pcap_geterr(pcap->dead));
  }
  if (pcap_dump_flush(pcap->dumper) != 0) return fail(path + ": " + SystemText(errno));
  // Begun: the old file, if any, gives way to this one now.
  if (!file.Commit(problem)) return fail(problem);
  std::unique_ptr<CaptureFile> out(new CaptureFile(path, std::move(pcap)));
  out->wholeUpTo_ = pcap_dump_ftell64(out->pcap_->dumper);
  return out;
}

bool CaptureFile::Write(const UsbmonHeader& header, std::span<const std::uint8_t> data) {
  if (Failed() || pcap_ == nullptr) return false;
  std::vector<std::uint8_t> packet(kUsbmonHeaderSize + data.size());
  EncodeUsbmonHeader(header,
                     std::span<std::uint8_t, kUsbmonHeaderSize>(packet.data(), kUsbmonHeaderSize));
  if (!data.empty()) std::memcpy(packet.data() + kUsbmonHeaderSize, data.data(), data.size());
  pcap_pkthdr record{};
  record.ts.tv_sec = static_cast<time_t>(header.seconds);
  record.ts.tv_usec = static_cast<suseconds_t>(header.microseconds);
  record.caplen = static_cast<bpf_u_int32>(packet.size());
  record.len = record.caplen;
  errno = 0;
  pcap_dump(reinterpret_cast<u_char*>(pcap_->dumper), &record, packet.data());
  // Flushed at once: a tool that is killed loses nothing it had written.
  if (pcap_dump_flush(pcap_->dumper) != 0) {
    Fail(errno);
    return false;
  }
  ++packets_;
  wholeUpTo_ = pcap_dump_ftell64(pcap_->dumper);
  return true;
}

void CaptureFile::Fail(int err) {
  error_ =
      path_ + ": stopped writing after packet " + std::to_string(packets_) + ": " + SystemText(err);
  // A packet written in part would end the file in the middle of a record: cut it off, so that
  // every reader sees a whole file.
  std::FILE* stream = pcap_dump_file(pcap_->dumper);
  if (stream != nullptr) __fpurge(stream);  // what failed must not go out at the close
  if (stream != nullptr && wholeUpTo_ > 0) {
    if (::ftruncate(::fileno(stream), wholeUpTo_) != 0) {
      error_ += " (the last packet may be cut)";
    }
  }
}

bool CaptureFile::Close() {
  if (pcap_ == nullptr) return !Failed();
  if (!Failed()) {
    std::FILE* stream = pcap_dump_file(pcap_->dumper);
    if (pcap_dump_flush(pcap_->dumper) != 0 ||
        (stream != nullptr && ::fsync(::fileno(stream)) != 0)) {
      Fail(errno);
    }
  }
  pcap_.reset();
  return !Failed();
}

}  // namespace ostrel::capture
