// Counts the heap allocations of the whole program made while counting is on. Linking
// this replaces the global operator new and delete of the program that links it.
#pragma once

namespace kalvero::test {

// Starts counting from zero.
void StartCountingAllocations();
// Stops counting; the count stays readable.
void StopCountingAllocations();
// Allocations made while counting was on, since the last start.
long CountedAllocations();

}  // namespace kalvero::test
