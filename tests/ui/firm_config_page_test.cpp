// The firmware configuration page on a scripted frame: its controls show what was read, the
// buttons reach the frame and the files, and the advanced page hosts it behind its hidden
// button and the factory chord.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/firm_config_file.h"
#include "config/firm_config_frame.h"
#include "link/boot_loader.h"
#include "main_window_rig.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/config/CFirmConfDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::ConfigFrame;
using Page = CFirmConfDlg;

// One message box the page asked for, kept with the text and caption exactly as the page passed
// them to the hook.
struct Box {
  QString text;
  QString caption;
};

// For as long as it lives, the page's message boxes and file dialogs go to these recorders instead
// of blocking. The destructor empties both hooks, so no lambda that captured this outlives the
// object.
struct Prompts {
  std::vector<Box> boxes;
  // The name the page suggested for each save dialog, in call order. Open dialogs add nothing
  // here.
  std::vector<QString> proposed;
  // The answer every file dialog gets, open or save. Tests set it before clicking Browse or
  // Export.
  QString path;
  int dialogs = 0;

  Prompts() {
    Page::SetMessageBoxHookForTests([this](const QString& text, const QString& caption) {
      boxes.push_back({text, caption});
    });
    Page::SetFileDialogHookForTests([this](bool save, const QString& name) {
      ++dialogs;
      if (save) proposed.push_back(name);
      return path;
    });
  }
  ~Prompts() {
    Page::SetMessageBoxHookForTests({});
    Page::SetFileDialogHookForTests({});
  }
};

// Members are built in declaration order. The frame comes first, then the hooks, so the page made
// in the constructor body already finds its prompts redirected.
struct FirmConfRig {
  ConfigFrame frame;
  Prompts prompts;
  std::unique_ptr<Page> page;

