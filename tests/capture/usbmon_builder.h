// Builds captures as another tool records them on a Linux machine (Wireshark, tshark or tcpdump
// on usbmon): several devices on several buses, enumerations, control transfers, interrupt
// reports of any size, written with libpcap or, for a host of the other byte order, by hand.
#pragma once

#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/usb_descriptors.h"
#include "capture/usbmon.h"
#include "transport/report.h"

namespace ostrel::capture::testing {

class UsbmonBuilder {
 public:
  struct Packet {
    UsbmonHeader header;
    std::vector<std::uint8_t> data;
  };

  // Each packet comes 1 ms after the one before unless a step is given.
  void Step(std::int64_t microseconds) { now_ += microseconds; }

  // GET_DESCRIPTOR of `type`/`index`, answered with `data`.
  void Descriptor(std::uint16_t bus, std::uint8_t dev, std::uint8_t type, std::uint8_t index,
                  const std::vector<std::uint8_t>& data) {
    const std::uint64_t id = NextId();
    UsbmonHeader s = Header(bus, dev, UrbEvent::kSubmit, TransferType::kControl, 0x80, id);
    s.setupFlag = kSetupPresent;
    s.dataFlag = kDataInSubmit;
    EncodeSetup(
        {static_cast<std::uint8_t>(type == kDescriptorHidReport ? 0x81 : 0x80), 0x06,
         static_cast<std::uint16_t>(type << 8 | index), 0, static_cast<std::uint16_t>(data.size())},
        s.setup);
    Add(s, {});
    UsbmonHeader c = Header(bus, dev, UrbEvent::kComplete, TransferType::kControl, 0x80, id);
    Add(c, data);
  }
  // A device that arrives: address 0 first, as a host asks a new device before it has one,
  // then its device, configuration and report descriptors at its own address.
  void Enumerate(std::uint16_t bus, std::uint8_t dev, const DeviceIdentity& id) {
    Descriptor(bus, 0, kDescriptorDevice, 0, DeviceDescriptor(id));
    Descriptor(bus, dev, kDescriptorDevice, 0, DeviceDescriptor(id));
    Descriptor(bus, dev, kDescriptorConfiguration, 0, ConfigurationDescriptor(id));
    if (!id.path.empty()) {
      Descriptor(bus, dev, kDescriptorString, kPathStringIndex, PathStringDescriptor(id.path));
    }
    Descriptor(bus, dev, kDescriptorHidReport, 0, ReportDescriptor(id));
  }
  // A control transfer that is no descriptor: SET_CONFIGURATION.
  void SetConfiguration(std::uint16_t bus, std::uint8_t dev) {
    const std::uint64_t id = NextId();
    UsbmonHeader s = Header(bus, dev, UrbEvent::kSubmit, TransferType::kControl, 0x00, id);
    s.setupFlag = kSetupPresent;
    EncodeSetup({0x00, 0x09, 1, 0, 0}, s.setup);
    Add(s, {});
    Add(Header(bus, dev, UrbEvent::kComplete, TransferType::kControl, 0x00, id), {});
  }
  // An output report written over the control pipe (SET_REPORT), as hidraw does for a device
  // without an interrupt OUT endpoint.
  void SetReport(std::uint16_t bus, std::uint8_t dev, const Report& r) {
    const std::uint64_t id = NextId();
    UsbmonHeader s = Header(bus, dev, UrbEvent::kSubmit, TransferType::kControl, 0x00, id);
    s.setupFlag = kSetupPresent;
    EncodeSetup({0x21, 0x09, static_cast<std::uint16_t>(0x0200 | r[0]), 0, kReportSize}, s.setup);
    Add(s, {r.begin(), r.end()});
    Add(Header(bus, dev, UrbEvent::kComplete, TransferType::kControl, 0x00, id), {});
  }
  // An interrupt OUT transfer: submitted with its data, completed without.
  void Out(std::uint16_t bus, std::uint8_t dev, std::uint8_t ep, std::vector<std::uint8_t> data,
           std::int32_t status = kStatusOk) {
    const std::uint64_t id = NextId();
    Add(Header(bus, dev, UrbEvent::kSubmit, TransferType::kInterrupt, ep, id), data);
    UsbmonHeader c = Header(bus, dev, UrbEvent::kComplete, TransferType::kInterrupt, ep, id);
    c.status = status;
    Add(c, {});
  }
  void Out(std::uint16_t bus, std::uint8_t dev, const Report& r, std::uint8_t ep = 0x01) {
    Out(bus, dev, ep, {r.begin(), r.end()});
  }
  // An interrupt IN report: its completion, then the resubmission a host driver makes.
  void In(std::uint16_t bus, std::uint8_t dev, std::uint8_t ep, std::vector<std::uint8_t> data) {
    Add(Header(bus, dev, UrbEvent::kComplete, TransferType::kInterrupt, ep, InId(ep)), data);
    UsbmonHeader s = Header(bus, dev, UrbEvent::kSubmit, TransferType::kInterrupt, ep, InId(ep));
    s.dataFlag = kDataInSubmit;
    Add(s, {});
  }
  void In(std::uint16_t bus, std::uint8_t dev, const Report& r, std::uint8_t ep = 0x81) {
    In(bus, dev, ep, {r.begin(), r.end()});
  }
  // The IN transfer submitted (the device opened) or ended with a status (closed, unplugged).
  void InSubmit(std::uint16_t bus, std::uint8_t dev, std::uint8_t ep = 0x81) {
    UsbmonHeader s = Header(bus, dev, UrbEvent::kSubmit, TransferType::kInterrupt, ep, InId(ep));
    s.dataFlag = kDataInSubmit;
    Add(s, {});
  }
  void InEnd(std::uint16_t bus, std::uint8_t dev, std::int32_t status, std::uint8_t ep = 0x81) {
    UsbmonHeader c = Header(bus, dev, UrbEvent::kComplete, TransferType::kInterrupt, ep, InId(ep));
    c.status = status;
    Add(c, {});
  }
  // Traffic no replay uses: a bulk transfer (a disk).
  void Bulk(std::uint16_t bus, std::uint8_t dev, std::size_t bytes) {
    Add(Header(bus, dev, UrbEvent::kComplete, TransferType::kBulk, 0x82, NextId()),
        std::vector<std::uint8_t>(bytes, 0x5A));
  }

