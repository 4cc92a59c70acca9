// The run-time options of the sanitizers, built into every executable of a
// sanitizer build (the tests, the program and stand-ins they start, the fuzz
// targets), so no environment has to carry them. ASAN_OPTIONS and the like still
// add to them or override them.

extern "C" {

// Stop at the first error, and report leaks at exit.
const char* __asan_default_options() { return "halt_on_error=1:detect_leaks=1"; }

// Stop at the first finding, with the stack that led to it.
const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

// Stop at the first race; a deadlock report shows both lock orders.
const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }
}
