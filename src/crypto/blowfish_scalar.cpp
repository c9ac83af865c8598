#include "crypto/blowfish_kernels.h"

namespace zelmarin::detail {

void CipherBlocksPlain(const std::uint32_t* p, const std::uint32_t* s, std::uint8_t* data, std::size_t blocks)
{
    for (std::size_t k = 0; k < blocks; ++k, data += 8) {
        std::uint32_t l = Load32(data), r = Load32(data + 4);
        EncipherBlock(p, s, l, r);
        Store32(data, l);
        Store32(data + 4, r);
    }
}

void CipherBlocksScalar(const std::uint32_t* p, const std::uint32_t* s, std::uint8_t* data, std::size_t blocks)
{
    constexpr std::size_t kWays = 4;
    std::size_t k = 0;
    for (; k + kWays <= blocks; k += kWays, data += 8 * kWays) {
        std::uint32_t l[kWays], r[kWays];
        for (std::size_t w = 0; w < kWays; ++w) {
            l[w] = Load32(data + 8 * w) ^ p[0];
            r[w] = Load32(data + 8 * w + 4);
        }
        for (int i = 0; i < 16; i += 2) {
            for (std::size_t w = 0; w < kWays; ++w)
                r[w] ^= F(s, l[w]) ^ p[i + 1];
            for (std::size_t w = 0; w < kWays; ++w)
                l[w] ^= F(s, r[w]) ^ p[i + 2];
        }
        // After the loop l carries p[16] as well; the block ends as (r ^ p[17], l ^ p[16]).
        for (std::size_t w = 0; w < kWays; ++w) {
            Store32(data + 8 * w, r[w] ^ p[17]);
            Store32(data + 8 * w + 4, l[w]);
        }
    }
    CipherBlocksPlain(p, s, data, blocks - k);
}

} // namespace zelmarin::detail
