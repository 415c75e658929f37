#pragma once
// The entry every fuzz driver implements: one input, any bytes. A driver fails by crashing or
// aborting; a refused input (the reader's own error) is a pass.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Seeds and tokens of a driver, for the built-in mutation loop used when libFuzzer is not linked.
struct FuzzSeeds {
    std::vector<std::string> inputs;
    std::vector<std::string> tokens;
};
FuzzSeeds fuzzSeeds();
// Called once before the first input (a driver that needs a Qt application makes it here).
void fuzzSetUp(int& argc, char** argv);
