/*
 * Checks the picture table that the windows draw from. Each expected number must give an image of
 * the size its window expects, and unknown numbers must give a null image and invalid sizes.
 * `Picture` must hand back one cached object per number, also when threads ask at once. A strip is
 * four equal slices side by side; `Slice` cuts them with `StripSliceSize`, and the strip tests
 * check that the slices differ, that each carries a centred caption, and that same-size strips
 * differ. The artwork tests count pixels that contrast with a background colour in the banner, the
 * status pictures, the tabs and the application icon.
 */
#include "ui/resources/pictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ui/resources/picture_table.h"
#include "ui/shell/drawing.h"

namespace ostrel::ui {
namespace {

// The sizes the windows expect: a strip is four slices of this size side by side.
struct ExpectedPicture {
  // For a strip, `width` and `height` give one slice, not the whole image.
  int number;
  int width;
  int height;
  bool strip;
};

// A strip's whole image is four slices wide: 507 is expected at 484x44 and 524 at 120x27.
constexpr ExpectedPicture kExpected[] = {
    {507, 121, 44, true},   {508, 121, 44, true},   {574, 121, 44, true},  {611, 121, 44, true},
    {512, 121, 44, true},   {524, 30, 27, true},    {505, 30, 27, true},   {506, 42, 27, true},
    {510, 152, 52, true},   {602, 152, 52, true},   {531, 75, 25, true},   {586, 400, 70, false},
    {542, 20, 20, false},   {543, 20, 20, false},   {502, 260, 90, false}, {503, 260, 90, false},
    {529, 152, 150, false}, {504, 230, 200, false}, {591, 378, 40, false}, {129, 48, 48, false},
};

// The page-tab strips; slice 2 of each is the selected look checked below.
constexpr int kPageTabs[] = {507, 508, 574, 611, 512};

std::vector<int> StripNumbers() {
  std::vector<int> numbers;
  for (const auto& e : kExpected) {
    if (e.strip) numbers.push_back(e.number);
  }
  return numbers;
}

// Slice `slice` starts at x = slice * width, so slice 3 of 524 (30 wide) is cut from x 90.
QImage Slice(int number, int slice) {
  const QSize size = StripSliceSize(number);
  return Picture(number).copy(slice * size.width(), 0, size.width(), size.height());
}

std::string Text(QSize size) {
  return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// One channel differing by more than 48 is enough: against (100,100,100), (150,100,100) contrasts
// and (140,100,100) does not.
bool Contrasts(QRgb a, QRgb b) {
  // Far enough apart to read as ink rather than antialiasing or a shade of the same surface.
  constexpr int kInk = 48;
  return std::abs(qRed(a) - qRed(b)) > kInk || std::abs(qGreen(a) - qGreen(b)) > kInk ||
         std::abs(qBlue(a) - qBlue(b)) > kInk;
}

struct Ink {
  int pixels = 0;
  QRect bounds;
};

// Pixels of `area` that stand out from `background`, and the box around them.
Ink InkIn(const QImage& image, const QRect& area, QRgb background) {
  // `bounds` starts as a null rectangle, and uniting with a null rectangle yields the other one,
  // so the first ink pixel sets it. With no ink, `pixels` stays 0 and `bounds` stays null.
  Ink ink;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!Contrasts(image.pixel(x, y), background)) continue;
      ++ink.pixels;
      ink.bounds |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST(PicturesTest, EveryPictureHasTheSizeItsWindowExpects) {
  for (const auto& e : kExpected) {
    SCOPED_TRACE(e.number);
    const QSize slice(e.width, e.height);
    const QSize whole = e.strip ? QSize(4 * e.width, e.height) : slice;
    const QImage& image = Picture(e.number);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(Text(image.size()), Text(whole));
    EXPECT_EQ(Text(PictureSize(e.number)), Text(whole));
    EXPECT_EQ(Text(StripSliceSize(e.number)), Text(e.strip ? slice : QSize()));
    // Either opaque RGB or premultiplied alpha is accepted, as pictures with transparent corners
    // need alpha.
    EXPECT_TRUE(image.format() == QImage::Format_RGB32 ||
                image.format() == QImage::Format_ARGB32_Premultiplied)
        << image.format();
  }
  // A row added for a later page must draw too, at the size the table gives it.
  for (const auto& entry : kPictureTable) {
    SCOPED_TRACE(entry.number);
    EXPECT_FALSE(Picture(entry.number).isNull());
    EXPECT_EQ(Text(Picture(entry.number).size()), Text(PictureSize(entry.number)));
  }
}

TEST(PicturesTest, UnknownNumbersGiveNoPictureAndNoSize) {
  // Neighbours of real numbers (128 and 130 around 129, 501 and 509 around the 502 to 508 run) and
  // the extreme ints, so no range lookup may match them.
  for (int number : {0, -1, 1, 128, 130, 501, 509, 539, 999, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(Picture(number).isNull());
    EXPECT_FALSE(PictureSize(number).isValid());
    EXPECT_FALSE(StripSliceSize(number).isValid());
  }
  // Pictures that are not strips have no slices.
  for (int number : {586, 542, 502, 529, 591, 129}) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(StripSliceSize(number).isValid());
  }
}

TEST(PicturesTest, RepeatedAndConcurrentCallsShareOneCachedImage) {
  // Addresses are taken on this thread first; the workers' addresses must match them.
  std::vector<const QImage*> first;
  for (const auto& entry : kPictureTable) first.push_back(&Picture(entry.number));

  // Workers ask at the same time; all of them must get the very same objects.
  constexpr int kWorkers = 4;
  std::vector<std::vector<const QImage*>> seen(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&seen, w] {
      for (const auto& entry : kPictureTable) seen[w].push_back(&Picture(entry.number));
    });
  }
  for (auto& t : workers) t.join();

