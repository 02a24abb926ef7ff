#pragma once

#include <cstddef>
#include <cstdint>

namespace lumetra::fuzz {

// Opens bytes as a table file of the album table and walks it every way a user can: forwards and
// backwards, in insertion order and in the orderings the program uses, with and without a filter,
// plus a count and a locate. A file that is refused or turns out damaged is fine; a crash, a walk
// that never ends (it aborts) or unbounded memory is a finding.
void walkTableBytes(const std::uint8_t* data, std::size_t size);

} // namespace lumetra::fuzz
