/*
 * Hashes picture keys, fills in their common part, and makes and stores the pictures: Draw paints
 * on what Blank returns, then Keep gives it to the cache.
 */
#include "picture_cache.h"

#include <QColor>
#include <QStyleOption>

#include <iterator>

size_t qHash(const TPictureKey& key, size_t seed) {
  seed = qHashRange(std::begin(key.fields), std::end(key.fields), seed);
  return qHashMulti(seed, key.size, key.pixelRatio, key.state, key.direction, key.palette, key.colourGroup,
                    key.behind, key.element, key.text, key.font, key.style);
}

void SetCommonLook(TPictureKey& key, const QStyleOption& option, QRgb behind, qreal pixelRatio) {
  key.size = option.rect.size();
  key.pixelRatio = pixelRatio;
  key.state = unsigned(option.state);
  key.direction = int(option.direction);
  key.palette = option.palette.cacheKey();
  key.colourGroup = int(option.palette.currentColorGroup());
  key.behind = behind;
}

std::unique_ptr<QPixmap> TPictureCache::Blank(const TPictureKey& key) {
  // In device pixels: 100 x 20 at ratio 1.5 gives 150 x 30, still painted in 100 x 20 coordinates.
  auto picture = std::make_unique<QPixmap>(key.size * key.pixelRatio);
  picture->setDevicePixelRatio(key.pixelRatio);
  picture->fill(QColor::fromRgba(key.behind));
  return picture;
}

const QPixmap* TPictureCache::Keep(const TPictureKey& key, std::unique_ptr<QPixmap> picture) {
  const qint64 bytes = qint64(picture->width()) * picture->height() * 4;
  const QPixmap* kept = picture.get();
  // The cache owns the picture from here and deletes it at once if it costs more than the whole
  // budget, leaving kept dangling.
  return pictures_.insert(key, picture.release(), bytes) ? kept : nullptr;
}
