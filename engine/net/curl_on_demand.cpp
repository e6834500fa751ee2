// libcurl loaded when the first transfer needs it, not with the core: it and
// the libraries it pulls in (TLS, Kerberos, LDAP, SSH, ...) were a third of
// what the dynamic loader did before the first frame. The core calls the
// usual curl functions; these definitions load libcurl.so.4 once (whichever
// thread comes first; the network thread, in practice) and forward to it. If
// it cannot be loaded, the reason is an engine-log error line and every call
// fails the way libcurl reports a failed start.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "engine/base/log.hpp"

#include <dlfcn.h>

#include <cstdarg>
#include <string>
#include <type_traits>

namespace {

struct Curl {
    bool ok = false;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_global_cleanup) global_cleanup = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Still valid while static objects are destroyed at exit (the network
// thread's last calls may come then).
static_assert(std::is_trivially_destructible_v<Curl>);

template <class F> bool bind(void* lib, char const* name, F& f, std::string& missing)
{
    f = reinterpret_cast<F>(::dlsym(lib, name));
    if (!f)
        missing += std::string(missing.empty() ? "" : ", ") + name;
    return f != nullptr;
}

Curl load()
{
    Curl c;
    // Kept loaded for the life of the process, as a linked library would be.
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        char const* why = ::dlerror();
        reef::log_error(std::string("HTTP: libcurl cannot be loaded: ") + (why ? why : "unknown reason"));
        return c;
    }
    std::string missing;
    bool ok = true;
    ok &= bind(lib, "curl_global_init", c.global_init, missing);
    ok &= bind(lib, "curl_global_cleanup", c.global_cleanup, missing);
    ok &= bind(lib, "curl_easy_init", c.easy_init, missing);
    ok &= bind(lib, "curl_easy_setopt", c.easy_setopt, missing);
    ok &= bind(lib, "curl_easy_perform", c.easy_perform, missing);
    ok &= bind(lib, "curl_easy_cleanup", c.easy_cleanup, missing);
    ok &= bind(lib, "curl_easy_getinfo", c.easy_getinfo, missing);
    ok &= bind(lib, "curl_easy_reset", c.easy_reset, missing);
    ok &= bind(lib, "curl_easy_strerror", c.easy_strerror, missing);
    ok &= bind(lib, "curl_multi_init", c.multi_init, missing);
    ok &= bind(lib, "curl_multi_add_handle", c.multi_add_handle, missing);
    ok &= bind(lib, "curl_multi_remove_handle", c.multi_remove_handle, missing);
    ok &= bind(lib, "curl_multi_perform", c.multi_perform, missing);
    ok &= bind(lib, "curl_multi_cleanup", c.multi_cleanup, missing);
    ok &= bind(lib, "curl_multi_info_read", c.multi_info_read, missing);
    ok &= bind(lib, "curl_multi_poll", c.multi_poll, missing);
    ok &= bind(lib, "curl_multi_wakeup", c.multi_wakeup, missing);
    ok &= bind(lib, "curl_slist_append", c.slist_append, missing);
    ok &= bind(lib, "curl_slist_free_all", c.slist_free_all, missing);
    if (!ok)
        reef::log_error("HTTP: the loaded libcurl lacks " + missing);
    c.ok = ok;
    return c;
}

Curl const& curl()
{
    static Curl const c = load();
    return c;
}

} // namespace

// libcurl's own signatures end their named parameters with an enum, as its C
// definitions do; clang warns that va_start after one is undefined, but the
// enum is int-sized, promotes to itself and is read back the same way.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags) { return curl().ok ? curl().global_init(flags) : CURLE_FAILED_INIT; }

void curl_global_cleanup(void)
{
    if (curl().ok)
        curl().global_cleanup();
}

CURL* curl_easy_init(void) { return curl().ok ? curl().easy_init() : nullptr; }

// The one argument is a long, a pointer (data or function) or a curl_off_t,
// by the option's number range, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    if (!curl().ok)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode r;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        r = curl().easy_setopt(handle, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        r = curl().easy_setopt(handle, option, va_arg(args, curl_off_t));
    else
        r = curl().easy_setopt(handle, option, va_arg(args, void*));
    va_end(args);
    return r;
}

CURLcode curl_easy_perform(CURL* handle) { return curl().ok ? curl().easy_perform(handle) : CURLE_FAILED_INIT; }

void curl_easy_cleanup(CURL* handle)
{
    if (curl().ok)
        curl().easy_cleanup(handle);
}

// Every kind of information is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    if (!curl().ok)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    CURLcode const r = curl().easy_getinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return r;
}

void curl_easy_reset(CURL* handle)
{
    if (curl().ok)
        curl().easy_reset(handle);
}

char const* curl_easy_strerror(CURLcode code)
{
    return curl().ok ? curl().easy_strerror(code) : "libcurl could not be loaded";
}

CURLM* curl_multi_init(void) { return curl().ok ? curl().multi_init() : nullptr; }

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
{
    return curl().ok ? curl().multi_add_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
    return curl().ok ? curl().multi_remove_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    return curl().ok ? curl().multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_cleanup(CURLM* multi) { return curl().ok ? curl().multi_cleanup(multi) : CURLM_BAD_HANDLE; }

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    return curl().ok ? curl().multi_info_read(multi, queued) : nullptr;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extra_count, int timeout_ms, int* ready)
{
    return curl().ok ? curl().multi_poll(multi, extra, extra_count, timeout_ms, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) { return curl().ok ? curl().multi_wakeup(multi) : CURLM_BAD_HANDLE; }

curl_slist* curl_slist_append(curl_slist* list, char const* text)
{
    return curl().ok ? curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    if (curl().ok)
        curl().slist_free_all(list);
}

} // extern "C"
