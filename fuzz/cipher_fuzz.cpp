// The bulk buffer operations equal one block at a time and undo each other.
#include "driver.h"

#include "crypto/blowfish.h"

#include <vector>

namespace zelmarin::fuzz {

namespace {

std::vector<std::uint8_t> OneByOne(const TBlowfish& bf, std::vector<std::uint8_t> data, bool decrypt)
{
    for (std::size_t k = 0; k + 8 <= data.size(); k += 8) {
        std::uint32_t l = 0, r = 0;
        for (int i = 3; i >= 0; --i) {
            l = (l << 8) | data[k + i];
            r = (r << 8) | data[k + 4 + i];
        }
        decrypt ? bf.DecryptBlock(l, r) : bf.EncryptBlock(l, r);
        for (int i = 0; i < 4; ++i) {
            data[k + i] = std::uint8_t(l >> (8 * i));
            data[k + 4 + i] = std::uint8_t(r >> (8 * i));
        }
    }
    return data;
}

} // namespace

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return;
    const std::size_t n = std::min<std::size_t>(data[0] % 80, data.size() - 1);
    TBlowfish bf;
    bf.SetKey(data.subspan(1, n));
    const std::vector<std::uint8_t> plain(data.begin() + 1 + n, data.end());

    std::vector<std::uint8_t> bulk = plain;
    FUZZ_CHECK(bf.EncryptBuffer(bulk));
    const auto ref = OneByOne(bf, plain, false);
    FUZZ_CHECK(bulk == ref);
    FUZZ_CHECK(bf.DecryptBuffer(bulk));
    FUZZ_CHECK(bulk == plain);
    std::vector<std::uint8_t> dec = plain;
    FUZZ_CHECK(bf.DecryptBuffer(dec));
    FUZZ_CHECK(dec == OneByOne(bf, plain, true));
}

} // namespace zelmarin::fuzz
