// The main window on a virtual frame whose bus changes reach it as device events, the way the
// tool wires them: queued to the UI thread.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "app/virtual_frame_control.h"
#include "link/boot_loader.h"
#include "link/touch_device.h"
#include "support/link_fixture.h"
#include "support/virtual_rig.h"
#include "ui/shell/COstrelTestDlg.h"

namespace ostrel::testing {

struct MainWindowRig {
  VirtualFrameControl control;
  std::unique_ptr<CHidLink> link;
  std::unique_ptr<CTouchDevice> device;
  std::unique_ptr<CBootLoader> loader;
  std::unique_ptr<ui::COstrelTestDlg> window;

  // `wrap` may put a decorator between the link and the frame, to see what the tool sends.
  using TransportWrap = std::function<std::shared_ptr<HidTransport>(std::shared_ptr<HidTransport>)>;

  explicit MainWindowRig(const std::string& profile = "4401", const TransportWrap& wrap = {})
      : control(std::make_shared<vf::VirtualFrame>(NamedProfile(profile), QuickFrameOptions()),
                QuickFrameOptions()),
        link(std::make_unique<CHidLink>(
            TestLinkOptions(wrap ? wrap(control.Transport()) : control.Transport()))),
        device(std::make_unique<CTouchDevice>(*link)),
        loader(std::make_unique<CBootLoader>(*link)) {
    window = std::make_unique<ui::COstrelTestDlg>(*device, *loader);
    control.SetBusCallback(&ui::COstrelTestDlg::PostDeviceChange);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  ~MainWindowRig() {
    control.SetBusCallback(nullptr);
    // Device events still queued go to this window, not to the next test's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    window.reset();
    link->Shutdown();
  }
};

}  // namespace ostrel::testing
