#include "ui/resources/pictures.h"

#include <QGuiApplication>
#include <QPixmap>
#include <array>
#include <atomic>
#include <mutex>

#include "ui/resources/artwork.h"
#include "ui/resources/picture_table.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

// One drawn picture. `ready` is set once `image` is final; after that the image is only read,
// so callers may keep the reference without a lock.
struct CachedPicture {
  std::atomic<bool> ready{false};
  QImage image;
};

// One set per language, since the captions are drawn into the pictures; a set once drawn stays,
// so references handed out remain valid when a test switches the language.
struct PictureCache {
  std::mutex drawing;
  std::array<std::array<CachedPicture, kPictureTable.size()>, 2> pictures;
};

PictureCache& Cache() {
  static PictureCache cache;
  return cache;
}

const QImage& NullImage() {
  static const QImage null;
  return null;
}

QSize ImageSize(const PictureEntry& entry) {
  const int slices = IsStrip(entry.kind) ? kStripSlices : 1;
  return {slices * entry.width, entry.height};
}

}  // namespace

const QImage& Picture(int number) {
  const auto index = FindPicture(number);
  if (!index) return NullImage();
  PictureCache& cache = Cache();
  const std::size_t language = CurrentLanguage() == UiLanguage::kChinese ? 0 : 1;
  CachedPicture& cached = cache.pictures[language][*index];
  if (cached.ready.load(std::memory_order_acquire)) return cached.image;

  // Text needs the font database of a running application; without one nothing is cached,
  // so the first call after the application starts still draws the real picture.
  if (QGuiApplication::instance() == nullptr) return NullImage();
  const std::lock_guard lock(cache.drawing);
  if (!cached.ready.load(std::memory_order_relaxed)) {
    const PictureEntry& entry = kPictureTable[*index];
    cached.image = IsStrip(entry.kind) ? DrawStrip(entry) : DrawArtwork(entry);
    cached.ready.store(true, std::memory_order_release);
  }
  return cached.image;
}

QSize PictureSize(int number) {
  const auto index = FindPicture(number);
  return index ? ImageSize(kPictureTable[*index]) : QSize();
}

QSize StripSliceSize(int number) {
  const auto index = FindPicture(number);
  if (!index || !IsStrip(kPictureTable[*index].kind)) return {};
  return {kPictureTable[*index].width, kPictureTable[*index].height};
}

QString PictureCaption(int number) {
  const auto index = FindPicture(number);
  if (!index) return {};
  return Caption(kPictureTable[*index]);
}

QImage StripWithCaption(int number, const char* caption) {
  const auto index = FindPicture(number);
  if (!index || !IsStrip(kPictureTable[*index].kind)) return {};
  PictureEntry entry = kPictureTable[*index];
  entry.caption = caption;
  return DrawStrip(entry);
}

QIcon ApplicationIcon() {
  const QImage& master = Picture(129);
  QIcon icon;
  if (master.isNull()) return icon;
  for (int side : {16, 32, 48}) {
    const QImage scaled = side == master.width() ? master
                                                 : master.scaled(side, side, Qt::IgnoreAspectRatio,
                                                                 Qt::SmoothTransformation);
    icon.addPixmap(QPixmap::fromImage(scaled));
  }
  return icon;
}

}  // namespace ostrel::ui
