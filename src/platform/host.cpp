/*
 * Holds the active host and the two hooks as plain pointers, neither owned nor locked; a null hook
 * means none is set, while a null host aborts on first use.
 */
#include "platform/host.h"

#include <cstdlib>

namespace {
Host* current = nullptr;
TerminationHook terminationHook = nullptr;
CrashHook crashHook = nullptr;
}  // namespace

Host& ActiveHost() {
    if (current == nullptr) std::abort();  // a host is installed before anything runs
    return *current;
}

// The caller keeps ownership, so the host must outlive its use here.
void SetActiveHost(Host* host) { current = host; }

void EndProgram(int code) {
    ActiveHost().Exit(code);
    std::abort();  // Exit never returns
}

void SetTerminationHook(TerminationHook hook) { terminationHook = hook; }

TerminationHook CurrentTerminationHook() { return terminationHook; }

void SetCrashHook(CrashHook hook) { crashHook = hook; }

CrashHook CurrentCrashHook() { return crashHook; }
