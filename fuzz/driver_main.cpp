// A small mutation loop, so the drivers run as smoke tests with any compiler:
//   fuzz_x --seconds 3        mutate the seeds for three seconds
//   fuzz_x FILE...            run the given inputs once each (a crash found earlier)
// Built with Clang and RAVIK_LIBFUZZER, libFuzzer's own main is used instead.
#include "fuzz/driver_main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace {

std::string mutate(std::string s, const FuzzSeeds& seeds, std::mt19937_64& rng)
{
    auto pick = [&](std::size_t n) { return n ? std::size_t(rng() % n) : 0; };
    const int steps = 1 + int(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        switch (rng() % 7) {
        case 0: // flip a byte
            if (!s.empty())
                s[pick(s.size())] = char(rng());
            break;
        case 1: // insert a byte
            s.insert(s.begin() + std::ptrdiff_t(pick(s.size() + 1)), char(rng()));
            break;
        case 2: // drop a range
            if (!s.empty()) {
                const std::size_t at = pick(s.size());
                s.erase(at, 1 + pick(std::min<std::size_t>(64, s.size() - at)));
            }
            break;
        case 3: // repeat a range
            if (!s.empty() && s.size() < 200000) {
                const std::size_t at = pick(s.size());
                const std::string part = s.substr(at, 1 + pick(64));
                const int times = 1 + int(rng() % 64);
                std::string more;
                for (int k = 0; k < times; ++k)
                    more += part;
                s.insert(at, more);
            }
            break;
        case 4: // insert a token
            if (!seeds.tokens.empty())
                s.insert(pick(s.size() + 1), seeds.tokens[pick(seeds.tokens.size())]);
            break;
        case 5: // a number of extreme size
            s.insert(pick(s.size() + 1), (rng() % 2) ? "1e308" : "-99999999999999999999");
            break;
        default: // splice with another seed
            if (!seeds.inputs.empty()) {
                const std::string& o = seeds.inputs[pick(seeds.inputs.size())];
                s = s.substr(0, pick(s.size() + 1)) + o.substr(pick(o.size() + 1));
            }
        }
    }
    return s;
}

} // namespace

#ifndef RAVIK_LIBFUZZER
int main(int argc, char** argv)
{
    fuzzSetUp(argc, argv);
    double seconds = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            files.emplace_back(argv[i]);
    }
    const FuzzSeeds seeds = fuzzSeeds();
    auto run = [](const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        run(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    if (!files.empty())
        return 0;
    for (const std::string& s : seeds.inputs)
        run(s);
    std::mt19937_64 rng(std::random_device{}());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        const std::string& base = seeds.inputs[std::size_t(rng() % seeds.inputs.size())];
        std::string input = mutate(base, seeds, rng);
        // Kept on disk so that a crash can be replayed: fuzz_x build/fuzz/fuzz_x-last-input
        std::ofstream(RAVIK_FUZZ_LAST_INPUT, std::ios::binary | std::ios::trunc) << input;
        run(input);
        ++runs;
    }
    std::printf("%ld inputs\n", runs);
    return 0;
}
#endif
