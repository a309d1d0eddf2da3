// Linked into a test build of the program, beside failing_allocation.cpp:
// the Nth allocation after start-up, N taken from DUPCAP_FAIL_NEW_AT, throws
// std::bad_alloc, as when memory runs out. Unset or 0, nothing fails.
#include <cstdlib>

#include "failing_allocation.h"

namespace {

struct ArmedAtStart {
  ArmedAtStart() noexcept {
    const char* text = std::getenv("DUPCAP_FAIL_NEW_AT");
    const unsigned long long at = text == nullptr ? 0 : std::strtoull(text, nullptr, 10);
    if (at != 0) {
      testing_support::failAllocationAfter(static_cast<std::size_t>(at - 1));
    }
  }
} const armedAtStart;

}  // namespace
