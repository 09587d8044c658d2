#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A read-only stream over the fuzzer's bytes (the caller closes it).
std::FILE* stream_of(const uint8_t* data, size_t size);
// A private scratch folder for targets that must go through files.
const std::string& scratch_dir();
// Screen and messages on a scripted terminal, so message output is harmless.
void fuzz_quiet_screen();
