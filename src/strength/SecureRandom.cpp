// SPDX-License-Identifier: GPL-3.0-or-later
#include "strength/SecureRandom.h"

#include <cerrno>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#endif

namespace zelmarin::strength {

namespace {

#ifndef _WIN32
// Fills the bytes with what read gives (a count, or -1 with errno set), a part at a time, and
// tries again where a signal interrupted it. Returns how many bytes came: all of them, or
// fewer when read failed (errno tells why) or had no more.
template <class Read>
std::size_t fillWith(std::span<std::uint8_t> bytes, Read read)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(bytes.subspan(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void fillFromDevice(std::span<std::uint8_t> bytes)
{
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("no secure random source: /dev/urandom cannot be opened");
    const std::size_t done = fillWith(bytes, [fd](std::span<std::uint8_t> rest) {
        return ::read(fd, rest.data(), rest.size());
    });
    ::close(fd);
    if (done < bytes.size())
        throw std::runtime_error("no secure random source: /dev/urandom cannot be read");
}
#endif

} // namespace

void fillSecureRandom(std::span<std::uint8_t> bytes)
{
#ifdef _WIN32
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw std::runtime_error("no secure random source: BCryptGenRandom failed");
#else
    const std::size_t done = fillWith(bytes, [](std::span<std::uint8_t> rest) {
        return ::getrandom(rest.data(), rest.size(), 0);
    });
    if (done < bytes.size() && errno == ENOSYS)  // a kernel older than 3.17
        fillFromDevice(bytes.subspan(done));
    else if (done < bytes.size())
        throw std::runtime_error("no secure random source: getrandom failed");
#endif
}

std::uint32_t uniformBelow(std::uint32_t bound, const RandomSource& source)
{
    if (bound == 0)
        throw std::invalid_argument("uniformBelow: empty range");
    // 2^32 mod bound, computed in 32 bits: the size of the incomplete run at the top.
    const std::uint32_t excess = static_cast<std::uint32_t>(-bound) % bound;
    for (;;) {
        std::uint8_t bytes[4];
        source(bytes);
        const std::uint32_t value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                    std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
        if (value >= excess)
            return value % bound;
    }
}

} // namespace zelmarin::strength