  FirmConfRig() {
    // The page has no parent and is shown at once. Waiting for exposure means the geometry and
    // render checks see a laid-out window.
    page = std::make_unique<Page>(frame.Device(), nullptr);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  ~FirmConfRig() {
    // The page is released before the link shuts down. The remaining members then go in reverse
    // order: the prompts clear their hooks and the frame goes last.
    page.reset();
    frame.link.link->Shutdown();
  }
  // The frame's written record is cleared after the load, so later checks such as
  // Written().empty() see only what a write sends.
  bool Load() {
    const bool ok = page->LoadConfiguration();
    frame.ClearWritten();
    return ok;
  }

  // A missing control, or one of another type, gives null. The failure is recorded with the id and
  // the null is still returned, so the caller must not rely on it.
  template <typename W = QWidget>
  W* Get(int id) const {
    auto* w = qobject_cast<W*>(page->Control(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }
  QLineEdit* Edit(const char* key) const { return page->FieldEdit(ConfigFieldIndex(key)); }
  // This types like a user would. Ctrl+A selects everything, Delete clears it, and then each key
  // goes through the edit's validator. For example, "x9" ends as "9" in a number edit.
  void Type(const char* key, const QString& text) const {
    QLineEdit* edit = Edit(key);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  void Click(int id) const { QTest::mouseClick(Get(id), Qt::LeftButton); }
};

// mkdtemp replaces the trailing XXXXXX in place, which is why a writable buffer from tmpl.data()
// is passed. The whole tree is removed on destruction.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "firmui-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  QString File(const char* name) const { return QString::fromStdString(path_ + "/" + name); }

 private:
  std::string path_;
};

TEST(FirmConfPage, ControlsSitWhereTheLayoutPutsThem) {
  FirmConfRig rig;
  struct Placed {
    int id;
    QRect rect;
  };
  // The layout's places; the CJK face needs taller edits, radios and file name (grown evenly
  // above and below, so each stays centred on its row), and the ids, corners and calibration
  // values wider edits for their widest values.
  const Placed table[] = {
      {Page::kFileName, {158, 13, 442, 25}},
      {Page::kBrowse, {660, 5, 127, 34}},
      {Page::kDeviceName, {158, 63, 242, 27}},
      {Page::kPointNo, {597, 63, 41, 27}},
      {2538, {158, 104, 30, 22}},
      {2563, {758, 104, 30, 22}},
      {2525, {434, 134, 30, 22}},
      {2529, {342, 202, 58, 22}},
      {2536, {736, 172, 41, 22}},
      {2531, {342, 239, 41, 22}},
      {Page::kPid, {736, 239, 52, 22}},
      {Page::kReverse, {210, 280, 20, 20}},
      {2509, {352, 359, 46, 22}},
      {2544, {584, 399, 46, 22}},
      {2554, {700, 429, 46, 22}},
      {Page::kWrite, {250, 500, 127, 34}},
      {Page::kExport, {410, 500, 127, 34}},
  };
  // Each geometry must match exactly, and the id is printed on a mismatch.
  for (const Placed& p : table) EXPECT_EQ(rig.Get(p.id)->geometry(), p.rect) << p.id;
  EXPECT_EQ(rig.Get<QRadioButton>(Page::kUart43)->text(), "43 Byte");
  EXPECT_EQ(rig.Get<QRadioButton>(Page::kUart67)->text(), "67 Byte");
  EXPECT_EQ(rig.Get<QRadioButton>(Page::kCalTwoPoint)->text(), "2P");
  EXPECT_EQ(rig.Get<QRadioButton>(Page::kCalNinePoint)->text(), "9P");
  EXPECT_EQ(rig.Get<QRadioButton>(Page::kRotation270)->geometry(), QRect(580, 278, 66, 25));
  // Before any file is loaded, the file name label is blank.
  EXPECT_TRUE(rig.Get<QLabel>(Page::kFileName)->text().isEmpty());
  // Every field has its own control, and no number is used twice.
  EXPECT_EQ(rig.page->findChildren<QLineEdit*>().size(), 60);
  QStringList names;
  // Only direct children whose object name starts with "control-" are counted.
  for (QWidget* w : rig.page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->objectName().startsWith("control-")) names << w->objectName();
  }
  // 60 + 9 + 1 + 1 + 3 + 2 = 76 named controls in all.
  EXPECT_EQ(names.size(), 60 + 9 + 1 + 1 + 3 + 2);  // edits, radios, box, file name, buttons
  names.removeDuplicates();
  // Still 76 once duplicates are dropped, so no two controls share a name.
  EXPECT_EQ(names.size(), 76);
  EXPECT_TRUE(rig.frame.Written().empty());  // nothing is asked of the frame before a load
}

TEST(FirmConfPage, LoadShowsTheFramesConfiguration) {
  FirmConfRig rig;
  // The mode is set to a value that none of the three UART radios stands for, so after the load
  // all of them must be unchecked.
  rig.frame.Change([](auto& s) { s.uartMode = 3; });
  ASSERT_TRUE(rig.Load());
  EXPECT_EQ(rig.Edit("DeviceName")->text(), "OS-4401");
  EXPECT_EQ(rig.Edit("PointNO")->text(), "10");
  EXPECT_TRUE(rig.Edit("PointNO")->isEnabled());
  EXPECT_EQ(rig.Edit("XBoard3")->text(), "32");
  EXPECT_EQ(rig.Edit("YBoard2")->text(), "48");
  EXPECT_EQ(rig.Edit("XCornerStart")->text(), "300");
  EXPECT_EQ(rig.Edit("VID")->text(), "1101");
  EXPECT_EQ(rig.Edit("CalX1")->text(), "1f4");
  EXPECT_TRUE(rig.Get<QAbstractButton>(Page::kRotation180)->isChecked());
  EXPECT_TRUE(rig.Get<QAbstractButton>(Page::kReverse)->isChecked());
  EXPECT_TRUE(rig.Get<QAbstractButton>(Page::kCalNinePoint)->isChecked());
  // FCT has no radio here.
  for (int id : {Page::kUartOff, Page::kUart43, Page::kUart67}) {
    EXPECT_FALSE(rig.Get<QAbstractButton>(id)->isChecked()) << id;
  }
  // A frame without the extended layout has no XBoard13..16.
  EXPECT_TRUE(rig.Edit("XBoard12")->isVisible());
  EXPECT_FALSE(rig.Edit("XBoard13")->isVisible());
  EXPECT_FALSE(rig.Edit("XBoard16")->isVisible());

  // The frame now reports the extended layout without point extension. The fourth group of boards
  // appears, and PointNO is disabled and shows 6.
  rig.frame.Change([](auto& s) {
    s.extendedLayout = true;
    s.pointExtension = false;
  });
  ASSERT_TRUE(rig.Load());
  EXPECT_TRUE(rig.Edit("XBoard16")->isVisible());
  EXPECT_FALSE(rig.Edit("PointNO")->isEnabled());
  EXPECT_EQ(rig.Edit("PointNO")->text(), "6");

  // When the load fails, it leaves whatever the controls held, including text typed by hand.
  rig.frame.Change([](auto& s) { s.support = 0; });
  rig.Edit("DeviceName")->setText("typed");
  EXPECT_FALSE(rig.Load());
  EXPECT_EQ(rig.Edit("DeviceName")->text(), "typed");
}

TEST(FirmConfPage, WriteButtonSendsWhatTheControlsHold) {
  FirmConfRig rig;
  ASSERT_TRUE(rig.Load());
  rig.Type("DeviceName", "Line-7");
  rig.Type("XBoard4", "16");
  // The radio is clicked at a fixed point (8, 10) rather than QTest's default of the widget's
  // centre.
  QTest::mouseClick(rig.Get(Page::kCalTwoPoint), Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
  rig.Click(Page::kWrite);
  EXPECT_TRUE(rig.prompts.boxes.empty());
  // LastOf picks the latest report with these two leading bytes. In the name report, byte 3 holds
  // the length and the text starts at byte 4.
  const Report name = rig.frame.LastOf(0xA3, 0x06);
  EXPECT_EQ(std::string(name.begin() + 4, name.begin() + 4 + name[3]), "Line-7");
  const Report layout = rig.frame.LastOf(0xA3, 0x07);
  // Nine bytes from offset 9 are compared. The expected string is built with an explicit length so
  // its embedded NULs are kept and not read as its end.
  EXPECT_EQ(std::string(layout.begin() + 9, layout.begin() + 9 + 9), std::string("AAB16\0CC\0", 9));
  EXPECT_EQ(rig.frame.LastOf(0xA1, 0x06)[5], 1);  // two-point
  // The write must finish with this request as the last one in the sequence.
  EXPECT_EQ(rig.frame.Sequence().back(), (std::pair<int, int>{0xA8, 0x00}));

  // Number edits take digits only; a value beyond the limit is named and nothing is sent.
  rig.frame.ClearWritten();
  // The letter is rejected and only the digit stays, as the next check shows.
  rig.Type("XMang", "x9");
  EXPECT_EQ(rig.Edit("XMang")->text(), "9");
  rig.Click(Page::kWrite);
  ASSERT_EQ(rig.prompts.boxes.size(), 1U);
  EXPECT_EQ(rig.prompts.boxes[0].text, "Please enter an integer between 0 and 7.");
  EXPECT_TRUE(rig.frame.Written().empty());
  // After the range box, focus goes back to the edit at fault, and the frame receives nothing.
  EXPECT_TRUE(rig.Edit("XMang")->hasFocus());

  // The frame's refusals come up in their boxes.
  rig.prompts.boxes.clear();
  rig.Type("XMang", "7");
  // Here the frame itself refuses. The page shows the frame's reason with the page caption.
  rig.frame.Change([](auto& s) { s.refuseLamps = true; });
  rig.Click(Page::kWrite);
  ASSERT_EQ(rig.prompts.boxes.size(), 1U);
  EXPECT_EQ(rig.prompts.boxes[0].text, "灯管数量超出范围");
  EXPECT_EQ(rig.prompts.boxes[0].caption, "固件配置");
  rig.prompts.boxes.clear();
  // A touch point count the frame refuses is named in a box, and the edit goes back to the value
  // read by the last load.
  rig.Type("PointNO", "99");
  rig.Click(Page::kWrite);
  ASSERT_EQ(rig.prompts.boxes.size(), 1U);
  EXPECT_EQ(rig.prompts.boxes[0].text, "Touch points out of range:1 -20");
  EXPECT_EQ(rig.Edit("PointNO")->text(), "10");
}

TEST(FirmConfPage, ExportAndLoadFiles) {
  TempFolder dir;
  FirmConfRig rig;
  ASSERT_TRUE(rig.Load());
  // The dialog answers with this path. The page proposes the device name after a prefix, without
  // an extension.
  rig.prompts.path = dir.File("FirmCfg_OS-4401.ini");
  // CalY2 accepts letters, and the export writes them unchanged.
  rig.Type("CalY2", "abc");
  rig.Click(Page::kExport);
  EXPECT_EQ(rig.prompts.proposed, (std::vector<QString>{"FirmCfg_OS-4401"}));
  FirmConfig saved;
  std::string error;
  // The exported file is read back through the file module, independently of the page.
  ASSERT_TRUE(LoadFirmCfgFile(rig.prompts.path.toStdString(), saved, error)) << error;
  EXPECT_EQ(saved.CalY2, "abc");
  EXPECT_EQ(saved.DeviceName, "OS-4401");

  saved.DeviceName = "From file";
  // No edit shows the thirteenth board on this frame, but it is kept.
  for (std::size_t i = 0; i < 13; ++i) saved.XBoard[i] = 8;
  saved.Rotation = 0;
  ASSERT_TRUE(SaveFirmCfgFile(dir.File("b.ini").toStdString(), saved, error));
  rig.prompts.path = dir.File("b.ini");
  rig.Click(Page::kBrowse);
  EXPECT_EQ(rig.Get<QLabel>(Page::kFileName)->text(), dir.File("b.ini"));
  EXPECT_EQ(rig.Edit("DeviceName")->text(), "From file");
  EXPECT_TRUE(rig.Get<QAbstractButton>(Page::kRotation0)->isChecked());
  EXPECT_FALSE(rig.Edit("XBoard13")->isVisible());
  EXPECT_EQ(rig.Edit("XBoard13")->text(), "8");
  // The page's state has to equal the whole loaded struct, hidden boards included.
  EXPECT_EQ(rig.page->Page().State().cfg, saved);
  EXPECT_TRUE(rig.prompts.boxes.empty());

  // A file the page cannot read is named in a box.
  rig.prompts.path = dir.File("none.ini");
  rig.Click(Page::kBrowse);
  ASSERT_EQ(rig.prompts.boxes.size(), 1U);
  EXPECT_TRUE(rig.prompts.boxes[0].text.contains("none.ini"));
  EXPECT_EQ(rig.Edit("DeviceName")->text(), "From file");
}

TEST(FirmConfPage, PaintsCaptionsAndRules) {
  FirmConfRig rig;
  const QImage image = rig.page->RenderPage();
  const QColor rule(193, 213, 232);
  // At x 400 every listed row is rule colour, while at x 5 it is background, so the rules stop
  // short of the left margin.
  for (int y : {55, 95, 163, 230, 270, 310, 350, 460}) {
    EXPECT_EQ(image.pixelColor(400, y), rule) << y;
    EXPECT_EQ(image.pixelColor(5, y), kPageBackground) << y;
  }
  // Row 58, three rows below the first rule, is background.
  EXPECT_EQ(image.pixelColor(400, 58), kPageBackground);
  // Some ink of the "Device name" title.
  bool ink = false;
  // The search stops at the first dark pixel, with value below 100, in the box x 20..119, y
  // 67..85.
  for (int x = 20; x < 120 && !ink; ++x) {
    for (int y = 67; y < 86 && !ink; ++y) ink = image.pixelColor(x, y).value() < 100;
  }
  EXPECT_TRUE(ink);
}

// The boot loader is built on the frame's own link. The page gets a callback that ignores its
// char.
struct AdvancedRig {
  ConfigFrame frame;
  Prompts prompts;
  CBootLoader loader{*frame.link.link};
  std::unique_ptr<CAdvancecdDlg> page;

  AdvancedRig() {
    page = std::make_unique<CAdvancecdDlg>(
        frame.Device(), loader, [](char) {}, nullptr);
    page->show();
    page->activateWindow();
    // The window must be active, not just exposed, before the chord is sent to it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
  }
  ~AdvancedRig() {
    page.reset();
    frame.link.link->Shutdown();
  }
};

TEST(FirmConfPage, HostedByTheAdvancedPage) {
  AdvancedRig rig;
  CMybutton* button = rig.page->Button(CAdvancecdDlg::kFirmwareConfigButton);
  EXPECT_FALSE(button->isVisible());

  // The chord shows the hidden button; the button opens the page.
  QTest::keySequence(rig.page.get(), CAdvancecdDlg::kFactoryChord);
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(rig.page->SubPage(), CAdvancecdDlg::kFirmwareConfigPage);
  EXPECT_TRUE(rig.page->FirmwareConfig()->isVisible());
  // While its page is shown, the button is held in the pressed state.
  EXPECT_EQ(button->ForcedState(), CMybutton::kPressed);
  // Field 0 holds the device name read from the frame.
  EXPECT_EQ(rig.page->FirmwareConfig()->FieldEdit(0)->text(), "OS-4401");

  // A frame without the configuration leaves the page where it was.
  rig.page->ShowSubPage(CAdvancecdDlg::kFirmwareUpdatePage);
  // Clicking again after the frame loses the marker leaves the update page in place and the
  // configuration page hidden.
  rig.frame.Change([](auto& s) { s.supportMarker = false; });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(rig.page->SubPage(), CAdvancecdDlg::kFirmwareUpdatePage);
  EXPECT_FALSE(rig.page->FirmwareConfig()->isVisible());
}

TEST(FirmConfPage, FactoryChordInTheMainWindow) {
  ostrel::testing::MainWindowRig rig;
  CMybutton* button = rig.window->Advanced()->Button(CAdvancecdDlg::kFirmwareConfigButton);
  // Not heard while another page is shown.
  QTest::keySequence(rig.window.get(), CAdvancecdDlg::kFactoryChord);
  // With another page up, the chord leaves the button hidden. It works only once page 4 is shown.
  EXPECT_TRUE(button->isHidden());
  rig.window->ShowPage(4);
  QTest::keySequence(rig.window.get(), CAdvancecdDlg::kFactoryChord);
  EXPECT_TRUE(button->isVisible());
}

}  // namespace
}  // namespace ostrel::ui
