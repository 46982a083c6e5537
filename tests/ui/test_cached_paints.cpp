// What the window shows of the voltage box and the level bar, read back
// from the window's own pixels: painted from the cache, it is what the
// application's style and the line edit draw in a freshly painted window,
// pixel for pixel, whatever the palette, state, size or scale; the bar
// shows every value it holds, however small the step, and the box every
// reading, also one it showed before.

#include "linked_window.h"
#include "reading.h"
#include "test_main.h"

#include <QApplication>
#include <QBackingStore>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStyle>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The window's pixels where `widget` is, as last painted: its backing
// store, which the offscreen platform keeps as an image.
QImage Shown(QWidget* widget) {
  QWidget* window = widget->window();
  QBackingStore* store = window->backingStore();
  if (store == nullptr || store->paintDevice()->devType() != QInternal::Image) return {};
  const auto* painted = static_cast<const QImage*>(store->paintDevice());
  const qreal ratio = painted->devicePixelRatio();
  const QRect area(widget->mapTo(window, QPoint(0, 0)) * ratio, widget->size() * ratio);
  return painted->copy(area).convertToFormat(QImage::Format_RGB32);
}

// Paints what is pending, as the event loop would next.
QImage ShownAfterPendingPaints(QWidget* widget) {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  return Shown(widget);
}

// The same pixels painted afresh by the application's own style; the
// widget then gets its style back and is painted with it again.
QImage ShownFresh(QWidget* widget) {
  QStyle* own = widget->style();
  widget->setStyle(QApplication::style());
  widget->repaint();
  const QImage fresh = Shown(widget);
  widget->setStyle(own);
  widget->repaint();
  return fresh;
}

int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return a.width() * a.height() + b.width() * b.height() + 1;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  return differing;
}

#define COMPARE_PIXELS(shown, fresh)                                                           \
  QVERIFY2(DifferingPixels(shown, fresh) == 0,                                                 \
           qPrintable(QString("%1 pixels differ (%2x%3 shown, %4x%5 fresh)")                   \
                          .arg(DifferingPixels(shown, fresh))                                  \
                          .arg((shown).width()).arg((shown).height())                          \
                          .arg((fresh).width()).arg((fresh).height())))

// A plain line edit below the voltage box, in its size and font, with the
// given colours and text.
std::unique_ptr<QLineEdit> PlainBoxBelow(TForm1& form, const QPalette& colours, const QString& text) {
  auto plain = std::make_unique<QLineEdit>(&form);
  plain->setGeometry(form.Edit1->geometry().translated(0, 60));
  plain->setFont(form.Edit1->font());
  plain->setPalette(colours);
  plain->setText(text);
  plain->show();
  return plain;
}

// The raw sample whose level is `level`.
quint16 RawForLevel(int level) { return quint16((level * 1023 + 50) / 100); }

using Change = std::function<void(TForm1&)>;

}  // namespace

Q_DECLARE_METATYPE(Change)

class CachedPaintsTest : public QObject {
  Q_OBJECT

 private slots:
  // Painting from pictures never paints a widget inside its own paint.
  void init() { QTest::failOnWarning(QRegularExpression("Recursive repaint")); }
  void everyReadingIsShown();
  void clickAfterEditingFindsTheCharacter();
  void textShownBeforeAfterUnpaintedChange();
  void cachedIsWhatTheStyleDraws_data();
  void cachedIsWhatTheStyleDraws();
};

// Small steps up and down, both ends, and levels shown before: after each
// reading the bar's and the box's pixels are those of a fresh window.
void CachedPaintsTest::everyReadingIsShown() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  for (const int level : {50, 51, 53, 56, 60, 61, 62, 64, 63, 61, 58, 57, 100, 99, 0, 1, 3, 61, 50}) {
    linked.device.Send(SampleBytes(RawForLevel(level)));
    QTRY_COMPARE(form.ProgressBar1->value(), level);
    for (QWidget* control : {static_cast<QWidget*>(form.ProgressBar1), static_cast<QWidget*>(form.Edit1)}) {
      const QImage shown = ShownAfterPendingPaints(control);
      const QImage fresh = ShownFresh(control);
      QVERIFY2(DifferingPixels(shown, fresh) == 0,
               qPrintable(QString("%1 at %2: %3 pixels differ")
                              .arg(control->objectName()).arg(level).arg(DifferingPixels(shown, fresh))));
    }
  }
}

