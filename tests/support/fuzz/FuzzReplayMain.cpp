// Replays a fuzz target over a corpus folder and simple mutations of each
// file, where libFuzzer's runtime is missing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// Reads every entry of the folders named as arguments and calls the target 2000 times for each,
// every time with a freshly changed copy of the entry's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    // The fixed seed gives the same random numbers on each run.
    std::mt19937 random(1);
    for (int i = 1; i < argc; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (int round = 0; round < 2000; ++round) {
                std::string input = seed;
                // One to eight bytes are overwritten: round 0 changes one, round 7 eight.
                for (int flips = 0; flips < 1 + round % 8 && !input.empty(); ++flips)
                    input[random() % input.size()] = static_cast<char>(random());
                // Every third round also cuts the input to between none and all of its bytes; the
                // + 1 avoids a modulo by zero for an empty file.
                if (round % 3 == 0)
                    input.resize(random() % (input.size() + 1));
                LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
            }
        }
    }
    return 0;
}
