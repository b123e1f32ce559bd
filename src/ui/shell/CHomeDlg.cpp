/*
 * Provides the Qt side of the home page: HomePage holds the state and decisions, and this dialog,
 * as its HomePageHost, gives it a timer, repaints and the main window's callbacks. Clicks and
 * device changes go to the page first, then SyncButtons shows or hides the hardware check button
 * to match. PaintPage draws from one HomeView snapshot: fixed pictures and the status picture, the
 * information rows when connected, and the download rows with a warning line when a download is
 * requested.
 */
#include "ui/shell/CHomeDlg.h"

#include <QPainter>
#include <QTimerEvent>

#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "ui/shell/page_geometry.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {

constexpr int kLineLeft = 310;
constexpr int kLineRight = 730;
constexpr int kLabelX = 370;
constexpr int kValueX = 515;
constexpr int kTextBelowLine = 7;

// GDI text output places the top of the cell at the point; so does this.
void TextAt(QPainter& painter, int x, int y, const QString& text) {
  DrawTextIn(painter, QRect(x, y, 1000, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             text);
}

void Line(QPainter& painter, int y) {
  painter.setPen(QPen(kSeparatorColour, 1));
  painter.drawLine(kLineLeft, y, kLineRight, y);
}

// Each row is a separator at lineY with its translated label at x 370 and its untranslated value
// at x 515, both 7 px below the line.
void Rows(QPainter& painter, const std::vector<HomeRow>& rows) {
  painter.setFont(SongFont(19));
  for (const HomeRow& row : rows) {
    Line(painter, row.lineY);
    painter.setPen(Qt::black);
    TextAt(painter, kLabelX, row.lineY + kTextBelowLine, Tr(row.label));
    TextAt(painter, kValueX, row.lineY + kTextBelowLine, QString::fromStdString(row.value));
  }
}

void Title(QPainter& painter, int lineY, int textY) {
  Line(painter, lineY);
  painter.setFont(SongFont(20, true));
  painter.setPen(Qt::black);
  TextAt(painter, kLabelX, textY, Tr(kHomeTitle));
}

}  // namespace

CHomeDlg::CHomeDlg(CTouchDevice& device, CBootLoader& loader, Wiring wiring, QWidget* parent)
    : CPageDlg(QStringLiteral("page-105"), kPageRect.size(), parent),
      wiring_(std::move(wiring)),
      page_(device, loader, *this) {
  page_.SetConnectionChanged(wiring_.connectionChanged);
}

CHomeDlg::~CHomeDlg() = default;

void CHomeDlg::OnInitDialog() {
  // The buttons exist only from here on; SyncButtons checks for null, so a device change that
  // arrives earlier only updates the page.
  redetect_ = new CMybutton(kRedetect, Tr(OSTREL_TR("ostrel", "重新检测")), this);
  redetect_->setGeometry(100, 250, 152, 52);
  redetect_->SetSkin(510, 52, 152);
  connect(redetect_, &CMybutton::clicked, this, [this] { Detect(); });

  hardwareCheck_ = new CMybutton(kHardwareCheck, Tr(OSTREL_TR("ostrel", "硬件检测")), this);
  hardwareCheck_->setGeometry(100, 310, 152, 52);
  hardwareCheck_->SetSkin(602, 52, 152);
  connect(hardwareCheck_, &CMybutton::clicked, this, [this] { page_.OnHardwareCheck(); });

  // The first detection runs after both buttons exist, so SyncButtons can set the check button's
  // visibility.
  Detect();
}

void CHomeDlg::Detect() {
  page_.Detect();
  SyncButtons();
}

void CHomeDlg::OnDeviceChange(int event, const std::string& path) {
  page_.OnDeviceChange(event, path);
  SyncButtons();
}

void CHomeDlg::SyncButtons() {
  if (hardwareCheck_ != nullptr) hardwareCheck_->setVisible(page_.HardwareCheckShown());
}

void CHomeDlg::PaintPage(QPainter& painter) {
  const HomeView view = page_.View();
  painter.drawImage(100, 80, Picture(529));
  painter.drawImage(750, 65, Picture(504));
  painter.drawImage(390, 110, Picture(view.statusPicture));

  if (view.connected) {
    // The connected block has its title line at 223; the download block has its title at 243 and
    // fixed closing lines at 363 and 393, with the warning text between them.
    Title(painter, 223, 230);
    Rows(painter, view.informationRows);
    Line(painter, view.informationClosingLine);
  }
  if (view.downloadRequest) {
    Title(painter, 243, 250);
    Rows(painter, view.downloadRows);
    Line(painter, 363);
    painter.setPen(kWarningColour);
    TextAt(painter, kLabelX, 370, Tr(kDownloadRequest));
    Line(painter, 393);
  }
}

void CHomeDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId()) {
    page_.OnTimer();
    return;
  }
  CPageDlg::timerEvent(event);
}

// The timer id is ignored: one QBasicTimer serves every request, and starting it again restarts it
// with the new period.
void CHomeDlg::StartTimer(int, int periodMs) {
  timer_.start(periodMs, this);
}
void CHomeDlg::StopTimer(int) {
  timer_.stop();
}
void CHomeDlg::Repaint() {
  update();
}

void CHomeDlg::HideDeviceCheckView() {
  // Each callback may be empty, and an empty one makes the call do nothing.
  if (wiring_.leaveDeviceCheck) wiring_.leaveDeviceCheck();
}

void CHomeDlg::SendAltChord(char letter) {
  if (wiring_.sendAltChord) wiring_.sendAltChord(letter);
}

}  // namespace ostrel::ui
