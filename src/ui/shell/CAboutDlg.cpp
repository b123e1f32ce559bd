#include "ui/shell/CAboutDlg.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "ui/shell/translation.h"
#include "ui/shell/version.h"
#include "ui/shell/window_drag.h"

namespace ostrel::ui {

namespace {

constexpr QSize kAboutSize(380, 190);
constexpr int kTitleBand = 40;

QLabel* Static(int id, const QString& text, const QRect& where, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(CMybutton::ControlName(id));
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
  setWindowTitle(Tr(OSTREL_TR("ostrel", "关于")));
  new WindowDrag(this, kTitleBand);

  auto* icon = new QLabel(this);
  icon->setObjectName(CMybutton::ControlName(kIcon));
  icon->setPixmap(QPixmap::fromImage(Picture(129)));
  icon->setGeometry(24, 62, 48, 48);

  Static(kProduct, ProductText(), QRect(90, 60, 270, 22), this);
  Static(kNotice1, Tr(OSTREL_TR("ostrel", "Touch frame service and test tool")),
         QRect(90, 86, 280, 22), this);
  Static(kNotice2, Tr(OSTREL_TR("ostrel", "Copyright (C) Brenvik")), QRect(90, 108, 280, 22), this);

  auto* ok = new CMybutton(kOk, Tr(OSTREL_TR("ostrel", "确定")), this);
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

}  // namespace ostrel::ui
