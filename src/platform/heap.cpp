/*
 * Counts bytes taken against a budget without allocating anything, so each HeapGive must name the
 * size its HeapTake took.
 */
#include "platform/heap.h"

#include <cstdlib>

namespace {
uint32_t budget = kDefaultHeapBytes;
uint32_t used = 0;
}  // namespace

void ResetHeap(uint32_t budgetBytes) {
    budget = budgetBytes;
    used = 0;
}

uint32_t HeapBudgetFromEnvironment() {
    const char* text = std::getenv("TRACVOX_HEAP");
    if (text == nullptr || *text == '\0') return kDefaultHeapBytes;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    // strtoull wraps -1 to a huge value, which is refused here.
    if (*end != '\0' || value == 0 || value > 0x7fffffffULL) return kDefaultHeapBytes;
    return static_cast<uint32_t>(value);
}

bool HeapTake(uint32_t n) {
    // Since used never exceeds budget, this subtraction cannot wrap, whereas used + n could.
    if (n > budget - used) return false;
    used += n;
    return true;
}

void HeapGive(uint32_t n) { used = n > used ? 0 : used - n; }

int32_t HeapLargestFree() { return static_cast<int32_t>(budget - used); }
