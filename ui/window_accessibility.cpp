#include "window_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStringList>
#include <QWidget>

namespace {

QStringList& WindowClasses() {
  static QStringList classes;
  return classes;
}

// Asked with the class names of an object from its own class up, before
// Qt's own widget interfaces; a top-level widget of a named class is a
// window, the same class inside another window is not.
QAccessibleInterface* WindowInterface(const QString& className, QObject* object) {
  if (!object->isWidgetType() || !WindowClasses().contains(className)) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  return widget->isWindow() ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

}  // namespace

void TellAsWindow(const QMetaObject& windowClass) {
  const QString name = QString::fromLatin1(windowClass.className());
  if (!WindowClasses().contains(name)) WindowClasses().append(name);
  QAccessible::installFactory(&WindowInterface);
}
