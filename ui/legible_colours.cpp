#include "legible_colours.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTextContrast = 4.5;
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
  for (const QPalette::ColorGroup group : kShownGroups)
    palette.setColor(group, QPalette::Window,
                     Halfway(palette.color(group, QPalette::Window),
                             palette.color(group, QPalette::WindowText)));
  return palette;
}

QPalette WithGreyedDisabled(QPalette palette) {
  const auto alike = [&palette](QPalette::ColorRole role) {
    return palette.color(QPalette::Disabled, role) == palette.color(QPalette::Active, role);
  };
  if (alike(QPalette::Text))
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     Halfway(palette.color(QPalette::Disabled, QPalette::Text),
                             palette.color(QPalette::Disabled, QPalette::Base)));
  if (alike(QPalette::Highlight))
    palette.setColor(QPalette::Disabled, QPalette::Highlight,
                     palette.color(QPalette::Disabled, QPalette::Text));
  return palette;
}
