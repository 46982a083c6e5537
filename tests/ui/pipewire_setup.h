#pragma once
// The configuration a private PipeWire of the tests' own runs with: Debian's
// own pipewire, wireplumber and pipewire-pulse configuration, as a desktop
// runs them, plus drop-ins in the private configuration folder that add a
// null sink and keep the session manager off the machine's devices (sound
// cards, cameras, Bluetooth) and off D-Bus, which a test has none of.

#include <QProcessEnvironment>
#include <QString>

// The sink's name, also the one PulseAudio's null sink of the tests has.
inline constexpr const char* kTestSinkName = "pelk_test_sink";

// Writes the drop-ins under `configHome`; false if a file could not be made.
bool WritePipeWireDropIns(const QString& configHome);

// The environment every process of a private server in `runtimeDir` runs in
// (its clients too): the private runtime, configuration and state folders,
// and D-Bus addresses that lead nowhere.
QProcessEnvironment PrivateServerEnvironment(const QString& runtimeDir);
