#pragma once

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>
#include <mpv/stream_cb.h>

// libmpv, loaded at run time: linking it would load its ~230 libraries before main() and delay
// the window's first appearance. Only this folder includes the mpv headers.
// Only calls that never wait on mpv's core once it runs: properties are read and set
// asynchronously (mpv_get_property and mpv_set_property are left out on purpose), and events are
// read with a timeout of 0. mpv_set_option_string waits too, but only before mpv_initialize.
struct MpvLibrary {
    decltype(&mpv_client_api_version) clientApiVersion = nullptr;
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&mpv_get_property_async) getPropertyAsync = nullptr;
    decltype(&mpv_command_async) commandAsync = nullptr;
    decltype(&mpv_observe_property) observeProperty = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&mpv_render_context_create) renderCreate = nullptr;
    decltype(&mpv_render_context_free) renderFree = nullptr;
    decltype(&mpv_render_context_render) renderRender = nullptr;
    decltype(&mpv_render_context_update) renderUpdate = nullptr;
    decltype(&mpv_render_context_get_info) renderGetInfo = nullptr;
    decltype(&mpv_render_context_report_swap) renderReportSwap = nullptr;
    decltype(&mpv_render_context_set_update_callback) renderSetUpdateCallback = nullptr;
    decltype(&mpv_stream_cb_add_ro) streamCbAddRo = nullptr;

    // The library, loaded and resolved on first use; nullptr when it cannot be loaded or speaks
    // another major version of the client API than the headers this program was built with.
    static const MpvLibrary* get();
};
