// Linked into every test binary that runs the Java VM (see reef_module). The VM
// keeps its memory until the process ends and its threads are still running at
// exit; LeakSanitizer's end-of-process scan then faults inside VM memory. The
// memory checks of AddressSanitizer stay on.
extern "C" int __lsan_is_turned_off() { return 1; }
