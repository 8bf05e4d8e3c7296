/*
 * Loads libmpv at run time with dlopen, fills one shared MpvLibrary table with every entry point
 * the player uses, and checks the library's client API major version against the headers. The load
 * runs once per process under std::call_once, so its outcome is fixed from then on: get() returns
 * the table when every symbol resolved and the versions agree, and nullptr on every call
 * otherwise. The library handle is never closed.
 */
#include "media/MpvLibrary.h"

#include <QLoggingCategory>

#include <dlfcn.h>
#include <mutex>

Q_LOGGING_CATEGORY(lcMpvLibrary, "tembro.player.library")

namespace {

void* openLibrary()
{
    // libmpv.so.1 speaks client API 1, which these headers do not describe: no fallback to it.
    for (const char* name : {"libmpv.so.2", "libmpv.so"}) {
        // RTLD_NOW resolves all of mpv's symbols at once, so a missing dependency fails here;
        // RTLD_LOCAL keeps them out of the global namespace.
        if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    // dlerror reports only the last failure, from the final name tried.
    qCWarning(lcMpvLibrary) << "cannot load libmpv:" << dlerror();
    return nullptr;
}

template <typename Fn> bool resolve(void* handle, Fn& fn, const char* symbol)
{
    // Leaves fn null when the symbol is absent.
    fn = reinterpret_cast<Fn>(dlsym(handle, symbol));
    if (!fn)
        qCWarning(lcMpvLibrary) << "libmpv lacks" << symbol;
    return fn != nullptr;
}

bool resolveAll(void* handle, MpvLibrary& lib)
{
    // Uses &= rather than && so that every missing symbol is logged, not just the first.
    bool ok = true;
    ok &= resolve(handle, lib.clientApiVersion, "mpv_client_api_version");
    ok &= resolve(handle, lib.create, "mpv_create");
    ok &= resolve(handle, lib.initialize, "mpv_initialize");
    ok &= resolve(handle, lib.terminateDestroy, "mpv_terminate_destroy");
    ok &= resolve(handle, lib.setOptionString, "mpv_set_option_string");
    ok &= resolve(handle, lib.setPropertyAsync, "mpv_set_property_async");
    ok &= resolve(handle, lib.getPropertyAsync, "mpv_get_property_async");
    ok &= resolve(handle, lib.commandAsync, "mpv_command_async");
    ok &= resolve(handle, lib.observeProperty, "mpv_observe_property");
    ok &= resolve(handle, lib.waitEvent, "mpv_wait_event");
    ok &= resolve(handle, lib.setWakeupCallback, "mpv_set_wakeup_callback");
    ok &= resolve(handle, lib.requestLogMessages, "mpv_request_log_messages");
    ok &= resolve(handle, lib.renderCreate, "mpv_render_context_create");
    ok &= resolve(handle, lib.renderFree, "mpv_render_context_free");
    ok &= resolve(handle, lib.renderRender, "mpv_render_context_render");
    ok &= resolve(handle, lib.renderUpdate, "mpv_render_context_update");
    ok &= resolve(handle, lib.renderGetInfo, "mpv_render_context_get_info");
    ok &= resolve(handle, lib.renderReportSwap, "mpv_render_context_report_swap");
    ok &= resolve(handle, lib.renderSetUpdateCallback, "mpv_render_context_set_update_callback");
    ok &= resolve(handle, lib.streamCbAddRo, "mpv_stream_cb_add_ro");
    return ok;
}

// The major version changes when the client API breaks: the structures and calls this program
// was built against would no longer mean the same thing.
bool speaksOurApi(const MpvLibrary& lib)
{
    const unsigned long version = lib.clientApiVersion();
    // The major version sits in the upper 16 bits: 0x20005 shifted right by 16 gives 2, and any
    // minor version is accepted.
    if (version >> 16 == MPV_CLIENT_API_VERSION >> 16)
        return true;
    qCWarning(lcMpvLibrary) << "libmpv speaks client API" << (version >> 16) << "but"
                            << (MPV_CLIENT_API_VERSION >> 16) << "is needed";
    return false;
}

std::once_flag loadOnce;
MpvLibrary library;
// Stays false when the open fails, so get returns nullptr.
bool loaded = false;

void load()
{
    // Concurrent first callers wait for this one load; a failed load is never retried.
    std::call_once(loadOnce, [] {
        // The handle is kept for the whole run: the library is never unloaded.
        if (void* handle = openLibrary())
            loaded = resolveAll(handle, library) && speaksOurApi(library);
    });
}

} // namespace

const MpvLibrary* MpvLibrary::get()
{
    load();
    // On failure some fields of the table may be filled, but it is never handed out.
    return loaded ? &library : nullptr;
}
