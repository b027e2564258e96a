// Makes damaged copies of a media file for the player's robustness corpus:
//   damage truncate IN OUT NUM DEN   first NUM/DEN of IN
//   damage noise IN OUT SEED COUNT   COUNT runs of random bytes at random places past the header
//   damage flip IN OUT SEED COUNT    COUNT single-bit flips anywhere
// Deterministic for a given seed, so a failure can be reproduced from its file name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rng
{
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state >> 33);
    }
    size_t below(size_t n) { return n ? size_t(next()) % n : 0; }
};

bool readFile(const char *path, std::vector<unsigned char> &data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const char *path, const unsigned char *data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    return bool(out);
}

int usage()
{
    std::fprintf(stderr, "usage: damage truncate|noise|flip IN OUT A B\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6)
        return usage();
    const std::string mode = argv[1];
    std::vector<unsigned char> data;
    if (!readFile(argv[2], data)) {
        std::fprintf(stderr, "damage: cannot read %s\n", argv[2]);
        return 1;
    }
    const unsigned long a = std::strtoul(argv[4], nullptr, 10);
    const unsigned long b = std::strtoul(argv[5], nullptr, 10);

    if (mode == "truncate") {
        if (b == 0 || a > b)
            return usage();
        const size_t keep = size_t((uint64_t(data.size()) * a) / b);
        return writeFile(argv[3], data.data(), keep) ? 0 : 1;
    }

    Rng rng{a * 0x9E3779B97F4A7C15ULL + 1};
    if (data.empty())
        return writeFile(argv[3], data.data(), 0) ? 0 : 1;
    if (mode == "noise") {
        // Leave the first bytes alone so most files still open and the damage hits the packets.
        const size_t start = data.size() > 4096 ? 1024 : 0;
        for (unsigned long i = 0; i < b; ++i) {
            const size_t at = start + rng.below(data.size() - start);
            const size_t run = 1 + rng.below(64);
            for (size_t j = at; j < data.size() && j < at + run; ++j)
                data[j] = static_cast<unsigned char>(rng.next());
        }
    } else if (mode == "flip") {
        for (unsigned long i = 0; i < b; ++i)
            data[rng.below(data.size())] ^= static_cast<unsigned char>(1u << rng.below(8));
    } else {
        return usage();
    }
    return writeFile(argv[3], data.data(), data.size()) ? 0 : 1;
}
