#include "legible_colours.h"

#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTextContrast = 4.5;
// A control's part (a bar's fill, a frame) stands out by the least for
// controls (3:1) with a margin, as styles shade a bar's fill lighter or
// darker across the bar.
constexpr double kPartContrast = 3.5;
// A greyed colour stands out less than 3:1, nor more than half as much as
// the live colour: a contrast a reader does not take for live text. Styles
// shade a button's face lighter or darker across it (Fusion's gradient),
// so the colour is aimed at this against the palette's face colour, which
// keeps it under 3:1 on every part of the face.
constexpr double kGreyedContrast = 2.6;
constexpr int kMixSteps = 64;
constexpr QPalette::ColorGroup kShownGroups[] = {QPalette::Active, QPalette::Inactive};

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) +
         0.0722 * Linear(colour.blueF());
}

QColor Halfway(const QColor& from, const QColor& to) {
  return QColor((from.red() + to.red()) / 2, (from.green() + to.green()) / 2,
                (from.blue() + to.blue()) / 2);
}

// `from` taken `step` kMixSteps-ths of the way to `to`.
QColor Mixed(const QColor& from, const QColor& to, int step) {
  const auto mix = [step](int a, int b) { return a + (b - a) * step / kMixSteps; };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

// The grey of the colour's own lightness.
QColor GreyOf(const QColor& colour) {
  const double luminance = Luminance(colour);
  const double encoded =
      luminance <= 0.0031308 ? luminance * 12.92 : 1.055 * std::pow(luminance, 1 / 2.4) - 0.055;
  const int level = std::clamp(int(std::lround(encoded * 255)), 0, 255);
  return QColor(level, level, level);
}

// A colour for a control's part (a bar's fill, a frame's shade) that stands
// out from what lies behind it: `preferred` where it does; otherwise shaded
// towards black or white, whichever stands out more, just far enough
// (which keeps its hue).
QColor VisibleOn(const QColor& behind, const QColor& preferred) {
  if (ContrastRatio(preferred, behind) >= kPartContrast) return preferred;
  const QColor black(Qt::black), white(Qt::white);
  const QColor end = ContrastRatio(black, behind) >= ContrastRatio(white, behind) ? black : white;
  int step = 1;
  while (step < kMixSteps && ContrastRatio(Mixed(preferred, end, step), behind) < kPartContrast) ++step;
  return Mixed(preferred, end, step);
}

// The colour `bar`'s style paints its bare track in, in `palette`'s
// colours of `group`: the middle of an empty bar's groove.
QColor TrackColour(const QProgressBar& bar, QPalette palette, QPalette::ColorGroup group) {
  QStyleOptionProgressBar option;
  option.initFrom(&bar);
  palette.setCurrentColorGroup(group);
  option.palette = palette;
  option.state.setFlag(QStyle::State_Enabled, group != QPalette::Disabled);
  option.rect = QRect(QPoint(0, 0), bar.size().expandedTo(QSize(16, 16)));
  option.minimum = option.progress = bar.minimum();
  option.maximum = bar.maximum();
  QImage groove(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
  groove.fill(palette.color(group, QPalette::Window));
  QPainter painter(&groove);
  bar.style()->drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, &bar);
  painter.end();
  return groove.pixelColor(option.rect.center());
}

// The disabled colour of `role` on its `background`: the scheme's own where
// it stands out clearly less than the active colour does on the active
// background, otherwise the scheme's own taken towards the background until
// it does.
void Grey(QPalette& palette, QPalette::ColorRole role, QPalette::ColorRole background) {
  const QColor behind = palette.color(QPalette::Disabled, background);
  const QColor own = palette.color(QPalette::Disabled, role);
  const double live =
      ContrastRatio(palette.color(QPalette::Active, role), palette.color(QPalette::Active, background));
  const double most = std::min(kGreyedContrast, live / 2);
  int step = 0;
  while (step < kMixSteps && ContrastRatio(Mixed(own, behind, step), behind) > most) ++step;
  palette.setColor(QPalette::Disabled, role, Mixed(own, behind, step));
}

}  // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
  const double a = Luminance(first), b = Luminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor LegibleOn(const QColor& background, const QColor& preferred) {
  if (ContrastRatio(background, preferred) >= kTextContrast) return preferred;
  const QColor black(Qt::black), white(Qt::white);
  return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

QPalette WithBackground(QPalette palette, const QColor& background) {
  palette.setColor(QPalette::Window, background);
  for (const QPalette::ColorGroup group : kShownGroups)
    palette.setColor(group, QPalette::WindowText,
                     LegibleOn(background, palette.color(group, QPalette::WindowText)));
  return palette;
}

QPalette WithVisibleFrames(QPalette palette) {
  for (const QPalette::ColorGroup group : kShownGroups) {
    const QColor background = palette.color(group, QPalette::Window);
    for (const QPalette::ColorRole shade : {QPalette::Dark, QPalette::Shadow})
      palette.setColor(group, shade, VisibleOn(background, palette.color(group, shade)));
    palette.setColor(group, QPalette::Window, Halfway(background, palette.color(group, QPalette::WindowText)));
  }
  return palette;
}

QPalette WithVisibleFill(QPalette palette, const QProgressBar& bar) {
  for (const QPalette::ColorGroup group : kShownGroups)
    palette.setColor(group, QPalette::Highlight,
                     VisibleOn(TrackColour(bar, palette, group), palette.color(group, QPalette::Highlight)));
  palette.setColor(QPalette::Disabled, QPalette::Highlight,
                   VisibleOn(TrackColour(bar, palette, QPalette::Disabled),
                             GreyOf(palette.color(QPalette::Active, QPalette::Highlight))));
  return palette;
}

QPalette WithGreyedDisabled(QPalette palette) {
  Grey(palette, QPalette::Text, QPalette::Base);
  Grey(palette, QPalette::ButtonText, QPalette::Button);
  return palette;
}