  // Index `i` lines up across `first` and every worker because each one walks `kPictureTable` in
  // the same order.
  for (std::size_t i = 0; i < kPictureTable.size(); ++i) {
    SCOPED_TRACE(kPictureTable[i].number);
    EXPECT_FALSE(first[i]->isNull());
    EXPECT_EQ(&Picture(kPictureTable[i].number), first[i]);
    EXPECT_EQ(Picture(kPictureTable[i].number).cacheKey(), first[i]->cacheKey());
    for (const auto& worker : seen) EXPECT_EQ(worker[i], first[i]);
  }
}

TEST(PictureStripsTest, TheFourSlicesDifferFromOneAnother) {
  for (int number : StripNumbers()) {
    for (int a = 0; a < 4; ++a) {
      for (int b = a + 1; b < 4; ++b) {
        // Four slices give six pairs per strip, and each pair must differ.
        EXPECT_NE(Slice(number, a), Slice(number, b))
            << "strip " << number << ": slices " << a << " and " << b << " are the same";
      }
    }
  }
}

TEST(PictureStripsTest, EverySliceShowsItsCaptionCentred) {
  // For a 121x44 slice, `inside` is 109x32 at (6,6) and the background is sampled at (6,22). At
  // least max(8, 3488/50 = 69) ink pixels are needed, and their box must be centred within 15 of x
  // 60 and within 11 of y 22.
  constexpr int kMargin = 6;  // clear of rounded corners, tab edges and dividers
  for (int number : StripNumbers()) {
    const QSize size = StripSliceSize(number);
    const QRect inside(kMargin, kMargin, size.width() - 2 * kMargin, size.height() - 2 * kMargin);
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE(testing::Message() << "strip " << number << " slice " << s);
      const QImage slice = Slice(number, s);
      const Ink ink = InkIn(slice, inside, slice.pixel(kMargin, size.height() / 2));
      EXPECT_GE(ink.pixels, std::max(8, inside.width() * inside.height() / 50));
      EXPECT_NEAR(ink.bounds.center().x(), size.width() / 2, size.width() / 8);
      EXPECT_NEAR(ink.bounds.center().y(), size.height() / 2, size.height() / 4);
    }
  }
}

