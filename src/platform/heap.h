// The program's heap as a budget: every block the program keeps (screen
// images, dialog saves, track blocks, sample data, list entries) is counted
// against TRACVOX_HEAP bytes (default 655360, the memory of a DOS PC).
#pragma once
#include <cstdint>

constexpr uint32_t kDefaultHeapBytes = 655360;
// What must stay free after every block a dialog or an edit asks for.
constexpr int32_t kMemoryReserveBytes = 25000;

// Sets the budget and forgets every block taken.
void ResetHeap(uint32_t budgetBytes);
// The budget from TRACVOX_HEAP, or the default when unset or not a number.
uint32_t HeapBudgetFromEnvironment();

// Takes n bytes; false (nothing taken) when fewer than n are free.
bool HeapTake(uint32_t n);
void HeapGive(uint32_t n);
int32_t HeapLargestFree();
