// The capture decorator: a HidTransport that passes everything to the transport the user chose
// and tells a CaptureRecorder what went by: each open, every report either way, each close and
// the device leaving. Nothing above the transport knows it is there.
#pragma once

#include <memory>

#include "capture/capture_recorder.h"
#include "transport/hid_transport.h"

namespace ostrel::capture {

std::shared_ptr<HidTransport> MakeCaptureTransport(std::shared_ptr<HidTransport> inner,
                                                   std::shared_ptr<CaptureRecorder> recorder);

}  // namespace ostrel::capture
