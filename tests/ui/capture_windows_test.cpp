// The desktop tool's two windows of captures: the About box starts and stops a capture into the
// file the technician picks, and the "Replayed frame" window follows a replay to its end or to
// the request that differs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "capture/capture_checks.h"
#include "capture/capture_recorder.h"
#include "capture/replay_transport.h"
#include "link/errors.h"
#include "support/image_files.h"
#include "support/link_fixture.h"
#include "text_fit.h"
#include "tool_process.h"
#include "ui/shell/CAboutDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/ReplayFrameWindow.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::WaitUntil;

// Looks up a QLabel child by object name; when none is found it returns "(no name)" instead, so a
// missing label shows up as a readable mismatch in the expectation rather than as a null
// dereference.
QString Shown(const QWidget& w, const char* name) {
  const auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
  return label != nullptr ? label->text()
                          : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
}

TEST(AboutBoxCapture, StartsAndStopsACaptureIntoTheChosenFile) {
  testing::TempDir dir;
  QString chosen;
  // The chooser hook returns whatever `chosen` holds at the moment of each toggle, so the test
  // picks the capture file by assigning `chosen` before a click.
  ui::CAboutDlg::SetCaptureFileChooserForTests([&] { return chosen; });
  ui::CAboutDlg about(nullptr);
  // The status label and the capture button are both found by the object name that
  // CMybutton::ControlName gives their control ids.
  const QString status = ui::CMybutton::ControlName(ui::CAboutDlg::kCaptureStatus);
  auto* button =
      about.findChild<ui::CMybutton*>(ui::CMybutton::ControlName(ui::CAboutDlg::kCapture));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(Shown(about, status.toLatin1().constData()), QStringLiteral("Capture: off"));
  EXPECT_EQ(button->text(), QStringLiteral("Capture"));

  about.ToggleCapture();  // the file dialog cancelled
  EXPECT_EQ(Shown(about, status.toLatin1().constData()), QStringLiteral("Capture: off"));

  chosen = QString::fromStdString(dir.File("about.pcap"));
  QTest::mouseClick(button, Qt::LeftButton);
  // The recorder is process-wide, so the test checks it directly as well as the label, and the
  // file must already exist as soon as capture starts.
  EXPECT_TRUE(capture::ProcessCaptureRecorder()->Status().active);
  EXPECT_TRUE(Shown(about, status.toLatin1().constData())
                  .startsWith(QStringLiteral("Capturing into about.pcap: ")));
  EXPECT_EQ(button->text(), QStringLiteral("Stop"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("about.pcap")));

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(capture::ProcessCaptureRecorder()->Status().active);
  EXPECT_TRUE(Shown(about, status.toLatin1().constData()).startsWith(QStringLiteral("Captured ")));
  EXPECT_EQ(button->text(), QStringLiteral("Capture"));

  // A file that cannot be begun is said in the box, and nothing runs.
  chosen = QString::fromStdString(dir.File("no/such/folder/x.pcap"));
  // The path lies under a folder that does not exist, so starting fails. The label shows the
  // system's error text and repeats it as the tooltip, and the text-fit check below confirms the
  // longer message still fits the box.
  about.ToggleCapture();
  EXPECT_FALSE(capture::ProcessCaptureRecorder()->Status().active);
  const auto* label = about.findChild<QLabel*>(status);
  EXPECT_EQ(label->text(), QStringLiteral("Cannot capture: No such file or directory"));
  EXPECT_EQ(label->toolTip(), label->text());
  std::vector<std::string> problems;
  testing::text_fit::CheckControls(&about, "About", problems);
  EXPECT_TRUE(problems.empty()) << testing::text_fit::Join(problems);
  // The hook is set through a static member, so it is cleared here; otherwise it would go on
  // answering for later tests in the same process.
  ui::CAboutDlg::SetCaptureFileChooserForTests(nullptr);
}

