// Reads a whole data file for the build-time table generators, plain or
// bzip2-compressed (Debian ships the Unihan readings as .bz2 on some
// releases). Header-only: each generator is one small program.
#pragma once

#include <bzlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace murrex::generator {

inline bool readAll(const std::string& path, std::string& out)
{
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".bz2") != 0) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        std::ostringstream buffer;
        buffer << in.rdbuf();
        out = buffer.str();
        return true;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    int error = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    if (error != BZ_OK) {
        std::fclose(file);
        return false;
    }
    char chunk[1 << 16];
    while (error == BZ_OK) {
        int n = BZ2_bzRead(&error, bz, chunk, sizeof chunk);
        if (n > 0)
            out.append(chunk, static_cast<size_t>(n));
    }
    BZ2_bzReadClose(&error, bz);
    std::fclose(file);
    return true;
}

}
