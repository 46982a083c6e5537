#include "gst_stream_volume.h"

#include "gst_stream_latency.h"
#include "gst_unclocked_sink.h"

#include <QAudioOutput>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr const char* kSinkFactoryName = "pulsesink";

std::atomic<bool> enabled{true};

// The output being made in this thread, which keeps the sink made meanwhile.
thread_local GWeakRef* making = nullptr;

struct SinkFactory {
  GType type;
  guint rank;
};

// The original factory stays referenced for good: its element type still
// points at it.
bool LoadSinkFactory(SinkFactory* found) {
  GstElementFactory* factory = gst_element_factory_find(kSinkFactoryName);
  if (factory == nullptr) return false;
  found->rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory));
  GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory));
  gst_object_unref(factory);
  if (loaded == nullptr) return false;
  found->type = gst_element_factory_get_element_type(GST_ELEMENT_FACTORY(loaded));
  return true;
}

}  // namespace

// The subclass adds nothing but the initialiser; metadata, pad templates
// and properties are pulsesink's. Registered under pulsesink's own name, it
// replaces pulsesink's factory in the registry, so that the backend's
// creation by name, and autoaudiosink's choice by rank, make it.
GType TGstStreamVolume::SinkType() {
  static const GType type = [] {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    SinkFactory parent{};
    if (!LoadSinkFactory(&parent)) return GType(G_TYPE_INVALID);
    GTypeQuery query;
    g_type_query(parent.type, &query);
    const GType subclass =
        g_type_register_static_simple(parent.type, kStreamVolumeSinkType, query.class_size, nullptr,
                                      query.instance_size, InitSink, GTypeFlags(0));
    if (subclass == G_TYPE_INVALID) return GType(G_TYPE_INVALID);
    return gst_element_register(nullptr, kSinkFactoryName, parent.rank, subclass)
               ? subclass
               : GType(G_TYPE_INVALID);
  }();
  return type;
}

void TGstStreamVolume::InitSink(GTypeInstance* instance, gpointer) {
  AskForShortStreamLatency(G_OBJECT(instance));
  WriteSoundUnclocked(GST_ELEMENT(instance));
  KeepIfMaking(instance);
}

void TGstStreamVolume::KeepIfMaking(GTypeInstance* instance) {
  if (making == nullptr) return;
  if (gpointer kept = g_weak_ref_get(making)) {
    g_object_unref(kept);
    return;
  }
  g_weak_ref_set(making, instance);
}

TGstStreamVolume::TGstStreamVolume() { g_weak_ref_init(&sink_, nullptr); }

TGstStreamVolume::~TGstStreamVolume() { g_weak_ref_clear(&sink_); }

QAudioOutput* TGstStreamVolume::MakeAudioOutput(QObject* parent) {
  g_weak_ref_set(&sink_, nullptr);
  sentGain_ = -1.0f;
  if (!enabled || SinkType() == G_TYPE_INVALID) return new QAudioOutput(parent);
  making = &sink_;
  auto* output = new QAudioOutput(parent);
  making = nullptr;
  return output;
}

void TGstStreamVolume::Apply(QAudioOutput& output, float gain, bool muted) {
  gain = std::clamp(gain, 0.0f, 1.0f);
  GObject* sink = static_cast<GObject*>(g_weak_ref_get(&sink_));
  if (sink == nullptr) {
    output.setVolume(std::max(gain, kLeastElementGain));
    output.setMuted(muted);
    return;
  }
  output.setVolume(1.0f);
  output.setMuted(false);
  if (gain != sentGain_ || muted != sentMuted_)
    g_object_set(sink, "volume", gdouble(gain), "mute", gboolean(muted), nullptr);
  sentGain_ = gain;
  sentMuted_ = muted;
  g_object_unref(sink);
}

void TGstStreamVolume::SetEnabled(bool on) { enabled = on; }
