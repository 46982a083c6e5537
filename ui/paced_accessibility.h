#pragma once
// A screen reader speaks each change it is told of, in order. The reading's
// box and bar change with every screen refresh, some 60 times a second,
// which would queue far more than anyone can hear, each item older than the
// last. So the changes shown there are told to assistive technology at a
// pace that can be spoken: the newest at most every kTellIntervalMs, a
// change after a quiet spell at once, and the last one always, once the
// interval is over. The controls themselves still show every reading; only
// what they tell is held back. Holding costs nothing while no assistive
// technology listens.

#include <QAccessible>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QLineEdit;
class QProgressBar;
class QTimer;

class TPacedAccessibility : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTellIntervalMs = 250;

  TPacedAccessibility(QLineEdit& box, QProgressBar& bar, QObject* parent = nullptr);

  // Runs show, which sets the box's text and the bar's value; what they
  // would tell assistive technology meanwhile is told at the pace instead.
  template <class Show>
  void Showing(Show&& show) {
    if (!QAccessible::isActive()) return show();
    const Holding holding(*this);
    show();
  }

 private:
  struct Holding {
    explicit Holding(TPacedAccessibility& pace) : pace(pace) { pace.BeginHolding(); }
    ~Holding() { pace.EndHolding(); }
    TPacedAccessibility& pace;
  };

  void BeginHolding();
  void EndHolding();
  static void Receive(QAccessibleEvent* event);
  bool Holds(const QAccessibleEvent& event) const;
  void Forward(QAccessibleEvent* event) const;
  void Pace();
  void Tell();
  void Told();

  QLineEdit& box_;
  QProgressBar& bar_;
  QTimer* timer_;
  QElapsedTimer sinceTold_;
  // What assistive technology was last told, by this or by the controls.
  QString toldText_;
  int toldCursor_ = 0;
  int toldValue_ = 0;
  bool held_ = false;  // something held is not told yet
  QAccessible::UpdateHandler previous_ = nullptr;
  static TPacedAccessibility* holding_;
};
