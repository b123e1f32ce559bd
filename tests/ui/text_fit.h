// Checks that texts fit their places: each control's text inside its rectangle and the part
// of it that can be seen, and each painted text inside its room, off the other texts and off
// the page's visible controls; and that each is in the tool's language (LanguageProblem). A
// page's test walks it, in both languages, in the states where its longest texts show and
// expects no problems.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.h"
#include "diagnostics/signal_scan.h"
#include "main_window_rig.h"
#include "support/test_paths.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::testing::text_fit {

using testing::MainWindowRig;
using ui::PaintedText;
using ui::TextWatch;

// Antialiased edges may reach half a pixel past the glyph box.
constexpr qreal kSlack = 0.5;

inline std::string Str(const QString& s) {
  return s.toStdString();
}

inline std::string Str(const QRectF& r) {
  std::ostringstream o;
  o << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
  return o.str();
}

inline std::string Name(const QWidget* w) {
  return Str(w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className())
                                       : w->objectName());
}

// The part of `w` that can be seen: its rectangle cut by every ancestor up to its window, in
// `in`'s coordinates (`in` is `w` or one of its ancestors).
inline QRect VisibleRect(const QWidget* w, const QWidget* in) {
  const QWidget* top = w->window();
  QRect visible(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* a = w->parentWidget(); a != nullptr && a != top->parentWidget();
       a = a->parentWidget()) {
    visible &= QRect(a == top ? QPoint(0, 0) : a->mapTo(top, QPoint(0, 0)), a->size());
    if (a == top) break;
  }
  const QPoint origin = in == top ? QPoint(0, 0) : in->mapTo(top, QPoint(0, 0));
  return visible.translated(-origin);
}

// Where the text of a control is laid out, in the control's coordinates, and the text. Empty
// text for controls that show none of their own.
struct ControlText {
  QRect area;
  QString text;
  Qt::Alignment align = Qt::AlignLeft;
};

inline ControlText TextOf(const QWidget* w) {
  const QStyle* style = w->style();
  if (qobject_cast<const ui::CMybutton*>(w) != nullptr) return {};  // the caption is its picture
  if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
    QStyleOptionButton o;
    o.initFrom(box);
    o.text = box->text();
    return {style->subElementRect(QStyle::SE_CheckBoxContents, &o, box), box->text()};
  }
  if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
    QStyleOptionButton o;
    o.initFrom(radio);
    o.text = radio->text();
    return {style->subElementRect(QStyle::SE_RadioButtonContents, &o, radio), radio->text()};
  }
  if (const auto* push = qobject_cast<const QPushButton*>(w)) {
    QStyleOptionButton o;
    o.initFrom(push);
    o.text = push->text();
    return {style->subElementRect(QStyle::SE_PushButtonContents, &o, push), push->text(),
            Qt::AlignHCenter};
  }
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->wordWrap() || label->text().contains(QLatin1Char('<'))) return {};
    const int m = label->margin();
    return {label->contentsRect().adjusted(m, m, -m, -m), label->text(),
            label->alignment() & Qt::AlignHorizontal_Mask};
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
    QStyleOptionFrame o;
    o.initFrom(edit);
    o.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, edit) : 0;
    // Inside the frame, less the edit's own margins of a pixel and two.
    const QRect r = style->subElementRect(QStyle::SE_LineEditContents, &o, edit);
    return {r.adjusted(2, 1, -2, -1), edit->text()};
  }
  return {};
}

// A text shown in the tool's language.
inline void CheckLanguage(const QString& text, const std::string& what,
                          std::vector<std::string>& problems) {
  const std::string bad = LanguageProblem(text, ui::CurrentLanguage());
  if (!bad.empty()) problems.push_back(what + " \"" + Str(text) + "\": " + bad);
}

// Every text a control of `root` holds, also those of hidden controls and the ones only a
// screen reader or a pointer shows (a skinned button's name, a tip, a title). Qt's own buttons
// of a box say what Qt says in both languages.
inline void CheckControlLanguage(const QWidget* w, const std::string& where,
                                 std::vector<std::string>& problems) {
  if (qobject_cast<const QDialogButtonBox*>(w->parentWidget()) != nullptr) return;
  const std::string what = where + ": " + Name(w);
  if (w->isWindow()) CheckLanguage(w->windowTitle(), what + " title", problems);
  CheckLanguage(w->toolTip(), what + " tip", problems);
  if (const auto* b = qobject_cast<const QAbstractButton*>(w))
    CheckLanguage(b->text(), what, problems);
  if (const auto* l = qobject_cast<const QLabel*>(w)) CheckLanguage(l->text(), what, problems);
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) CheckLanguage(g->title(), what, problems);
  if (const auto* c = qobject_cast<const QComboBox*>(w)) {
    for (int i = 0; i < c->count(); ++i) CheckLanguage(c->itemText(i), what, problems);
  }
  if (const auto* t = qobject_cast<const QTableWidget*>(w)) {
    for (int c = 0; c < t->columnCount(); ++c) {
      if (const QTableWidgetItem* h = t->horizontalHeaderItem(c)) {
        CheckLanguage(h->text(), what + " header", problems);
      }
      for (int r = 0; r < t->rowCount(); ++r) {
        if (const QTableWidgetItem* item = t->item(r, c))
          CheckLanguage(item->text(), what, problems);
      }
    }
  }
}

