#include "ui/shell/CAboutDlg.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "ui/shell/version.h"

namespace ostrel::ui {

namespace {

constexpr QSize kAboutSize(380, 190);
constexpr int kTitleBand = 40;

QLabel* Static(int id, const QString& text, const QRect& where, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("control-%1").arg(id));
  label->setGeometry(where);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setFont(SongFont(13));
  return label;
}

}  // namespace

QString CAboutDlg::ProductText() {
  return QString::asprintf("%s(%d.%d.%04d)", kProductName, kVersionMajor, kVersionMinor,
                           kVersionBuild);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("about"));
  setFixedSize(kAboutSize);
  setWindowTitle(QStringLiteral("关于"));

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("control-%1").arg(kIcon));
  icon->setPixmap(QPixmap::fromImage(Picture(129)));
  icon->setGeometry(24, 62, 48, 48);

  Static(kProduct, ProductText(), QRect(90, 60, 270, 22), this);
  Static(kNotice1, QStringLiteral("Touch frame service and test tool"), QRect(90, 86, 280, 22),
         this);
  Static(kNotice2, QStringLiteral("Copyright (C) Brenvik"), QRect(90, 108, 280, 22), this);

  auto* ok = new CMybutton(kOk, QStringLiteral("确定"), this);
  ok->setGeometry(280, 140, 75, 25);
  ok->SetSkin(531, 25, 75);
  connect(ok, &CMybutton::clicked, this, &QDialog::accept);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kAboutOuterColour);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(inner, kBandColour);
  painter.fillRect(QRect(QPoint(inner.left(), kTitleBand + 1), inner.bottomRight()),
                   kPageBackground);
  painter.drawImage(1, 1, Picture(591));
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
  if (event->position().y() < kTitleBand && drag_.Press(this, event)) {
    event->accept();
    return;
  }
  QDialog::mousePressEvent(event);
}

void CAboutDlg::mouseMoveEvent(QMouseEvent* event) {
  drag_.Move(this, event);
  QDialog::mouseMoveEvent(event);
}

void CAboutDlg::mouseReleaseEvent(QMouseEvent* event) {
  drag_.Release();
  QDialog::mouseReleaseEvent(event);
}

}  // namespace ostrel::ui
