#pragma once
// Runs a QtTest object under the program's own application object, so that
// the tests see the same error box, media backend and fonts as a user.

#include "application.h"

#include <QTest>

#define PELK_UI_TEST_MAIN(TestObject)                 \
  int main(int argc, char** argv) {                   \
    TApplication application(argc, argv);             \
    TestObject test;                                  \
    return QTest::qExec(&test, argc, argv);           \
  }