// Each visible control of `root` holds its text, and the text can be seen.
inline void CheckControls(const QWidget* root, const std::string& where,
                          std::vector<std::string>& problems) {
  std::vector<const QWidget*> widgets = {root};
  for (const QWidget* w : root->findChildren<QWidget*>()) widgets.push_back(w);
  for (const QWidget* w : widgets) {
    CheckControlLanguage(w, where, problems);
    if (!w->isVisible()) continue;
    std::vector<ControlText> texts;
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
      // Any entry may be the one shown.
      QStyleOptionComboBox o;
      o.initFrom(combo);
      const QRect field =
          w->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, combo);
      for (int i = 0; i < combo->count(); ++i) texts.push_back({field, combo->itemText(i)});
    } else {
      texts.push_back(TextOf(w));
    }
    const QFontMetricsF metrics(w->font());
    const QRect visible = VisibleRect(w, w);
    for (const ControlText& t : texts) {
      const QString shown = QString(t.text).remove(QLatin1Char('&'));
      if (shown.trimmed().isEmpty()) continue;
      const qreal width = metrics.horizontalAdvance(shown);
      const QRectF ink = metrics.tightBoundingRect(shown);
      qreal left = t.area.left();
      if (t.align & Qt::AlignRight) left = t.area.right() + 1 - width;
      if (t.align & Qt::AlignHCenter) left = t.area.center().x() + 0.5 - width / 2;
      // The styles centre the text's line, not its glyphs, in the height they have.
      const qreal baseline =
          t.area.top() + (t.area.height() - metrics.height()) / 2 + metrics.ascent();
      const QRectF needed(left, baseline + ink.top(), width, ink.height());
      const QRectF room = QRectF(t.area) & QRectF(visible);
      if (!room.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(needed)) {
        problems.push_back(where + ": " + Name(w) + " \"" + Str(shown) + "\" needs " + Str(needed) +
                           ", can show " + Str(room));
      }
    }
  }
}

inline bool Overlap(const QRectF& a, const QRectF& b) {
  const QRectF both = a & b;
  return both.width() > kSlack && both.height() > kSlack;
}

// The painted texts of one page stay in their room, clear of each other and of the page's
// visible controls (`page` may be null for an image without controls).
inline void CheckPainted(const std::vector<PaintedText>& texts, const QWidget* page,
                         const std::string& where, std::vector<std::string>& problems) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const PaintedText& t = texts[i];
    CheckLanguage(t.text, where + ": painted", problems);
    if (!t.room.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(t.ink)) {
      problems.push_back(where + ": \"" + Str(t.text) + "\" at " + Str(t.ink) + " is cut by " +
                         Str(t.room));
    }
    if (t.stamp) continue;
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      if (!texts[j].stamp && Overlap(t.ink, texts[j].ink)) {
        problems.push_back(where + ": \"" + Str(t.text) + "\" " + Str(t.ink) + " runs into \"" +
                           Str(texts[j].text) + "\" " + Str(texts[j].ink));
      }
    }
    if (page == nullptr) continue;
    for (const QWidget* w : page->findChildren<QWidget*>()) {
      if (!w->isVisible() || w->window() != page->window()) continue;
      const QRect r = VisibleRect(w, page);
      if (Overlap(t.ink, QRectF(r))) {
        problems.push_back(where + ": \"" + Str(t.text) + "\" " + Str(t.ink) + " runs into " +
                           Name(w) + " " + Str(QRectF(r)));
      }
    }
  }
}

// The painted texts of a widget's own paint (not its children's), in its coordinates.
inline std::vector<PaintedText> PaintedBy(QWidget* w) {
  QImage image(w->size(), QImage::Format_RGB32);
  TextWatch watch;
  w->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  return watch.Texts();
}

inline std::string Join(const std::vector<std::string>& problems) {
  std::string all;
  for (const std::string& p : problems) all += "\n  " + p;
  return all;
}

// The text-fit tests run once in each language: the English texts are longer, and each
// language must show only its own texts.
class LanguageFit : public ::testing::TestWithParam<UiLanguage> {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(ui::UseLanguage(
        GetParam(), {QString::fromStdString(ostrel::testing::BinaryPath("/translations"))}, &error))
        << Str(error);
  }
  void TearDown() override { ui::UseLanguage(UiLanguage::kChinese, {}, nullptr); }
};

inline std::string LanguageName(const ::testing::TestParamInfo<UiLanguage>& info) {
  return info.param == UiLanguage::kChinese ? "Chinese" : "English";
}

#define OSTREL_FIT_IN_BOTH_LANGUAGES(suite)                                               \
  INSTANTIATE_TEST_SUITE_P(Languages, suite,                                              \
                           ::testing::Values(UiLanguage::kChinese, UiLanguage::kEnglish), \
                           ::ostrel::testing::text_fit::LanguageName)

class TextFit : public LanguageFit {};
class TextFitCalibration : public LanguageFit {};
class TextFitHotkeys : public LanguageFit {};

struct FitRig : MainWindowRig {
  explicit FitRig(const std::string& profile = "4401") : MainWindowRig(profile) {}
  ~FitRig() { ResetDiagnosticsState(); }
  std::vector<std::string> problems;

  // A page of the main window: its controls and its painting.
  void CheckPage(QWidget* page, const std::string& where) {
    CheckControls(page, where, problems);
    CheckPainted(PaintedBy(page), page, where, problems);
  }
};

}  // namespace ostrel::testing::text_fit
