// The fixed port name resolves to a device file: the environment variable
// PELK_VORNA_<name> when set, otherwise /dev/<name>.

#include "port_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DevicePath, IsTheMappedFileWhenTheVariableIsSet) {
  ::setenv("PELK_VORNA_COM15", "/dev/pts/7", 1);
  EXPECT_EQ(DevicePathForPort(PortSettings::kPortName).toStdString(), "/dev/pts/7");
}

TEST(DevicePath, IsUnderDevWhenTheVariableIsUnsetOrEmpty) {
  ::unsetenv("PELK_VORNA_COM15");
  EXPECT_EQ(DevicePathForPort(PortSettings::kPortName).toStdString(), "/dev/COM15");
  ::setenv("PELK_VORNA_COM15", "", 1);
  EXPECT_EQ(DevicePathForPort(PortSettings::kPortName).toStdString(), "/dev/COM15");
}

}  // namespace
