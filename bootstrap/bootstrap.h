#pragma once
// libbootstrap: the native start-up library the client loads by the name
// "bootstrap", and that the launcher links to pick the core of each start.
//
// Strings in and out are NUL-terminated UTF-8. A returned string is always
// allocated with malloc and belongs to the caller, who releases it with free;
// NULL is "no string". Arguments are only read during the call.
//
// The registration lives in the app's data directory ("bootstrap/"), so it
// outlives the process. One process uses one data directory: the launcher
// sets it before anything else. Every function may be called from any thread.
#ifdef __cplusplus
extern "C" {
#endif

// The ABI of the running process in Android's naming: "arm64-v8a",
// "armeabi-v7a", "x86_64" or "x86".
char* get_arch_abi(void);

// Registers _data_path as the directory the next start runs its core from. It
// must exist inside the app's data directory and hold "libnucore.so".
// NULL on success, else why it was refused. _apk_path is not used.
char* use_data_dir(const char* _data_path, const char* _apk_path);

// The launcher's part.

// The app's data directory for this process (made absolute). NULL on success.
char* bootstrap_set_app_data_dir(const char* dir);

// Which directory's core this start runs: the registered one, or NULL for the
// installed core. A registration still on trial counts this start; one that
// has started twice without reaching the hall, or whose core is gone, is set
// aside here, and *set_aside_reason (when given) receives why.
char* bootstrap_begin_start(char** set_aside_reason);

// The core chosen by bootstrap_begin_start could not be run: unregisters it.
void bootstrap_set_aside(const char* reason);

// The running core reached the hall: a registration on trial that this
// process started becomes healthy and is kept from now on.
void bootstrap_mark_healthy(void);

// The registered directory without counting a start (NULL when none).
char* bootstrap_registered_dir(void);

// 1 when this process runs a registered patch that is still on trial.
int bootstrap_running_on_trial(void);

// The registration in a line: its directory, its trial state and the digest
// of its archive; NULL when none. Counts nothing.
char* bootstrap_describe_registration(void);

// The client's part: use_data_dir records the archive digest found in
// "<dir>/patch.sha256"; a patch set aside later is remembered by it. Returns
// why the patch with this archive digest was set aside, or NULL if it never was.
char* bootstrap_digest_set_aside(const char* sha256);

#ifdef __cplusplus
}
#endif