// A text typed past the box's end scrolls it. Once the user has left the
// box and a reading shown before is shown again, a click lands on the
// character under the pointer, as in a line edit that never scrolled.
void CachedPaintsTest::clickAfterEditingFindsTheCharacter() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  linked.device.Send(SampleBytes(RawForLevel(37)));
  QTRY_COMPARE(form.ProgressBar1->value(), 37);
  ShownAfterPendingPaints(form.Edit1);
  const QString reading = form.Edit1->text();
  form.Edit1->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(form.Edit1->hasFocus());
  QTest::keyClicks(form.Edit1, QString(40, QChar('8')));
  ShownAfterPendingPaints(form.Edit1);
  form.CheckBox1->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(!form.Edit1->hasFocus());
  linked.device.Send(SampleBytes(RawForLevel(37)));
  QTRY_COMPARE(form.Edit1->text(), reading);
  ShownAfterPendingPaints(form.Edit1);

  const std::unique_ptr<QLineEdit> plain = PlainBoxBelow(form, form.Edit1->palette(), reading);
  ShownAfterPendingPaints(plain.get());
  const QPoint between(form.Edit1->fontMetrics().horizontalAdvance(reading.left(2)) + 4, form.Edit1->height() / 2);
  QTest::mouseClick(form.Edit1, Qt::LeftButton, {}, between);
  QTest::mouseClick(plain.get(), Qt::LeftButton, {}, between);
  QCOMPARE(form.Edit1->cursorPosition(), plain->cursorPosition());
}

// The colours change and, before the box is painted again, it is given a
// text it showed in the old colours: it shows the text in the new ones, as
// a plain line edit in those colours does.
void CachedPaintsTest::textShownBeforeAfterUnpaintedChange() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  for (const QString text : {"1.11", "2.22"}) {
    form.Edit1->setText(text);
    ShownAfterPendingPaints(form.Edit1);
  }
  QPalette colours = form.Edit1->palette();
  colours.setColor(QPalette::Base, QColor(250, 240, 200));
  colours.setColor(QPalette::Text, QColor(10, 90, 10));
  form.Edit1->setPalette(colours);
  form.Edit1->setText("1.11");
  const QImage shown = ShownAfterPendingPaints(form.Edit1);

  const std::unique_ptr<QLineEdit> plain = PlainBoxBelow(form, colours, "1.11");
  const QImage fresh = ShownAfterPendingPaints(plain.get());
  COMPARE_PIXELS(shown, fresh);
}

void CachedPaintsTest::cachedIsWhatTheStyleDraws_data() {
  QTest::addColumn<Change>("change");
  QTest::newRow("as designed") << Change([](TForm1&) {});
  QTest::newRow("palette changed") << Change([](TForm1& form) {
    QPalette colours = form.palette();
    colours.setColor(QPalette::Window, QColor(40, 60, 90));
    colours.setColor(QPalette::Base, QColor(250, 240, 200));
    colours.setColor(QPalette::Highlight, QColor(200, 30, 30));
    colours.setColor(QPalette::Text, QColor(10, 90, 10));
    form.setPalette(colours);
  });
  QTest::newRow("palette changed, same background") << Change([](TForm1& form) {
    QPalette colours = form.palette();
    colours.setColor(QPalette::Base, QColor(250, 240, 200));
    colours.setColor(QPalette::Highlight, QColor(200, 30, 30));
    colours.setColor(QPalette::Button, QColor(90, 90, 160));
    form.setPalette(colours);
  });
  QTest::newRow("disabled") << Change([](TForm1& form) {
    form.Edit1->setEnabled(false);
    form.ProgressBar1->setEnabled(false);
  });
  QTest::newRow("focused") << Change([](TForm1& form) {
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form.Edit1->hasFocus());
  });
  QTest::newRow("resized") << Change([](TForm1& form) {
    form.Edit1->resize(83, 30);
    form.ProgressBar1->resize(22, 97);
  });
  QTest::newRow("right to left") << Change([](TForm1& form) { form.setLayoutDirection(Qt::RightToLeft); });
}

// Both controls, painted with a reading on them before and after the
// change, so that a cached picture of the state before cannot pass; then
// the reading from before the change again, whose picture in the old look
// is still kept.
void CachedPaintsTest::cachedIsWhatTheStyleDraws() {
  QFETCH(Change, change);
  LinkedWindow linked;
  TForm1& form = *linked.form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  linked.device.Send(SampleBytes(RawForLevel(37)));
  QTRY_COMPARE(form.ProgressBar1->value(), 37);
  const QImage barBefore = ShownAfterPendingPaints(form.ProgressBar1);
  change(form);
  if (QTest::currentTestFailed()) return;
  for (const int level : {72, 37}) {
    linked.device.Send(SampleBytes(RawForLevel(level)));
    QTRY_COMPARE(form.ProgressBar1->value(), level);
    for (QWidget* control : {static_cast<QWidget*>(form.Edit1), static_cast<QWidget*>(form.ProgressBar1)}) {
      const QImage shown = ShownAfterPendingPaints(control);
      const QImage fresh = ShownFresh(control);
      COMPARE_PIXELS(shown, fresh);
      control->update();  // now from the cache filled by the paint before
      const QImage again = ShownAfterPendingPaints(control);
      COMPARE_PIXELS(again, fresh);
    }
    if (level == 72) QVERIFY(Shown(form.ProgressBar1) != barBefore);
  }
}

PELK_UI_TEST_MAIN(CachedPaintsTest)
#include "test_cached_paints.moc"
