// The memory the process holds in RAM now (its resident set), as the system counts it.
#pragma once

#include <cstdint>

// The process's resident memory in bytes, read from /proc/self/statm (a few system calls); 0
// when it cannot be read.
std::uint64_t residentMemoryBytes();

// What the resident memory may hold beside what the program keeps: under the address sanitizer
// (the check build), the quarantine of freed blocks (quarantine_size_mb of ASAN_OPTIONS, 256 MiB
// unless set), which fills as blocks are freed and is not given back; 0 otherwise.
std::uint64_t residentMemorySlackBytes();