TEST(PictureStripsTest, StripsOfOneSizeCarryDifferentCaptions) {
  const std::vector<int> strips = StripNumbers();
  for (std::size_t i = 0; i < strips.size(); ++i) {
    for (std::size_t j = i + 1; j < strips.size(); ++j) {
      // Only strips of equal slice size are compared; the five 121x44 page tabs are paired with
      // one another slice by slice.
      if (StripSliceSize(strips[i]) != StripSliceSize(strips[j])) continue;
      for (int s = 0; s < 4; ++s) {
        EXPECT_NE(Slice(strips[i], s), Slice(strips[j], s))
            << "strips " << strips[i] << " and " << strips[j] << " look alike in slice " << s;
      }
    }
  }
}

TEST(PictureStripsTest, SelectedPageTabJoinsThePageBelow) {
  const QRgb page = kPageBackground.rgb();
  for (int number : kPageTabs) {
    SCOPED_TRACE(number);
    // The selected slice's bottom row must be page colour from x 4 to width - 5, so it joins the
    // page.
    const QImage selected = Slice(number, 2);
    const int bottom = selected.height() - 1;
    for (int x = 4; x < selected.width() - 4; ++x) {
      ASSERT_EQ(selected.pixel(x, bottom), page) << "at x " << x;
    }
    // Unselected tabs sit on the band, so the page colour marks the selected one alone.
    EXPECT_NE(Slice(number, 0).pixel(selected.width() / 2, bottom), page);
  }
}

TEST(PictureArtworkTest, BannerKeepsTheVersionAreaPlainAndShowsItsNames) {
  const QImage& banner = Picture(586);
  ASSERT_FALSE(banner.isNull());
  const QRgb band = kBandColour.rgb();
  // The main window draws its version in this area, so the banner must leave it band colour or
  // fully transparent.
  const QRect versionArea(QPoint(55, 5), QPoint(195, 30));
  for (int y = versionArea.top(); y <= versionArea.bottom(); ++y) {
    for (int x = versionArea.left(); x <= versionArea.right(); ++x) {
      const QRgb pixel = banner.pixel(x, y);
      ASSERT_TRUE(pixel == band || qAlpha(pixel) == 0) << "drawn over at (" << x << "," << y << ")";
    }
  }
  EXPECT_GT(InkIn(banner, QRect(5, 12, 46, 46), band).pixels, 100) << "logo mark";
  EXPECT_GT(InkIn(banner, QRect(55, 34, 340, 32), band).pixels, 200) << "product names";
}

TEST(PictureArtworkTest, WordsAreDrawnWhereTheyBelong) {
  struct Words {
    int number;
    QRect area;
  };
  const Words cases[] = {
      {502, QRect(90, 20, 166, 50)},  // "Device connected" beside the mark
      {503, QRect(90, 20, 166, 50)},  // "No device"
      {591, QRect(10, 6, 200, 28)},   // the About title
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const QImage& image = Picture(c.number);
    ASSERT_FALSE(image.isNull());
    // The bottom-right pixel is taken as the background against which the words are counted.
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    EXPECT_GT(InkIn(image, c.area, background).pixels, 150);
  }
  // The connected and no-device pictures must differ, and so must 542 and 543.
  EXPECT_NE(Picture(502), Picture(503));
  EXPECT_NE(Picture(542), Picture(543));
}

TEST(PictureArtworkTest, ApplicationIconComesInThreeSizesWithClearCorners) {
  const QIcon icon = ApplicationIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (int side : {16, 32, 48}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(sizes.contains(QSize(side, side)));
    EXPECT_EQ(Text(icon.pixmap(side, side).size()), Text(QSize(side, side)));
  }
  // A rounded square: its corner lets the desktop show through, its middle does not.
  const QImage& master = Picture(129);
  EXPECT_EQ(qAlpha(master.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(master.pixel(24, 24)), 255);
}

}  // namespace
}  // namespace ostrel::ui
