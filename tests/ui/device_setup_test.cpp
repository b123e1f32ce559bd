// The touch settings page on the virtual frame: controls filled from the frame, user changes
// reaching the frame (or falling back when it refuses), the lock question, the USB id flow, and
// what the page paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/commands.h"
#include "support/virtual_rig.h"
#include "ui/config/CDeviceSetUpDlg.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::VirtualRig;
using ostrel::testing::WaitUntil;
using Page = CDeviceSetUpDlg;

// One message raised through the test hook: its text and caption, in the order the page passes
// them.
struct Box {
  QString text;
  QString caption;
};

// Opens a virtual frame with the given profile, then builds and shows the page on it; every box
// the page raises is recorded in boxes and answered with answer, and every chord the page emits is
// recorded in chords.
struct SetUpRig {
  VirtualRig frame;
  std::vector<char> chords;
  std::vector<Box> boxes;
  // The reply the hook returns; tests set it before the click that raises the lock question.
  int answer = QMessageBox::No;
  std::unique_ptr<CDeviceSetUpDlg> page;

  explicit SetUpRig(const std::string& profile = "4401") : frame(profile) {
    // The hook is in place before the page is built, so no real modal box appears while a test
    // runs with it.
    Page::SetMessageBoxHookForTests([this](const QString& text, const QString& caption) {
      boxes.push_back({text, caption});
      return answer;
    });
    // The link is open before the page is built, so the page's controls start from the frame's
    // settings, as ControlsShowWhatTheFrameHolds checks.
    EXPECT_TRUE(frame.link->FindAndOpen());
    page = std::make_unique<CDeviceSetUpDlg>(
        *frame.device, [this](char c) { chords.push_back(c); }, nullptr);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  // The page goes first while the link is still up, and the hook, which captures this rig, is
  // cleared before the rig is gone, so no later box reaches a destroyed rig.
  ~SetUpRig() {
    page.reset();
    Page::SetMessageBoxHookForTests({});
    frame.link->Shutdown();
  }

  template <typename W = QWidget>
  W* Get(int id) const {
    // qobject_cast yields null when the control is missing or of another type; the EXPECT reports
    // it and the null is still returned to the caller.
    auto* w = qobject_cast<W*>(page->Control(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }
  bool Checked(int id) const { return Get<QAbstractButton>(id)->isChecked(); }
  // A click on the box or radio indicator, as the user makes it.
  void ClickIndicator(int id) const {
    // Point (8, 12) lies on the indicator at the left of a 25-pixel-high row, so the click toggles
    // the control as a user's would.
    QTest::mouseClick(Get(id), Qt::LeftButton, Qt::NoModifier, QPoint(8, 12));
  }
  void Type(int id, const QString& text) const {
    auto* edit = Get<QLineEdit>(id);
    edit->setFocus();
    // Ctrl+A selects the old text so the typed text replaces it instead of being added to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  }
  QStringList Items(int id) const {
    QStringList items;
    auto* list = Get<QComboBox>(id);
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
  }
  // The profile the frame runs now, read from the frame rather than the page, so it shows what a
  // change really reached.
  vf::FrameProfile Running() const { return frame.frame->Running(); }
  QImage OnScreen() const {
    // The image is taken from the screen, so it holds what the page painted there.
    return page->screen()
        ->grabWindow(page->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
};

// Fourteen widths; on profile "4401" the UART list holds "5.5" ahead of them.
const QStringList kStandardWidths{"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "6.5",
                                  "7.0", "7.5", "8.0", "8.5", "9.0", "9.5", "10.0"};

TEST(DeviceSetUpPage, ControlsSitWhereTheLayoutPutsThem) {
  SetUpRig rig;
  struct Placed {
    int id;
    QRect rect;
    const char* caption;
  };
  // Expected geometry and caption of each button; the two empty captions belong to the reverse and
  // lock boxes.
  const Placed table[] = {
      {Page::kReverse, {215, 50, 18, 25}, ""},
      {Page::kRotation0, {215, 90, 60, 25}, "0°"},
      {Page::kRotation270, {545, 90, 60, 25}, "270°"},
      {Page::kModeMouse, {135, 148, 110, 25}, "Mouse"},
      {Page::kModeMulti, {375, 148, 130, 25}, "Muli-Touch"},
      {Page::kLock, {545, 148, 18, 25}, ""},
      {Page::kUartOff, {135, 208, 86, 25}, "OFF"},
      {Page::kUart43, {225, 208, 86, 25}, "43 Byte"},
      {Page::kUart67, {315, 208, 86, 25}, "67 Byte"},
      {Page::kUartFct, {405, 208, 86, 25}, "FCT"},
      {Page::kUartLt, {675, 208, 86, 25}, "LT"},
      {Page::kUpdateVid, {390, 328, 75, 25}, "更新VID"},
  };
  for (const Placed& p : table) {
    SCOPED_TRACE(p.id);
    auto* w = rig.Get<QAbstractButton>(p.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), p.rect);
    EXPECT_EQ(w->text(), QString::fromUtf8(p.caption));
    EXPECT_EQ(w->font().pixelSize(), 18);
  }
  EXPECT_EQ(rig.Get(Page::kUartWidth)->geometry().topLeft(), QPoint(230, 268));
  EXPECT_EQ(rig.Get(Page::kUsbWidth)->geometry().topLeft(), QPoint(435, 268));
  // As tall as the row, so their text is not cut.
  EXPECT_EQ(rig.Get(Page::kVid)->geometry(), QRect(175, 330, 60, 25));
  EXPECT_EQ(rig.Get(Page::kPid)->geometry(), QRect(295, 330, 60, 25));
  auto* status = rig.Get<QLabel>(Page::kStatus);
  // At its place, as wide as its longest text needs.
  EXPECT_EQ(status->pos(), QPoint(490, 335));
  EXPECT_EQ(status->height(), 25);
  // With a font where "VID ERROR" takes 60 pixels the lower bound is 75; where it takes 90 pixels
  // the bound is 90.
  EXPECT_GE(
      status->width(),
      std::max(75, QFontMetrics(status->font()).horizontalAdvance(QStringLiteral("VID ERROR"))));
  // A single space, not an empty string, before any update.
  EXPECT_EQ(status->text(), QStringLiteral(" "));
  EXPECT_EQ(status->palette().color(QPalette::WindowText), kWarningColour);
  for (int hidden : {Page::kHiddenCheck1, Page::kHiddenCheck2, Page::kOk, Page::kCancel}) {
    EXPECT_TRUE(rig.Get(hidden)->isHidden()) << hidden;
  }
  EXPECT_EQ(rig.page->size(), QSize(826, 584));
}

TEST(DeviceSetUpPage, ControlsShowWhatTheFrameHolds) {
  struct Case {
    const char* profile;
    int rotation, mode, uart;
    QStringList uartWidths;
    int uartSelected;
    QStringList usbWidths;
    int usbSelected;
    bool usbWidthEnabled, lockEnabled, updateShown;
  };
  const QStringList none;
  // For "4401" UART index 0 is "5.5" and USB index 2 is "3.0", the USB width
  // PickingAWidthSendsBothWidths expects to stay; "4204" has empty lists with -1 selected, and
  // "4099" also disables the USB width and the lock and hides the VID update.
  const Case cases[] = {
      {"4401", Page::kRotation90, Page::kModeMulti, Page::kUart43,
       QStringList{"5.5"} + kStandardWidths, 0, kStandardWidths, 2, true, true, true},
      {"4204", Page::kRotation90, Page::kModeMulti, Page::kUart43, none, -1, none, -1, true, true,
       true},
      {"4099", Page::kRotation90, Page::kModeMulti, Page::kUart43, none, -1, none, -1, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    SetUpRig rig(c.profile);
    EXPECT_TRUE(rig.Checked(c.rotation));
    EXPECT_TRUE(rig.Checked(c.mode));
    EXPECT_TRUE(rig.Checked(c.uart));
    EXPECT_FALSE(rig.Checked(Page::kUartOff));
    EXPECT_EQ(rig.Items(Page::kUartWidth), c.uartWidths);
    EXPECT_EQ(rig.Get<QComboBox>(Page::kUartWidth)->currentIndex(), c.uartSelected);
    EXPECT_EQ(rig.Items(Page::kUsbWidth), c.usbWidths);
    EXPECT_EQ(rig.Get<QComboBox>(Page::kUsbWidth)->currentIndex(), c.usbSelected);
    EXPECT_EQ(rig.Get(Page::kUsbWidth)->isEnabled(), c.usbWidthEnabled);
    EXPECT_EQ(rig.Get(Page::kLock)->isEnabled(), c.lockEnabled);
    EXPECT_FALSE(rig.Checked(Page::kLock));
    EXPECT_EQ(!rig.Get(Page::kUpdateVid)->isHidden(), c.updateShown);
    EXPECT_EQ(rig.Get<QLineEdit>(Page::kVid)->text(), QStringLiteral("1101"));
    EXPECT_EQ(rig.Get<QLineEdit>(Page::kPid)->text(), QStringLiteral("0001"));
  }
}

// The link is never opened and the frame is unplugged before the page is built, so the page reads
// nothing: no lists, no ids, and the frame-dependent controls off.
TEST(DeviceSetUpPage, WithoutAFrameThePageComesUpEmpty) {
  VirtualRig frame;
  frame.frame->Unplug();
  CDeviceSetUpDlg page(*frame.device, {}, nullptr);
  const auto get = [&](int id) { return page.Control(id); };
  EXPECT_TRUE(get(Page::kUpdateVid)->isHidden());
  EXPECT_FALSE(get(Page::kLock)->isEnabled());
  EXPECT_FALSE(get(Page::kUsbWidth)->isEnabled());
  EXPECT_EQ(qobject_cast<QComboBox*>(get(Page::kUartWidth))->count(), 0);
  EXPECT_TRUE(qobject_cast<QLineEdit*>(get(Page::kVid))->text().isEmpty());
  frame.link->Shutdown();
}

TEST(DeviceSetUpPage, ALoadShowsChangesMadeBehindThePage) {
  SetUpRig rig;
  // SetRotation goes straight to the device, 0 being success; the page keeps showing kRotation90
  // until LoadSettingsFromFrame reads the frame again.
  ASSERT_EQ(SetRotation(*rig.frame.device, 3), 0);
  ASSERT_EQ(rig.Running().rotation, 3);
  EXPECT_TRUE(rig.Checked(Page::kRotation90));
  rig.page->LoadSettingsFromFrame();
  EXPECT_TRUE(rig.Checked(Page::kRotation270));
  EXPECT_FALSE(rig.Checked(Page::kRotation90));
}

TEST(DeviceSetUpPage, RotationClickGoesToTheFrameOrFallsBack) {
  struct Case {
    const char* profile;
    int frameRotation;
    int checked;
  };
  // "4401" takes rotation 3; "refusing" keeps 1, and the page falls back to kRotation90; in both,
  // Settings' rotationIndex equals the frame's rotation.
  const Case cases[] = {
      {"4401", 3, Page::kRotation270},
      {"refusing", 1, Page::kRotation90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    SetUpRig rig(c.profile);
    rig.ClickIndicator(Page::kRotation270);
    EXPECT_EQ(rig.Running().rotation, c.frameRotation);
    EXPECT_TRUE(rig.Checked(c.checked));
    EXPECT_EQ(rig.page->Settings().State().rotationIndex, c.frameRotation);
    EXPECT_TRUE(rig.boxes.empty()) << "a refusal shows no message";
  }
}

// A refused change puts its own control back; what the user typed elsewhere stays.
TEST(DeviceSetUpPage, AFallbackLeavesOtherInputAlone) {
  SetUpRig rig("refusing");
  rig.Type(Page::kVid, QStringLiteral("1A2B"));
  auto* list = rig.Get<QComboBox>(Page::kUartWidth);
  list->setFocus();
  // Down moves the UART list from "5.5" to "1.0"; the refusing frame keeps 5.5 and the list goes
  // back to it.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentText(), QStringLiteral("5.5")) << "the refused width goes back";
  EXPECT_FLOAT_EQ(rig.Running().serialTouchWidth, 5.5F);
  // The rotation refusal after it puts back only the rotation radio, so the typed VID "1A2B"
  // stays.
  rig.ClickIndicator(Page::kRotation270);
  ASSERT_TRUE(rig.Checked(Page::kRotation90));
  EXPECT_EQ(rig.Get<QLineEdit>(Page::kVid)->text(), QStringLiteral("1A2B"));
  EXPECT_EQ(list->currentText(), QStringLiteral("5.5"));
}

// An accepted width stays chosen when another control is refused later.
TEST(DeviceSetUpPage, AnAcceptedWidthSurvivesALaterFallback) {
  SetUpRig rig("4401");
  auto* list = rig.Get<QComboBox>(Page::kUartWidth);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentText(), QStringLiteral("1.0"));
  // Unplugging makes the rotation click fail, so the page falls back; the width the frame took
  // before must not fall back with it.
  rig.frame.frame->Unplug();  // the next change fails and is put back
  rig.ClickIndicator(Page::kRotation270);
  EXPECT_TRUE(rig.Checked(Page::kRotation90));
  EXPECT_EQ(list->currentText(), QStringLiteral("1.0"));
}

TEST(DeviceSetUpPage, ReverseAndSerialModeFollowTheFrame) {
  struct Case {
    const char* profile;
    int reverse;
    int uartMode;
  };
  // "4401" takes reverse 1 and serial mode 6, the LT button; "refusing" keeps 0 and 1, and both
  // controls follow what the frame holds.
  const Case cases[] = {{"4401", 1, 6}, {"refusing", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    SetUpRig rig(c.profile);
    rig.ClickIndicator(Page::kReverse);
    rig.ClickIndicator(Page::kUartLt);
    EXPECT_EQ(rig.Running().reverse, c.reverse);
    EXPECT_EQ(rig.Checked(Page::kReverse), c.reverse != 0);
    EXPECT_EQ(rig.Running().uartMode, c.uartMode);
    EXPECT_EQ(rig.Checked(Page::kUartLt), c.uartMode == 6);
  }
}

TEST(DeviceSetUpPage, LockQuestionDecidesWhatIsSent) {
  struct Case {
    int answer;
    bool checked;
    int frameLock;
  };
  // No leaves the box clear and sends lock 0, Yes checks it and sends 1; either way the frame's
  // touch mode is 3.
  const Case cases[] = {{QMessageBox::No, false, 0}, {QMessageBox::Yes, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    SetUpRig rig;
    rig.answer = c.answer;
    rig.ClickIndicator(Page::kLock);
    ASSERT_EQ(rig.boxes.size(), 1U);
    EXPECT_EQ(rig.boxes[0].caption, QStringLiteral("Lock Touch Mode"));
    EXPECT_EQ(rig.boxes[0].text,
              QStringLiteral(
                  "Multi touch mode, touch can not be used in XP and other single point systems!"));
    EXPECT_EQ(rig.Checked(Page::kLock), c.checked);
    EXPECT_EQ(rig.Running().touchLock, c.frameLock);
    EXPECT_EQ(rig.Running().touchMode, 3);
  }
}

// What a real box looked like when it was answered.
struct ShownBox {
  // Filled by AnswerNextBox; defaultButton and noButton are compared to show which button is the
  // default.
  bool seen = false;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QAbstractButton* defaultButton = nullptr;
  QAbstractButton* noButton = nullptr;
};

// Waits for the next modal message box, records it and presses `press` on it.
void AnswerNextBox(ShownBox& shown, QMessageBox::StandardButton press) {
  // The box is modal and blocks the click that opens it, so a 10 ms timer, still firing inside the
  // box's event loop, finds it through activeModalWidget, records it and presses the button; the
  // timer has no parent and deletes itself only once a box is found.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &shown, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    shown.seen = true;
    shown.title = box->windowTitle();
    shown.text = box->text();
    shown.icon = box->icon();
    shown.buttons = box->standardButtons();
    shown.defaultButton = box->defaultButton();
    shown.noButton = box->button(QMessageBox::No);
    box->button(press)->click();
    poll->deleteLater();
  });
  poll->start(10);
}

TEST(DeviceSetUpPage, RealBoxesHaveTheirCaptionsIconsAndButtons) {
  SetUpRig rig;
  // With the hook cleared the page shows QMessageBox boxes on screen.
  Page::SetMessageBoxHookForTests({});

  ShownBox question;
  AnswerNextBox(question, QMessageBox::No);
  rig.ClickIndicator(Page::kLock);
  ASSERT_TRUE(question.seen);
  EXPECT_EQ(question.title, QStringLiteral("Lock Touch Mode"));
  EXPECT_EQ(question.icon, QMessageBox::Warning);
  EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
  // No is the default button, so Enter on the question does not lock.
  EXPECT_EQ(question.defaultButton, question.noButton);
  EXPECT_FALSE(rig.Checked(Page::kLock));

  ShownBox saved;
  AnswerNextBox(saved, QMessageBox::Ok);
  // The VID field still holds the frame's own "1101", so the update only reports saved, as
  // TheFramesOwnIdsAreReportedSavedWithoutSending shows.
  QTest::mouseClick(rig.Get(Page::kUpdateVid), Qt::LeftButton);
  ASSERT_TRUE(saved.seen);
  EXPECT_EQ(saved.title, QStringLiteral("Touch settings"));
  EXPECT_EQ(saved.text, QStringLiteral("Successfully saved to device"));
  EXPECT_EQ(saved.icon, QMessageBox::NoIcon);
}

TEST(DeviceSetUpPage, ModeChangeUnderTheLockSendsItOff) {
  SetUpRig rig;
  rig.answer = QMessageBox::Yes;
  rig.ClickIndicator(Page::kLock);
  ASSERT_EQ(rig.Running().touchLock, 1);
  rig.ClickIndicator(Page::kModeTouch);
  EXPECT_EQ(rig.Running().touchMode, 2);
  EXPECT_EQ(rig.Running().touchLock, 0);
  EXPECT_TRUE(rig.Checked(Page::kModeTouch));
}

TEST(DeviceSetUpPage, PickingAWidthSendsBothWidths) {
  SetUpRig rig;
  auto* list = rig.Get<QComboBox>(Page::kUartWidth);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  // Both widths go out together: the picked UART 1.0 and the USB list's current 3.0, unchanged.
  ASSERT_EQ(list->currentText(), QStringLiteral("1.0"));
  EXPECT_FLOAT_EQ(rig.Running().serialTouchWidth, 1.0F);
  EXPECT_FLOAT_EQ(rig.Running().usbTouchWidth, 3.0F);
}

TEST(DeviceSetUpPage, BadIdTextsSendNothing) {
  struct Case {
    const char* vid;
    const char* pid;
    const char* status;
  };
  // Lower-case hex and three digits fail the VID; FFFF and a non-hex G fail the PID, the last with
  // a valid VID so the PID check is reached.
  const Case cases[] = {
      {"1a2b", "0001", "VID ERROR"},
      {"110", "0001", "VID ERROR"},
      {"1101", "FFFF", "PID ERROR"},
      {"1A2B", "00G1", "PID ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vid + std::string("/") + c.pid);
    SetUpRig rig;
    rig.Type(Page::kVid, QString::fromUtf8(c.vid));
    rig.Type(Page::kPid, QString::fromUtf8(c.pid));
    // RequestCount is taken just before the click, so typing is excluded and any request the
    // update sent would show.
    const std::uint64_t before = rig.frame.frame->RequestCount();
    QTest::mouseClick(rig.Get(Page::kUpdateVid), Qt::LeftButton);
    EXPECT_EQ(rig.Get<QLabel>(Page::kStatus)->text(), QString::fromUtf8(c.status));
    EXPECT_EQ(rig.frame.frame->RequestCount(), before);
    EXPECT_TRUE(rig.chords.empty());
    EXPECT_TRUE(rig.boxes.empty());
  }
}

TEST(DeviceSetUpPage, TheFramesOwnIdsAreReportedSavedWithoutSending) {
  SetUpRig rig;
  // "1101" is the id the frame already holds.
  rig.Type(Page::kVid, QStringLiteral("1101"));
  const std::uint64_t before = rig.frame.frame->RequestCount();
  QTest::mouseClick(rig.Get(Page::kUpdateVid), Qt::LeftButton);
  ASSERT_EQ(rig.boxes.size(), 1U);
  EXPECT_EQ(rig.boxes[0].text, QStringLiteral("Successfully saved to device"));
  EXPECT_EQ(rig.boxes[0].caption, QStringLiteral("Touch settings"));
  EXPECT_EQ(rig.frame.frame->RequestCount(), before);
  EXPECT_TRUE(rig.chords.empty());
}

TEST(DeviceSetUpPage, NewIdsRestartTheFrameWithThem) {
  SetUpRig rig;
  rig.Type(Page::kVid, QStringLiteral("1A2B"));
  // The field holds at most four characters, so the fifth '1' is dropped.
  rig.Type(Page::kPid, QStringLiteral("00421"));
  EXPECT_EQ(rig.Get<QLineEdit>(Page::kPid)->text(), QStringLiteral("0042")) << "4 characters";
  QTest::mouseClick(rig.Get(Page::kUpdateVid), Qt::LeftButton);
  EXPECT_TRUE(rig.Get<QLabel>(Page::kStatus)->text().isEmpty());
  // 'Q' is the one chord emitted, and the frame is then expected back with the new ids within 10
  // s.
  EXPECT_EQ(rig.chords, std::vector<char>{'Q'});
  EXPECT_TRUE(rig.boxes.empty());
  EXPECT_TRUE(WaitUntil(
      [&] {
        const vf::FrameProfile p = rig.Running();
        return rig.frame.frame->Present() && p.vendorId == 0x1A2B && p.productId == 0x0042;
      },
      10000));
}

TEST(DeviceSetUpPage, AnIdWriteTheFrameRefusesDoesNotRestartIt) {
  SetUpRig rig("refusing");
  rig.Type(Page::kVid, QStringLiteral("1A2B"));
  QTest::mouseClick(rig.Get(Page::kUpdateVid), Qt::LeftButton);
  // The refused write leaves a status text, no chord and the old vendor id 0x1101.
  EXPECT_FALSE(rig.Get<QLabel>(Page::kStatus)->text().trimmed().isEmpty());
  EXPECT_TRUE(rig.chords.empty());
  EXPECT_EQ(rig.Running().vendorId, 0x1101);
}

TEST(DeviceSetUpPage, EscapeClosesNothing) {
  // A captureless lambda turned into a plain function pointer by unary +, answering No to any box.
  auto* hook = +[](const QString&, const QString&) { return static_cast<int>(QMessageBox::No); };
  Page::SetMessageBoxHookForTests(hook);
  VirtualRig frame;
  QDialog holder;
  // The page is a child of holder, which deletes it; Escape in the VID field must leave holder
  // shown.
  auto* page = new CDeviceSetUpDlg(*frame.device, {}, &holder);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  auto* edit = page->Control(Page::kVid);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_TRUE(holder.isVisible());
  Page::SetMessageBoxHookForTests({});
  frame.link->Shutdown();
}

bool IsWarningRed(const QColor& c) {
  // Strong red with low green and blue; black text and the rule colour (193, 213, 232) both fail
  // it.
  return c.red() > 200 && c.green() < 140 && c.blue() < 110;
}

int RedPixels(const QImage& image, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += IsWarningRed(image.pixelColor(x, y));
  }
  return n;
}

TEST(DeviceSetUpPage, PaintsRulesAndTheRedLockCaption) {
  SetUpRig rig;
  const QImage image = rig.OnScreen();
  const QColor rule(193, 213, 232);
  // Horizontal rules every 60 pixels from y 130 to 370, running from x 10 to 813 and one pixel
  // high, since x 814 and the row below are background.
  for (int y : {130, 190, 250, 310, 370}) {
    EXPECT_EQ(image.pixelColor(10, y), rule) << y;
    EXPECT_EQ(image.pixelColor(813, y), rule) << y;
    EXPECT_EQ(image.pixelColor(814, y), kPageBackground) << y;
    EXPECT_EQ(image.pixelColor(400, y + 1), kPageBackground) << y;
  }
  // At y 82 the rule colour starts at x 125, with background at x 124.
  EXPECT_EQ(image.pixelColor(125, 82), rule);
  EXPECT_EQ(image.pixelColor(124, 82), kPageBackground);
  EXPECT_EQ(image.pixelColor(20, 500), kPageBackground);
  // Red shows in the lock caption right of the lock box at x 545, but none in the "Touch Mode"
  // caption or just below the lock caption row.
  EXPECT_GT(RedPixels(image, QRect(570, 151, 140, 20)), 20) << "\"Lock Touch Mode\"";
  EXPECT_EQ(RedPixels(image, QRect(20, 150, 110, 20)), 0) << "\"Touch Mode\" is black";
  EXPECT_EQ(RedPixels(image, QRect(570, 175, 140, 10)), 0);
}

}  // namespace
}  // namespace ostrel::ui
