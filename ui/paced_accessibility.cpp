#include "paced_accessibility.h"

#include <QAccessibleEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

TPacedAccessibility* TPacedAccessibility::holding_ = nullptr;

TPacedAccessibility::TPacedAccessibility(QLineEdit& box, QProgressBar& bar, QObject* parent)
    : QObject(parent), box_(box), bar_(bar), timer_(new QTimer(this)) {
  Told();
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);  // a coarse timer may run out early
  connect(timer_, &QTimer::timeout, this, &TPacedAccessibility::Pace);
  // Changes made outside Showing (the user typing) the controls tell at once.
  const auto toldByControls = [this] {
    if (holding_ != this) Told();
  };
  connect(&box_, &QLineEdit::textChanged, this, toldByControls);
  connect(&box_, &QLineEdit::cursorPositionChanged, this, toldByControls);
  connect(&bar_, &QProgressBar::valueChanged, this, toldByControls);
}

// Every notification goes through the update handler while it is
// installed (the way QtTest's accessibility checks see them); only the
// box's and the bar's own changes are held.
void TPacedAccessibility::BeginHolding() {
  holding_ = this;
  previous_ = QAccessible::installUpdateHandler(&TPacedAccessibility::Receive);
}

void TPacedAccessibility::EndHolding() {
  QAccessible::installUpdateHandler(previous_);
  holding_ = nullptr;
  Pace();
}

// Installed only while a reading's changes are held, so holding_ is set.
void TPacedAccessibility::Receive(QAccessibleEvent* event) {
  if (holding_->Holds(*event)) {
    holding_->held_ = true;
    return;
  }
  holding_->Forward(event);
}

bool TPacedAccessibility::Holds(const QAccessibleEvent& event) const {
  switch (event.type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
      return event.object() == &box_;
    case QAccessible::ValueChanged:
      return event.object() == &bar_;
    default:
      return false;
  }
}

// Anything else goes where it would have gone without the handler. With
// no handler before, that is updateAccessibility's own way to the
// platform, taken again with the handler out of the way. (That way also
// updates a table's accessible children for a TableModelChanged, a second
// time; neither the box nor the bar sends one.)
void TPacedAccessibility::Forward(QAccessibleEvent* event) const {
  if (previous_ != nullptr) return previous_(event);
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&TPacedAccessibility::Receive);
}

// Told at once when the last telling is an interval ago, otherwise once it
// is; the timer may run out a little early, and then waits the rest.
void TPacedAccessibility::Pace() {
  if (!held_) return;
  const qint64 waited = sinceTold_.isValid() ? sinceTold_.elapsed() : kTellIntervalMs;
  if (waited >= kTellIntervalMs) return Tell();
  if (!timer_->isActive()) timer_->start(int(kTellIntervalMs - waited));
}

// The newest text and value, as the controls themselves would tell them:
// the whole old text replaced by the whole new one.
void TPacedAccessibility::Tell() {
  held_ = false;
  sinceTold_.start();
  const QString text = box_.text();
  const int cursor = box_.cursorPosition();
  const int value = bar_.value();
  if (text != toldText_) {
    QAccessibleTextUpdateEvent event(&box_, 0, toldText_, text);
    event.setCursorPosition(cursor);
    QAccessible::updateAccessibility(&event);
  }
  if (cursor != toldCursor_) {
    QAccessibleTextCursorEvent event(&box_, cursor);
    QAccessible::updateAccessibility(&event);
  }
  if (value != toldValue_) {
    QAccessibleValueChangeEvent event(&bar_, value);
    QAccessible::updateAccessibility(&event);
  }
  Told();
}

void TPacedAccessibility::Told() {
  toldText_ = box_.text();
  toldCursor_ = box_.cursorPosition();
  toldValue_ = bar_.value();
}