  const std::vector<Packet>& Packets() const { return packets_; }

  // With libpcap, in this host's byte order.
  bool WritePcap(const std::string& path, int linkType = kLinkTypeUsbLinuxMmapped) const {
    pcap_t* dead = pcap_open_dead(linkType, 65535);
    pcap_dumper_t* out = pcap_dump_open(dead, path.c_str());
    if (out == nullptr) return false;
    const std::size_t size = UsbmonHeaderSize(linkType);
    for (const Packet& p : packets_) {
      std::vector<std::uint8_t> bytes = Bytes(p, false);
      if (size != 0)
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(size),
                    bytes.begin() + kUsbmonHeaderSize);
      pcap_pkthdr h{};
      h.ts.tv_sec = static_cast<time_t>(p.header.seconds);
      h.ts.tv_usec = p.header.microseconds;
      h.caplen = h.len = static_cast<bpf_u_int32>(bytes.size());
      pcap_dump(reinterpret_cast<u_char*>(out), &h, bytes.data());
    }
    pcap_dump_close(out);
    pcap_close(dead);
    return true;
  }

  // As a host of the other byte order writes it: file, records and usbmon headers swapped.
  bool WriteSwappedPcap(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    auto put32 = [&](std::uint32_t v) { Write(f, __builtin_bswap32(v)); };
    auto put16 = [&](std::uint16_t v) { Write(f, __builtin_bswap16(v)); };
    put32(0xa1b2c3d4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(kLinkTypeUsbLinuxMmapped);
    for (const Packet& p : packets_) {
      const std::vector<std::uint8_t> bytes = Bytes(p, true);
      put32(static_cast<std::uint32_t>(p.header.seconds));
      put32(static_cast<std::uint32_t>(p.header.microseconds));
      put32(static_cast<std::uint32_t>(bytes.size()));
      put32(static_cast<std::uint32_t>(bytes.size()));
      std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    return std::fclose(f) == 0;
  }

 private:
  template <class T>
  static void Write(std::FILE* f, T v) {
    std::fwrite(&v, sizeof v, 1, f);
  }

  static std::vector<std::uint8_t> Bytes(const Packet& p, bool swapped) {
    UsbmonHeader h = p.header;
    h.captured = static_cast<std::uint32_t>(p.data.size());
    if (swapped) {
      h.id = __builtin_bswap64(h.id);
      h.bus = __builtin_bswap16(h.bus);
      h.seconds =
          static_cast<std::int64_t>(__builtin_bswap64(static_cast<std::uint64_t>(h.seconds)));
      h.microseconds =
          static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(h.microseconds)));
      h.status = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(h.status)));
      h.length = __builtin_bswap32(h.length);
      h.captured = __builtin_bswap32(h.captured);
      h.interval =
          static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(h.interval)));
      h.transferFlags = __builtin_bswap32(h.transferFlags);
    }
    std::vector<std::uint8_t> bytes(kUsbmonHeaderSize + p.data.size());
    EncodeUsbmonHeader(h,
                       std::span<std::uint8_t, kUsbmonHeaderSize>(bytes.data(), kUsbmonHeaderSize));
    std::copy(p.data.begin(), p.data.end(), bytes.begin() + kUsbmonHeaderSize);
    return bytes;
  }

  UsbmonHeader Header(std::uint16_t bus, std::uint8_t dev, UrbEvent event, TransferType type,
                      std::uint8_t ep, std::uint64_t id) {
    UsbmonHeader h;
    h.id = id;
    h.event = event;
    h.transfer = type;
    h.endpoint = ep;
    h.device = dev;
    h.bus = bus;
    h.status = event == UrbEvent::kSubmit ? kStatusInProgress : kStatusOk;
    h.setupFlag = kSetupAbsent;
    return h;
  }

  void Add(UsbmonHeader h, std::vector<std::uint8_t> data) {
    now_ += 1000;
    h.seconds = now_ / 1'000'000;
    h.microseconds = static_cast<std::int32_t>(now_ % 1'000'000);
    h.length = std::max<std::uint32_t>(h.length, static_cast<std::uint32_t>(data.size()));
    h.captured = static_cast<std::uint32_t>(data.size());
    if (!data.empty()) h.dataFlag = kDataPresent;
    packets_.push_back({h, std::move(data)});
  }

  std::uint64_t NextId() { return ids_ += 0x100; }
  static std::uint64_t InId(std::uint8_t ep) { return 0xffff'9000'0000'0000 + ep; }

  std::vector<Packet> packets_;
  std::int64_t now_ = 1'700'000'000'000'000;
  std::uint64_t ids_ = 0xffff'8000'0000'0000;
};

// A 64-byte report with its first bytes given.
inline Report FrameReport(std::initializer_list<std::uint8_t> start) {
  Report r{};
  std::copy(start.begin(), start.end(), r.begin());
  return r;
}

}  // namespace ostrel::capture::testing
