// The firmware configuration page in the main window on the virtual frame: the factory chord
// and the hidden button open it with the frame's configuration, a write reaches the frame and
// is what the page reads once the frame has restarted, and a frame unplugged half-way gets the
// failed steps named and leaves the typed values alone.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "main_window_rig.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/config/CFirmConfDlg.h"
#include "ui/shell/CMybutton.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using testing::WaitUntil;

struct Boxes {
  std::vector<QString> texts;
  Boxes() {
    CFirmConfDlg::SetMessageBoxHookForTests(
        [this](const QString& text, const QString&) { texts.push_back(text); });
  }
  ~Boxes() { CFirmConfDlg::SetMessageBoxHookForTests({}); }
};

struct ConfigWindowRig : testing::MainWindowRig {
  Boxes boxes;

  ConfigWindowRig() {
    vf::FrameTimings quick;
    quick.restartDrop = std::chrono::milliseconds(5);
    quick.loaderAppear = std::chrono::milliseconds(10);
    quick.loaderWindow = std::chrono::milliseconds(60);
    quick.appAppear = std::chrono::milliseconds(10);
    control.Frame()->SetTimings(quick);
  }
  CAdvancecdDlg& Advanced() const { return *window->Advanced(); }
  CFirmConfDlg& Page() const { return *Advanced().FirmwareConfig(); }
  QLineEdit* Edit(const char* key) const { return Page().FieldEdit(ConfigFieldIndex(key)); }

  // As a technician reaches it: the advanced page, the chord, the hidden button.
  void Open() const {
    window->ShowPage(4);
    QTest::keySequence(window.get(), CAdvancecdDlg::kFactoryChord);
    QTest::mouseClick(Advanced().Button(CAdvancecdDlg::kFirmwareConfigButton), Qt::LeftButton);
  }
  void Type(const char* key, const QString& text) const {
    QLineEdit* edit = Edit(key);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  }
  void Write() const { QTest::mouseClick(Page().Control(CFirmConfDlg::kWrite), Qt::LeftButton); }
};

TEST(FirmConfOnTheVirtualFrame, WrittenValuesAreReadBackAfterTheRestart) {
  ConfigWindowRig rig;
  rig.Open();
  ASSERT_EQ(rig.Advanced().SubPage(), CAdvancecdDlg::kFirmwareConfigPage);
  EXPECT_EQ(rig.Edit("DeviceName")->text(), "OST-T65A");
  EXPECT_EQ(rig.Edit("PointNO")->text(), "20");
  EXPECT_EQ(rig.Edit("CalX2")->text(), "1000");
  EXPECT_FALSE(rig.Edit("XBoard13")->isVisible());

  rig.Type("DeviceName", "LINE-7");
  rig.Type("PointNO", "12");
  rig.Type("XBoard7", "16");
  rig.Type("XMang", "6");
  const std::uint64_t plug = rig.control.Frame()->Bus().plugId;
  rig.Write();
  EXPECT_TRUE(rig.boxes.texts.empty()) << rig.boxes.texts.front().toStdString();
  // The write ends with the frame's restart: it leaves the bus and comes back.
  ASSERT_TRUE(WaitUntil([&] {
    const vf::BusState bus = rig.control.Frame()->Bus();
    return bus.present && bus.plugId > plug &&
           rig.control.Frame()->Mode() == vf::FrameMode::kApplication;
  }));
  EXPECT_EQ(rig.control.Frame()->Running().maxPoints, 12);

  // Opened again, the page shows what the frame now holds, typed values gone.
  rig.Type("PointNO", "3");
  rig.Open();
  ASSERT_EQ(rig.Advanced().SubPage(), CAdvancecdDlg::kFirmwareConfigPage);
  EXPECT_EQ(rig.Edit("DeviceName")->text(), "LINE-7");
  EXPECT_EQ(rig.Edit("PointNO")->text(), "12");
  EXPECT_EQ(rig.Edit("XBoard7")->text(), "16");
  EXPECT_EQ(rig.Edit("XMang")->text(), "6");
  EXPECT_TRUE(rig.boxes.texts.empty());
}

TEST(FirmConfOnTheVirtualFrame, AFrameUnpluggedHalfWay) {
  ConfigWindowRig rig;
  rig.Open();
  ASSERT_EQ(rig.Advanced().SubPage(), CAdvancecdDlg::kFirmwareConfigPage);
  rig.Type("DeviceName", "LINE-8");
  rig.control.Unplug();

  // Nothing reaches the frame: the write stops at its first step, the touch points, names it,
  // and the page keeps what was typed.
  rig.Write();
  ASSERT_FALSE(rig.boxes.texts.empty());
  const QString& text = rig.boxes.texts.back();
  // The first request may still find the vanished device open (a failed write) or already
  // dropped (no device): either way the step is named.
  EXPECT_TRUE(text.contains("touch points: no device") ||
              text.contains("touch points: write failed"))
      << text.toStdString();
  EXPECT_FALSE(text.contains("device name")) << text.toStdString();
  EXPECT_EQ(rig.Edit("DeviceName")->text(), "LINE-8");

  // Opening the page finds no configuration, changes nothing and says why.
  rig.boxes.texts.clear();
  rig.Open();
  EXPECT_EQ(rig.Edit("DeviceName")->text(), "LINE-8");
  ASSERT_EQ(rig.boxes.texts.size(), 1u);
  EXPECT_TRUE(rig.boxes.texts[0].contains("did not answer the configuration query"))
      << rig.boxes.texts[0].toStdString();

  rig.control.Replug();
  ASSERT_TRUE(WaitUntil([&] { return rig.control.Frame()->Present(); }));
  rig.Open();
  EXPECT_EQ(rig.Edit("DeviceName")->text(), "OST-T65A");
}

// A frame without a configuration, and one in its boot loader, keep the page shut, and a box
// says why.
TEST(FirmConfOnTheVirtualFrame, AFrameWithoutTheConfigurationKeepsThePageShut) {
  struct Case {
    const char* profile;
    const char* says;
  };
  const Case cases[] = {{"no-config", "This frame has no firmware configuration"},
                        {"bootloader", "A frame in its boot loader has no configuration"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Boxes boxes;
    testing::MainWindowRig rig(c.profile);
    rig.window->ShowPage(4);
    CAdvancecdDlg& advanced = *rig.window->Advanced();
    QTest::keySequence(rig.window.get(), CAdvancecdDlg::kFactoryChord);
    QTest::mouseClick(advanced.Button(CAdvancecdDlg::kFirmwareConfigButton), Qt::LeftButton);
    EXPECT_EQ(advanced.SubPage(), CAdvancecdDlg::kFirmwareUpdatePage);
    EXPECT_FALSE(advanced.FirmwareConfig()->isVisible());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8(c.says))) << boxes.texts[0].toStdString();
  }
}

}  // namespace
}  // namespace ostrel::ui
