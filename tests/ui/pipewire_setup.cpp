/*
 * Puts three configuration fragments on disk and builds the environment that makes a private
 * server's processes find them. The two halves meet in the folder layout: the environment sets
 * XDG_CONFIG_HOME to the runtime folder's "/config", so the fragments take effect only if written
 * beneath that same folder, before the processes start.
 */
#include "pipewire_setup.h"

#include <QDir>
#include <QFile>

namespace {

// Stereo, as a desktop's sink and PulseAudio's null sink are.
constexpr const char* kNullSink = R"(context.objects = [
    { factory = adapter
        args = {
            factory.name            = support.null-audio-sink
            node.name               = pelk_test_sink
            media.class             = Audio/Sink
            audio.position          = [ FL FR ]
            monitor.channel-volumes = true
        }
    }
]
)";

// The devices' monitors would open the machine's own cards and cameras; the
// portal's permission store needs a D-Bus session, without which the
// session manager gives up at start.
constexpr const char* kSessionManagerMain = R"(alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
)";

constexpr const char* kSessionManagerBluetooth = "bluez_monitor.enabled = false\n";

// Makes the missing parent folders first, since opening a file for writing does not. An existing
// file is overwritten, and a short write counts as a failure just as a failed open does.
bool WriteFile(const QString& path, const char* text) {
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(qstrlen(text));
}

}  // namespace

// Stops at the first file that fails; those already written stay in place.
bool WritePipeWireDropIns(const QString& configHome) {
  return WriteFile(configHome + "/pipewire/pipewire.conf.d/50-pelk-null-sink.conf", kNullSink) &&
         WriteFile(configHome + "/wireplumber/main.lua.d/51-pelk-no-devices.lua",
                   kSessionManagerMain) &&
         WriteFile(configHome + "/wireplumber/bluetooth.lua.d/51-pelk-no-devices.lua",
                   kSessionManagerBluetooth);
}

QProcessEnvironment PrivateServerEnvironment(const QString& runtimeDir) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", runtimeDir);
  environment.insert("XDG_RUNTIME_DIR", runtimeDir);
  environment.insert("XDG_CONFIG_HOME", runtimeDir + "/config");
  environment.insert("XDG_STATE_HOME", runtimeDir + "/state");
  environment.insert("XDG_DATA_HOME", runtimeDir + "/data");
  const QString nowhere = "unix:path=" + runtimeDir + "/no-d-bus";
  environment.insert("DBUS_SESSION_BUS_ADDRESS", nowhere);
  environment.insert("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
  // Inherited from a desktop session, these would lead clients to the user's own display or sound
  // server; PIPEWIRE_RUNTIME_DIR would even win over the XDG_RUNTIME_DIR set above.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "PIPEWIRE_REMOTE",
                           "PIPEWIRE_RUNTIME_DIR"})
    environment.remove(name);
  return environment;
}
