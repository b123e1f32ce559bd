// Every text of the firmware configuration page fits its place: the painted titles and labels,
// the radios and the check box, each edit with the longest value its field takes, the file
// name of a file deep in folders, the frames with and without the extended layout, and its
// message boxes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <string>

#include "config/firm_config_file.h"
#include "support/image_files.h"
#include "text_fit.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/config/CFirmConfDlg.h"

namespace ostrel {
namespace {

using namespace testing::text_fit;
using ui::CAdvancecdDlg;
using ui::CFirmConfDlg;

// The widest value a field's edit is given: texts at their limit in a realistic model name,
// numbers at their widest on the wire or the page's limit.
std::string Widest(const ConfigField& f) {
  if (f.key == "DeviceName") return "OST-TQ65B-2019-LINE-007";
  if (f.key == "VID" || f.key == "PID") return "FFFF";
  if (f.kind == FieldKind::kText) return "ffff";  // calibration values, 16 bits
  if (f.key.find("Board") != std::string::npos) return "64";
  if (f.key.find("Corner") != std::string::npos) return "65535";
  if (f.key.find("Mang") != std::string::npos) return "7";
  return "255";  // touch points and cut lamps: one byte
}

CFirmConfDlg* OpenPage(FitRig& rig) {
  CAdvancecdDlg& advanced = *rig.window->Advanced();
  rig.window->ShowPage(4);
  advanced.ShowFactoryButtons();
  advanced.ShowSubPage(CAdvancecdDlg::kFirmwareConfigPage);
  EXPECT_EQ(advanced.SubPage(), CAdvancecdDlg::kFirmwareConfigPage);
  return advanced.FirmwareConfig();
}

TEST_P(TextFit, FirmwareConfigurationPage) {
  for (const char* profile : {"4401", "extended", "4099"}) {
    SCOPED_TRACE(profile);
    FitRig rig(profile);
    CFirmConfDlg* page = OpenPage(rig);
    ASSERT_NE(page, nullptr);
    rig.CheckPage(rig.window->Advanced(), std::string(profile) + ": advanced page");
    rig.CheckPage(page, std::string(profile) + ": as loaded");

    for (std::size_t i = 0; i < ConfigFieldCount(); ++i) {
      if (QLineEdit* edit = page->FieldEdit(i)) {
        edit->setText(QString::fromStdString(Widest(ConfigFields()[i])));
        edit->setCursorPosition(0);
      }
    }
    rig.CheckPage(page, std::string(profile) + ": widest values");
    EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
  }
}

TEST_P(TextFit, FirmwareConfigurationFileNameAndBoxes) {
  FitRig rig;
  CFirmConfDlg* page = OpenPage(rig);
  ASSERT_NE(page, nullptr);
  testing::TempDir dir;
  std::string folder = dir.Path();
  for (int i = 0; i < 6; ++i) folder += "/a-folder-of-the-factory-line-" + std::to_string(i);
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/FirmCfg_OST-TQ65B-2019-LINE-007.ini";
  std::string error;
  ASSERT_TRUE(SaveFirmCfgFile(path, page->Page().State().cfg, error)) << error;
  CFirmConfDlg::SetFileDialogHookForTests(
      [&](bool, const QString&) { return QString::fromStdString(path); });
  QTest::mouseClick(page->Control(CFirmConfDlg::kBrowse), Qt::LeftButton);
  CFirmConfDlg::SetFileDialogHookForTests({});
  auto* name = qobject_cast<QLabel*>(page->Control(CFirmConfDlg::kFileName));
  ASSERT_NE(name, nullptr);
  // The whole path stays at hand.
  EXPECT_EQ(name->toolTip(), QString::fromStdString(path));
  EXPECT_TRUE(name->text().endsWith(QStringLiteral("LINE-007.ini"))) << name->text().toStdString();
  rig.CheckPage(page, "a file deep in folders");

  // The page's boxes with their one-line texts (a box lays out a text of several lines itself).
  for (const char* text :
       {"灯管数量超出范围", "屏蔽灯数量超出范围", "Touch points out of range:1 -255", "PID ERROR",
        "Please enter an integer between 0 and 64.", "Please enter no more than 23 characters."}) {
    std::unique_ptr<QMessageBox> box = CFirmConfDlg::CreateMessageBox(
        ui::Tr(text), ui::Tr(kConfigCaption), ConfigMessageIcon::kError, page);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    CheckControls(box.get(), std::string("box \"") + text + "\"", rig.problems);
    box->hide();
  }
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

}  // namespace
}  // namespace ostrel