// A frame that was asked two things, by hand.
std::shared_ptr<capture::ReplayTransport> TwoRequests(Report& first) {
  using K = capture::ReplayEventKind;
  capture::FrameTraffic t;
  capture::DeviceIdentity id;
  id.vendorId = 0x1101;
  id.productId = 1;
  id.releaseNumber = 0x4401;
  id.path = "replayed-frame";
  t.devices = {id};
  t.addresses = {{1, 2}};
  // Zeroing first means that second and answer, copied from it, each differ from it in only the
  // one byte they set.
  first = {};
  first[0] = 0xFD;
  first[1] = 0xA3;
  Report second = first;
  second[1] = 0xA7;
  Report answer = first;
  answer[2] = 0x80;
  // The second number of each event is its packet, which the position line reports: the request at
  // packet 3 is answered by the report at packet 5, and packet 6 expects FD A7.
  t.events = {{K::kArrive, 1, 0, 0, {}, true},
              {K::kOpen, 2, 0, 0, {}, true},
              {K::kWrite, 3, 1000, 0, first, true},
              {K::kReport, 5, 2000, 0, answer, true},
              {K::kWrite, 6, 3000, 0, second, true}};
  t.writes = 2;
  t.totalPackets = 8;
  std::string error;
  // The same file name goes to the transport, and the window shows it as "Capture: two.pcap".
  const auto options = capture::ParseReplayArgument("two.pcap", &error);
  return std::make_shared<capture::ReplayTransport>(std::move(t), *options, "two.pcap");
}

TEST(ReplayedFrameWindow, FollowsTheReplayToTheRequestThatDiffers) {
  Report first;
  auto replay = TwoRequests(first);
  ui::ReplayFrameWindow window(replay);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(Shown(window, "file"), QStringLiteral("Capture: two.pcap"));

  // The link runs over the replay transport. The first request matches packet 3 and gets the
  // answer from packet 5.
  CHidLink link(testing::TestLinkOptions(replay));
  Report reply{};
  ASSERT_EQ(link.Request(first, reply, 400), kOk);
  // The window only updates on Refresh, so the wait calls it on every check.
  ASSERT_TRUE(WaitUntil([&] {
    window.Refresh();
    return Shown(window, "state") == QStringLiteral("Waiting for the tool's next request");
  }));
  EXPECT_EQ(Shown(window, "position"), QStringLiteral("Packet 5 of 8, request 1 of 2"));
  // After 5 of 8 packets the progress is 62.5 percent, and the bar shows 62.
  EXPECT_EQ(window.findChild<QProgressBar*>(QStringLiteral("progress"))->value(), 62);

  // Sending first again where the capture expects FD A7 brings no reply within 200 ms, and the
  // state names request 2, packet 6 and byte 1.
  EXPECT_EQ(link.Request(first, reply, 200), ERR_NO_REPLY);  // the capture goes on with FD A7
  window.Refresh();
  const QString said = Shown(window, "state");
  EXPECT_TRUE(
      said.startsWith(QStringLiteral("replay two.pcap: request 2 differs from packet 6 "
                                     "at byte 1: the tool wrote 0xA3, the capture has 0xA7")))
      << said.toStdString();
  // The long line wraps inside the window, which stays beside the main window's width.
  std::vector<std::string> problems;
  testing::text_fit::CheckControls(&window, "replayed frame", problems);
  EXPECT_TRUE(problems.empty()) << testing::text_fit::Join(problems);
  const auto* state = window.findChild<QLabel*>(QStringLiteral("state"));
  EXPECT_TRUE(state->wordWrap());
  EXPECT_LE(window.width(), 340);
  // A height of at least two font lines shows that the wrapped message takes several lines instead
  // of being cut off.
  EXPECT_GE(state->height(), 2 * state->fontMetrics().height()) << "the message is shown whole";
}

// The tool runs twice as a child process. The first run captures its traffic with the virtual
// frame into desktop.pcap, which tshark then checks. The second run replays that file, and both
// runs screenshot the home page.
TEST(DesktopReplay, TheToolsRunReplaysToTheSamePicture) {
  testing::TempDir dir;
  const std::string file = dir.File("desktop.pcap");
  const auto first = testing::RunTool(dir.Path(), {"--frame", "virtual", "--capture", file,
                                                   "--screenshot", "home", dir.File("a.png")});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  capture::testing::CheckWithTshark(file);
  const auto again = testing::RunTool(
      dir.Path(), {"--frame", "replay:" + file, "--screenshot", "home", dir.File("b.png")});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, "");
  // Reads a whole file in binary. A missing file gives an empty string, so a is checked to be
  // non-empty first; otherwise two missing screenshots would compare equal.
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string a = bytes(dir.File("a.png"));
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == bytes(dir.File("b.png")))
      << "the home page shows the replayed frame as it showed the captured one";
}

}  // namespace
}  // namespace ostrel
