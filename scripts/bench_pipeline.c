/* bench_pipeline.c: the bench's two reference players. One file through the pipeline Nalvo's
 * device builds (uridecodebin kept to raw sound, audioconvert, audioresample, pulsesink) and
 * nothing else; built with -DWITH_BUS, it also holds what any tray icon on the session bus needs
 * of GIO: a connection that owns a name and exports one object. Exits 0 at the file's end, 1 on
 * an error. Not part of Nalvo: scripts/bench builds it to tell what the pipeline costs from what
 * a tray on GIO's D-Bus costs. */
#include <gst/gst.h>

#include <unistd.h>

#ifdef WITH_BUS
#include <gio/gio.h>

static const char kItem[] = "<node><interface name='org.kde.StatusNotifierItem'>"
                            "<property name='Id' type='s' access='read'/>"
                            "<method name='Activate'><arg type='i' direction='in'/>"
                            "<arg type='i' direction='in'/></method>"
                            "</interface></node>";

static GVariant* get_property(GDBusConnection* connection, const char* sender, const char* path,
                              const char* interface, const char* name, GError** error,
                              gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)name, (void)error;
    (void)data;
    return g_variant_new_string("bench");
}

static int offer_item(void) {
    static const GDBusInterfaceVTable vtable = {NULL, get_property, NULL, {0}};
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kItem, NULL);
    if (bus == NULL || info == NULL) {
        return 0;
    }
    g_dbus_connection_register_object(bus, "/StatusNotifierItem", info->interfaces[0], &vtable,
                                      NULL, NULL, NULL);
    char* name = g_strdup_printf("org.kde.StatusNotifierItem-%d-1", (int)getpid());
    g_bus_own_name_on_connection(bus, name, G_BUS_NAME_OWNER_FLAGS_NONE, NULL, NULL, NULL, NULL);
    g_free(name);
    return 1;
}
#endif

static void link_decoded(GstElement* source, GstPad* pad, gpointer convert) {
    (void)source;
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
    if (!gst_pad_is_linked(sink)) {
        gst_pad_link(pad, sink);
    }
    gst_object_unref(sink);
}

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    if (argc != 2) {
        return 2;
    }
#ifdef WITH_BUS
    if (!offer_item()) {
        return 1;
    }
#endif
    char* uri = gst_filename_to_uri(argv[1], NULL);
    if (uri == NULL) {
        return 1;
    }
    GstElement* pipeline = gst_pipeline_new("bench");
    GstElement* source = gst_element_factory_make("uridecodebin", NULL);
    GstElement* convert = gst_element_factory_make("audioconvert", NULL);
    GstElement* resample = gst_element_factory_make("audioresample", NULL);
    GstElement* sink = gst_element_factory_make("pulsesink", NULL);
    if (source == NULL || convert == NULL || resample == NULL || sink == NULL) {
        return 1;
    }
    GstCaps* raw = gst_caps_from_string("audio/x-raw");
    g_object_set(source, "uri", uri, "caps", raw, NULL);
    gst_caps_unref(raw);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, sink, NULL);
    gst_element_link_many(convert, resample, sink, NULL);
    g_signal_connect(source, "pad-added", G_CALLBACK(link_decoded), convert);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    const int status = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS ? 0 : 1;
    gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    g_free(uri);
    return status;
}
