// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/secret.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace zelmarin {

// One piece of a message on its way through the pipeline. Its bytes may be plaintext, so they
// live in SecretBytes; the text (armored lines) is enciphered data.
struct Piece {
    SecretBytes bytes;                // fixed capacity; the first `size` are in use
    std::size_t size = 0;
    std::unique_ptr<char[]> text;     // armored lines of the bytes, when the work makes them
    std::size_t textSize = 0;
    bool last = false;                // the message ends with this piece
    bool restart = false;             // everything before this piece is void (armor: a new start banner)

    std::span<std::uint8_t> used() { return {bytes.data(), size}; }
};

// The pieces of a message, both ways: whole lines of armor (21 bytes) and whole cipher blocks
// (8 bytes) each, and below the size at which the cipher would split one buffer across threads
// (the pieces themselves go to the threads). Sixteen of them in flight hold about 4 MB.
inline constexpr std::size_t kPieceBytes = 168 * 1500;
inline constexpr std::size_t kPiecesInFlight = 16;

// The workers that the cipher can keep busy next to reading and writing.
unsigned cipherWorkers();

// Reading, the cipher and writing at the same time: a source fills pieces in order on a thread
// of its own, workers transform them in any order on as many threads, and the sink takes them
// in order on the calling thread. A fixed set of pieces goes round, so the memory held does not
// grow with the message. The first exception of any stage stops all of them and is rethrown
// from run() once every thread has ended.
class PiecePipeline {
public:
    struct Shape {
        std::size_t pieces = kPiecesInFlight;
        std::size_t pieceBytes = kPieceBytes;
        std::size_t textBytes = 0;  // room for the text of a piece (0: none)
        unsigned workers = cipherWorkers();
    };
    // source: fills the piece (which comes empty) and says whether it holds anything; a
    // source that returns false is not called again.
    using Source = std::function<bool(Piece&)>;
    using Stage = std::function<void(Piece&)>;

    static void run(const Shape& shape, const Source& source, const Stage& work, const Stage& sink);
};

} // namespace zelmarin
