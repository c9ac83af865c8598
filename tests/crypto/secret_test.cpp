// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/container.h"
#include "crypto/secret.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

// While a test watches, every block given back to the heap is checked: did it still hold the
// marker byte? That is what a freed buffer of plaintext would leave for anyone to find.
namespace {
thread_local bool g_watching = false;
thread_local int g_freedWithMarker = 0;
thread_local int g_freedBlocks = 0;
constexpr unsigned char kMarker = 0xA5;

void Inspect(void* p, std::size_t size)
{
    if (!g_watching || p == nullptr)
        return;
    ++g_freedBlocks;
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == kMarker) {
            ++g_freedWithMarker;
            return;
        }
    }
}
} // namespace

thread_local bool g_allocationsFail = false;

// Plain malloc and free underneath, with nothing in front of the block: on Windows the C++
// runtime's own DLL allocates with its operator new and may free through this one.
void* operator new(std::size_t size)
{
    void* block = g_allocationsFail ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

// Containers give their blocks back through the sized form, which tells how much to inspect.
void operator delete(void* p, std::size_t size) noexcept
{
    Inspect(p, size);
    std::free(p);
}

namespace zelmarin {
namespace {

struct Watch {
    Watch()
    {
        g_freedWithMarker = 0;
        g_freedBlocks = 0;
        g_watching = true;
    }
    ~Watch() { g_watching = false; }
};

TEST(SecretBytes, EveryBlockItLetsGoIsWiped)
{
    Watch watch;
    {
        SecretBytes secret(5, kMarker);
        for (int i = 0; i < 5000; ++i) // outgrows its buffer many times
            secret.push_back(kMarker);
        secret.resize(10);
        secret.shrink_to_fit();
        SecretBytes copy = secret;
    }
    EXPECT_GT(g_freedBlocks, 3);
    EXPECT_EQ(g_freedWithMarker, 0);
}

TEST(SecretBytes, ThePlainVectorWouldHaveLeftTheBytes)
{
    // The check above can fail: an ordinary vector leaves its bytes in the freed block.
    Watch watch;
    { std::vector<unsigned char> plain(64, kMarker); }
    EXPECT_EQ(g_freedWithMarker, 1);
}

// Each way the core holds a message's plaintext or a password, done with marker bytes: nothing it
// lets go of may still hold one.
TEST(SecretBytes, WhatTheCoreHoldsOfAMessageIsWipedWhenItGoes)
{
    const std::string markers(300, char(kMarker));
    const SecretBytes text = ToSecret(std::string(40, 'x'));
    const std::vector<std::string> names{"a.bin"};
    const std::vector<std::uint64_t> sizes{300};
    const std::string yen = "\xC2\xA5";  // U+00A5 in UTF-8; the byte A5 in Windows-1252
    std::string yens;
    // Room for all of it at once: the buffers a growing string leaves behind are not ours to
    // wipe, and a later block of the heap made from one would still show the byte A5.
    yens.reserve(300);
    for (int i = 0; i < 100; ++i)
        yens += i % 10 == 9 ? "\n" : yen;
    const std::string armoredMarkers = TArmorBuffer::Encode(SecretBytes(200, kMarker));

    const struct {
        const char* what;
        std::function<void()> hold;
    } cases[] = {
        {"a container given up half written",
         [&] {
             ContainerWriter writer(text, names, sizes);
             std::fill(writer.FileBytes(0).begin(), writer.FileBytes(0).end(), kMarker);
         }},
        {"a finished container",
         [&] {
             ContainerWriter writer(text, names, sizes);
             std::fill(writer.FileBytes(0).begin(), writer.FileBytes(0).end(), kMarker);
             // Zero filler: seeding the random one frees random words, which may hold the marker.
             const SecretBytes container = writer.Finish([](std::span<std::uint8_t>) {});
         }},
        {"decoded armor, decoded again into larger storage",
         [&] {
             TArmorBuffer armor;
             armor.Decode(armoredMarkers);
             armor.Decode(armoredMarkers + armoredMarkers);
         }},
        {"text through every code-page conversion",
         [&] {
             const SecretBytes wire = ToWireBytes(ToCrLf(ToSecret(yens)));
             const SecretBytes back = FromCrLf(FromWireBytes(wire));
             EXPECT_EQ(AsText(back), yens);
         }},
        {"a password made into a key", [&] { TBlowfish().SetKey(SecretBytes(56, kMarker)); }},
    };
    for (const auto& c : cases) {
        Watch watch;
        c.hold();
        EXPECT_GT(g_freedBlocks, 0) << c.what;
        EXPECT_EQ(g_freedWithMarker, 0) << c.what;
    }
}

TEST(SecretBytes, HoldsTextByteForByte)
{
    const std::string_view text("pass\0word\xff", 10);
    const SecretBytes secret = ToSecret(text);
    EXPECT_EQ(secret.size(), 10u);
    EXPECT_EQ(AsText(secret), text);
}

} // namespace
} // namespace zelmarin
