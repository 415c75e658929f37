#pragma once
// Whole files as byte strings, for the tests of binary file formats.
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace ravik::test {

// The whole file; empty when it cannot be read.
inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the file anew with exactly these bytes.
inline void spit(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A byte string from byte values.
inline std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int x : b)
        s.push_back(char(x));
    return s;
}

} // namespace ravik::test
