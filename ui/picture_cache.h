#pragma once
// Pictures of the drawing of the controls that change with every reading
// (the voltage box and the level bar), kept by everything that drawing
// depends on. The key is the one place that decides when a picture is
// stale: a picture is used only for a key equal in every part, and a
// drawing that depends on something new gets a picture of its own; the
// least used go once the cache's budget is spent.

#include <QCache>
#include <QPixmap>
#include <QRgb>
#include <QSize>
#include <QString>

#include <memory>

class QStyleOption;

struct TPictureKey {
  // What every control's drawing depends on (SetCommonLook).
  QSize size;
  qreal pixelRatio = 1;
  unsigned state = 0;
  int direction = 0;
  qint64 palette = 0;
  int colourGroup = 0;
  QRgb behind = 0;  // the solid colour the picture is drawn onto
  // What is drawn, and that drawing's own inputs.
  int element = 0;
  int fields[8] = {};
  QString text;
  QString font;
  quintptr style = 0;
  bool operator==(const TPictureKey&) const = default;
};
size_t qHash(const TPictureKey& key, size_t seed = 0);

// Sets the common part of `key` from the control's style option (its
// rectangle, state, direction and palette), the colour behind it and the
// scale of the device it is painted on.
void SetCommonLook(TPictureKey& key, const QStyleOption& option, QRgb behind, qreal pixelRatio);

class TPictureCache {
 public:
  explicit TPictureCache(qint64 budgetBytes) : pictures_(budgetBytes) {}

  bool Contains(const TPictureKey& key) const { return pictures_.contains(key); }
  const QPixmap* Find(const TPictureKey& key) const { return pictures_.object(key); }

  // A new picture of the key's size and scale, filled with the colour
  // behind, painted by `draw(QPixmap&)` and kept; null where it is larger
  // than the whole budget, and so not kept.
  template <class Painting>
  const QPixmap* Draw(const TPictureKey& key, Painting&& draw) {
    std::unique_ptr<QPixmap> picture = Blank(key);
    draw(*picture);
    return Keep(key, std::move(picture));
  }

 private:
  static std::unique_ptr<QPixmap> Blank(const TPictureKey& key);
  const QPixmap* Keep(const TPictureKey& key, std::unique_ptr<QPixmap> picture);

  QCache<TPictureKey, QPixmap> pictures_;
};
