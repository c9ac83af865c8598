// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/Pipeline.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zelmarin {

namespace {

// The queues between the stages, under one lock: pieces move a few hundred times a second,
// far too seldom for the lock to matter.
class Queues {
public:
    // Every piece starts on the free list. The queues hold only pointers; the Piece objects belong
    // to run()'s vector, which outlives all the threads.
    explicit Queues(std::vector<Piece*> pieces) : m_free(pieces.begin(), pieces.end()) {}

    Piece* takeFree()
    {
        std::unique_lock lock(m_mutex);
        // The wait ends on a free piece or on a stop. After fail() every wait returns, so no stage
        // blocks for good.
        m_changed.wait(lock, [&] { return m_stopped || !m_free.empty(); });
        if (m_stopped)
            return nullptr;
        Piece* piece = m_free.front();
        m_free.pop_front();
        return piece;
    }
    void giveFree(Piece* piece)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(piece);
        m_changed.notify_all();
    }
    void submit(Piece* piece)
    {
        std::lock_guard lock(m_mutex);
        // m_submitted numbers the pieces in the order the source filled them. The sink uses these
        // numbers to restore that order after the workers finish in any order.
        m_work.push_back({m_submitted++, piece});
        m_changed.notify_all();
    }
    void endOfSource()
    {
        std::lock_guard lock(m_mutex);
        m_sourceDone = true;
        m_changed.notify_all();
    }
    // For a worker: the next piece to transform, or null when there is none any more.
    bool takeWork(std::uint64_t& index, Piece*& piece)
    {
        std::unique_lock lock(m_mutex);
        // A finished source also wakes the workers. Pieces still queued are handed out first, and
        // only an empty queue returns false and ends a worker.
        m_changed.wait(lock, [&] { return m_stopped || !m_work.empty() || m_sourceDone; });
        if (m_stopped || m_work.empty())
            return false;
        index = m_work.front().first;
        piece = m_work.front().second;
        m_work.pop_front();
        return true;
    }
    void done(std::uint64_t index, Piece* piece)
    {
        std::lock_guard lock(m_mutex);
        m_done.emplace(index, piece);
        m_changed.notify_all();
    }
    // For the sink: the next piece in order, or null at the end.
    Piece* takeDone()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            // The sink waits for exactly piece m_taken. For example, piece 2 finished early stays
            // in m_done until 0 and 1 have been taken. The end comes once the source is done and
            // every submitted piece has been taken.
            return m_stopped || m_done.contains(m_taken) || (m_sourceDone && m_taken == m_submitted);
        });
        const auto it = m_done.find(m_taken);
        if (m_stopped || it == m_done.end())
            return nullptr;
        Piece* piece = it->second;
        m_done.erase(it);
        ++m_taken;
        return piece;
    }
    void fail(std::exception_ptr error)
    {
        std::lock_guard lock(m_mutex);
        // Only the first exception is kept; the ones thrown by stages torn down by the stop are
        // dropped.
        if (!m_error)
            m_error = error;
        m_stopped = true;
        m_changed.notify_all();
    }
    std::exception_ptr error()
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece*> m_free;
    std::deque<std::pair<std::uint64_t, Piece*>> m_work;
    std::map<std::uint64_t, Piece*> m_done;
    std::uint64_t m_submitted = 0, m_taken = 0;
    bool m_sourceDone = false, m_stopped = false;
    std::exception_ptr m_error;
};

} // namespace

unsigned cipherWorkers()
{
    // hardware_concurrency may return 0 when it cannot tell; there is always at least one worker.
    return std::max(1u, std::thread::hardware_concurrency());
}

void PiecePipeline::run(const Shape& shape, const Source& source, const Stage& work, const Stage& sink)
{
    // Every buffer is allocated here once and reused; the defaults hold 16 × 252,000 bytes.
    std::vector<Piece> pieces(shape.pieces);
    std::vector<Piece*> pointers;
    for (Piece& piece : pieces) {
        piece.bytes.resize(shape.pieceBytes);
        if (shape.textBytes > 0)
            piece.text = std::make_unique_for_overwrite<char[]>(shape.textBytes);
        pointers.push_back(&piece);
    }
    Queues queues(pointers);

    std::thread reader([&] {
        try {
            for (;;) {
                Piece* piece = queues.takeFree();
                if (!piece)
                    return;
                // A recycled piece still carries the previous message's size and flags.
                piece->size = piece->textSize = 0;
                piece->last = piece->restart = false;
                if (!source(*piece)) {
                    // An empty piece goes back without being submitted, so it uses up no index and
                    // the sink never waits for it.
                    queues.giveFree(piece);
                    break;
                }
                // The last flag is read before submit, because after submit a worker may already
                // own the piece.
                const bool last = piece->last;
                queues.submit(piece);
                if (last)
                    break;
            }
            // This is reached only on a normal end; an exception goes to fail() instead, which
            // also wakes the waiting stages.
            queues.endOfSource();
        } catch (...) {
            queues.fail(std::current_exception());
        }
    });
    std::vector<std::thread> workers;
    auto transform = [&] {
        try {
            std::uint64_t index = 0;
            Piece* piece = nullptr;
            while (queues.takeWork(index, piece)) {
                work(*piece);
                queues.done(index, piece);
            }
        } catch (...) {
            queues.fail(std::current_exception());
        }
    };
    try {
        for (unsigned i = 0; i < std::max(1u, shape.workers); ++i)
            workers.emplace_back(transform);
        while (Piece* piece = queues.takeDone()) {
            sink(*piece);
            // Handing the piece back lets the reader refill it, so no more than shape.pieces are
            // ever in flight.
            queues.giveFree(piece);
        }
    } catch (...) {
        // The stop also ends the reader and the workers, which lets the joins below return. A
        // joinable std::thread destroyed without a join would terminate the program.
        queues.fail(std::current_exception());
    }
    reader.join();
    for (std::thread& worker : workers)
        worker.join();
    if (const std::exception_ptr error = queues.error())
        std::rethrow_exception(error);
}

} // namespace zelmarin
