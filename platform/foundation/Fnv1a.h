// FNV-1a over bytes, 64 bits: the same value in every build and every run,
// for naming what is kept in files between runs.
#pragma once

#include <cstdint>
#include <string_view>

namespace murrex::platform {

class Fnv1a {
public:
    Fnv1a& add(std::string_view bytes)
    {
        for (unsigned char c : bytes)
            addByte(c);
        return *this;
    }
    // The bytes, then a mark that ends them: "ab" then "c" is not "a" then "bc".
    Fnv1a& addPart(std::string_view bytes) { return add(bytes).addByte(0xff); }
    uint64_t value() const { return m_hash; }

private:
    Fnv1a& addByte(unsigned char c)
    {
        m_hash ^= c;
        m_hash *= 0x100000001b3ULL;
        return *this;
    }
    uint64_t m_hash { 0xcbf29ce484222325ULL };
};

}
