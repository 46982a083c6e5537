/*
 * Registers a subclass of filesrc whose initialiser blocks the source pad of each instance made
 * while the gate count is above zero. Gates only count up and down; the blocked pads sit in one
 * shared list, and the gate that brings the count back to zero takes that list and removes the
 * probes. One mutex covers both count and list, so they change together.
 */
#include "gst_source_gate.h"

#include <gst/gst.h>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr const char* kGatedFactoryName = "pelkgatedfilesrc";

struct HeldSource {
  GstPad* pad;
  gulong probe;
};

std::mutex gateMutex;
int shutGates = 0;
std::vector<HeldSource> heldSources;

// Blocks every buffer pushed or pulled until the probe is removed; events
// (flushes among them) still pass.
GstPadProbeReturn HoldData(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_OK; }

// With BLOCK set, the callback's GST_PAD_PROBE_OK keeps the pad blocked; on a plain probe it would
// let the data pass.
constexpr auto kHoldDataProbe = GstPadProbeType(
    GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
    GST_PAD_PROBE_TYPE_PUSH | GST_PAD_PROBE_TYPE_PULL);

// Instance initialiser of the gated source: runs after filesrc's own, so
// the source pad exists.
void HoldIfGateShut(GTypeInstance* instance, gpointer) {
  const std::lock_guard lock(gateMutex);
  if (shutGates == 0) return;
  // The reference taken here moves into heldSources and is dropped only after the probe is
  // removed, so the pad stays valid until then.
  GstPad* pad = gst_element_get_static_pad(GST_ELEMENT(instance), "src");
  if (pad == nullptr) return;
  const gulong probe = gst_pad_add_probe(pad, kHoldDataProbe, HoldData, nullptr, nullptr);
  heldSources.push_back({pad, probe});
}

struct FileSource {
  GType type;
  guint rank;
};

std::optional<FileSource> FindFileSource() {
  GstElementFactory* factory = gst_element_factory_find("filesrc");
  if (factory == nullptr) return std::nullopt;
  const guint rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory));
  GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory));
  gst_object_unref(factory);
  if (loaded == nullptr) return std::nullopt;
  const GType type = gst_element_factory_get_element_type(GST_ELEMENT_FACTORY(loaded));
  gst_object_unref(loaded);
  return FileSource{type, rank};
}

// The subclass adds nothing but the initialiser; its metadata, pad template
// and URI handling ("file") are inherited, so file URIs now pick it.
GType RegisterGatedSource() {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  const std::optional<FileSource> parent = FindFileSource();
  if (!parent) return G_TYPE_INVALID;
  GTypeQuery query;
  g_type_query(parent->type, &query);
  const GType type =
      g_type_register_static_simple(parent->type, kGatedFileSourceType, query.class_size, nullptr,
                                    query.instance_size, HoldIfGateShut, GTypeFlags(0));
  if (type == G_TYPE_INVALID) return G_TYPE_INVALID;
  return gst_element_register(nullptr, kGatedFactoryName, parent->rank + 1, type) ? type
                                                                                 : G_TYPE_INVALID;
}

GType GatedSourceType() {
  static const GType type = RegisterGatedSource();
  return type;
}

}  // namespace

TGstSourceGate::TGstSourceGate() {
  // Registration comes first, so that sources made under this gate are of the gated type; later
  // gates reuse the stored result, even a failed one.
  GatedSourceType();
  const std::lock_guard lock(gateMutex);
  ++shutGates;
}

TGstSourceGate::~TGstSourceGate() {
  std::vector<HeldSource> released;
  {
    const std::lock_guard lock(gateMutex);
    // With two gates shut, the first to go leaves 1 and releases nothing; the second reaches 0 and
    // empties the list for the next round.
    if (--shutGates == 0) released = std::exchange(heldSources, {});
  }
  // Runs without the mutex, so a thread resumed here can make new sources without waiting for this
  // loop.
  for (const HeldSource& held : released) {
    gst_pad_remove_probe(held.pad, held.probe);
    gst_object_unref(held.pad);
  }
}

bool TGstSourceGate::Installed() { return GatedSourceType() != G_TYPE_INVALID; }

int TGstSourceGate::HeldSources() {
  const std::lock_guard lock(gateMutex);
  return int(heldSources.size());
}
