#include "codecs/readahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "codecs/decoder.h"
#include "system/cpustatus.h"
#include "system/failure.h"
#include "system/memstatus.h"
#include "system/threadstart.h"

namespace avifile {
namespace {

// Workers for independent frames: enough to keep ahead of a caller that copies each frame.
constexpr unsigned kMaxWorkers = 8;
// The pictures ahead take at most this many bytes, and there are at least two of them (one
// handed out, one being made) or there is no read-ahead.
constexpr std::uint64_t kPictureBytes = std::uint64_t(256) << 20;
constexpr std::size_t kMinPictures = 2;
// Pictures beyond the workers', so that a worker finds room while the caller holds one.
constexpr std::size_t kSparePictures = 2;
// A decoder's buffers of a few frames, for each worker of independent frames.
constexpr std::uint64_t kDecoderFrames = 3;

std::atomic<unsigned> g_nMostWorkers{0};

} // namespace

void SetReadAheadWorkers(unsigned nMost) { g_nMostWorkers = nMost; }

std::uint64_t MemoryHeadroom()
{
    return machine::ReadMemoryHeadroom().Least();
}

namespace {

// The read-ahead as a pipeline:
//
//   frame numbers, in order  ->  workers  ->  pictures, in order  ->  the caller
//
// The caller holds frame m_nHeld; the workers take the frame numbers after it, at most as many
// ahead as there are pictures, each into the picture place of its number (frame % places), and
// the caller takes them back in order. The frames are independent (raw, intra-only codecs): each
// worker makes them with a producer of its own.
//
// Any request but the next one stops the workers, forgets what they made and makes the frame on
// the caller's thread; reading ahead starts again behind the next request in order. A frame that
// fails for want of memory is made again on the caller's thread with fewer workers, down to none.
class ReadAheadFrames final : public GetFrame {
public:
    ReadAheadFrames(std::vector<std::unique_ptr<FrameProducer>> producers, std::size_t nWorkers, std::size_t nPictures,
                    LONG nFrames, OpenedAviPtr file, std::size_t nStream, std::uint64_t nFrameBytes)
        : m_producers(std::move(producers)), m_nAllowed(nWorkers), m_places(nPictures),
          m_nFrames(nFrames), m_file(std::move(file)), m_nStream(nStream), m_nFrameBytes(nFrameBytes)
    {
    }

    ~ReadAheadFrames() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bQuit = true;
        }
        m_room.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
    }

    // The pictures ahead, and the single-threaded decoder of each worker behind them.
    std::uint64_t WorkingSet() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_places.size() * m_nFrameBytes + m_producers.size() * DecoderWorkingSet(1, m_nFrameBytes, true);
    }

    void* Frame(LONG lPos) override
    {
        if (lPos < 0 || lPos >= m_nFrames)
            return nullptr;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_nHeld == lPos && m_bHolding)
            return Handed(PlaceOf(lPos));
        const bool bNext = lPos == m_nAsked + 1;
        m_nAsked = lPos;
        if (m_bRunning && bNext) {
            Place& place = TakeNext(lock, lPos);
            if (!place.bNoMemory)
                return Handed(place);
            SpendLess(lock);
        } else {
            Stop(lock);
        }
        Place& place = PlaceOf(lPos);
        MakeHere(lock, lPos, &place);
        while (!place.bMade && FailedForMemory() && CanSpendLess()) {
            ClearFailure();
            SpendLess(lock);
            MakeHere(lock, lPos, &place);
        }
        if (bNext)
            Start(lPos);
        return Handed(place);
    }

private:
    struct Place {
        enum class State { kFree, kBusy, kMade };
        DibFrame frame;
        std::string strFailure;  // why the frame failed, said on the worker's thread
        LONG nFrame = -1;
        State state = State::kFree;
        bool bMade = false;
        bool bNoMemory = false;
    };

    Place& PlaceOf(LONG lPos) { return m_places[std::size_t(lPos) % m_places.size()]; }

    // The frame of a place for the caller; null, with the reason found making it, when it failed.
    static void* Handed(const Place& place)
    {
        if (place.bMade)
            return place.frame.Packed();
        if (!place.strFailure.empty())
            SetFailure(place.strFailure);
        return nullptr;
    }

    // The next frame in order, made (or being made) by the workers: the one held before goes back.
    Place& TakeNext(std::unique_lock<std::mutex>& lock, LONG lPos)
    {
        if (m_bHolding) {
            Place& previous = PlaceOf(m_nHeld);
            previous.state = Place::State::kFree;
            // Near the end no worker needs the place again: its picture goes now rather than when
            // the reader closes, which lowers the peak of a load that keeps every frame.
            if (m_nNext >= m_nFrames)
                previous.frame.Release();
        }
        m_nHeld = lPos;
        m_bHolding = true;
        m_room.notify_all();
        Place& place = PlaceOf(lPos);
        m_made.wait(lock, [&] { return place.nFrame == lPos && place.state == Place::State::kMade; });
        return place;
    }

    // Makes frame lPos on the caller's thread, with the first producer (no worker runs now).
    void MakeHere(std::unique_lock<std::mutex>& lock, LONG lPos, Place* pPlace)
    {
        pPlace->nFrame = lPos;
        pPlace->state = Place::State::kMade;
        m_nHeld = lPos;
        m_bHolding = true;
        lock.unlock();
        if (!m_producers.front())
            m_producers.front() = Reopen();
        pPlace->bMade = m_producers.front() && m_producers.front()->Produce(lPos, &pPlace->frame);
        if (!pPlace->bMade)
            NoteShortMemory(m_nFrameBytes);
        pPlace->strFailure.clear();
        pPlace->bNoMemory = false;
        lock.lock();
    }

    // Lets every worker finish what it makes, then forgets everything made ahead.
    void Stop(std::unique_lock<std::mutex>& lock)
    {
        m_bRunning = false;
        m_room.notify_all();
        m_made.wait(lock, [&] { return m_nBusy == 0; });
        for (Place& place : m_places) {
            place.state = Place::State::kFree;
            place.nFrame = -1;
        }
        m_bHolding = false;
    }

    bool CanSpendLess() const { return m_nAllowed > 0; }

    // A worker ran out of memory: one worker fewer from now on, its decoder and the pictures
    // ahead given back, so that the frame can be made again.
    void SpendLess(std::unique_lock<std::mutex>& lock)
    {
        Stop(lock);
        m_nAllowed = m_nAllowed > 0 ? m_nAllowed - 1 : 0;
        for (std::size_t i = std::max<std::size_t>(m_nAllowed, 1); i < m_producers.size(); ++i)
            m_producers[i].reset();
        for (Place& place : m_places)
            place.frame.Release();
    }

    // Reading ahead from the frame after lHeld, which the caller holds.
    void Start(LONG lHeld)
    {
        if (m_nAllowed == 0 || (m_workers.empty() && !StartWorkers()))
            return;
        m_nNext = lHeld + 1;
        m_bRunning = true;
        m_room.notify_all();
    }

    bool StartWorkers()
    {
        for (std::size_t i = 0; i < m_nAllowed; ++i) {
            try {
                CheckThreadStart();
                m_workers.emplace_back([this, i] { Work(i); });
            } catch (const std::exception&) {
                // No thread to be had (memory, a process limit): the ones that started do the work.
                m_nAllowed = i;
                break;
            }
        }
        return m_nAllowed > 0;
    }

    // Worker i's next frame, once there is one and room for its picture; -1 to end.
    LONG TakeWork(std::unique_lock<std::mutex>& lock, std::size_t i)
    {
        const LONG nAhead = LONG(m_places.size()) - 1;
        m_room.wait(lock, [&] {
            return m_bQuit || (m_bRunning && i < m_nAllowed && m_nNext < m_nFrames && m_nNext <= m_nHeld + nAhead);
        });
        if (m_bQuit)
            return -1;
        Place& place = PlaceOf(m_nNext);
        place.nFrame = m_nNext;
        place.state = Place::State::kBusy;
        ++m_nBusy;
        return m_nNext++;
    }

    void Work(std::size_t i)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const LONG lFrame = TakeWork(lock, i);
            if (lFrame < 0)
                return;
            Place& place = PlaceOf(lFrame);
            bool bMade = false;
            lock.unlock();
            try {
                ClearFailure();
                if (!m_producers[i])
                    m_producers[i] = Reopen();
                if (m_producers[i])
                    bMade = m_producers[i]->Produce(lFrame, &place.frame);
            } catch (const std::bad_alloc&) {
                bMade = false;
                SetNoMemory();
            }
            if (!bMade)
                NoteShortMemory(m_nFrameBytes);
            place.bMade = bMade;
            place.bNoMemory = !bMade && FailedForMemory();
            place.strFailure.clear();
            if (!bMade)
                place.strFailure = Failure();
            lock.lock();
            if (i > 0 && m_nNext >= m_nFrames) {
                // Nothing is left to make: the decoder's memory goes now, while the caller still
                // holds every frame it read, and comes back if reading starts again. (Still
                // counted busy, so that no one else touches the producer meanwhile.)
                lock.unlock();
                m_producers[i].reset();
                lock.lock();
            }
            place.state = Place::State::kMade;
            --m_nBusy;
            m_made.notify_all();
        }
    }

    std::unique_ptr<FrameProducer> Reopen() const
    {
        ProducerTraits unused;
        return OpenProducer(m_file, m_nStream, 1, &unused);
    }

    std::vector<std::unique_ptr<FrameProducer>> m_producers;  // the first one also the caller's
    std::size_t m_nAllowed;  // workers that may take frames; fewer after memory ran out
    std::vector<Place> m_places;
    const LONG m_nFrames;
    const OpenedAviPtr m_file;
    const std::size_t m_nStream;
    const std::uint64_t m_nFrameBytes;
    std::mutex m_mutex;
    std::condition_variable m_room;  // workers wait for a frame to make and room for it
    std::condition_variable m_made;  // the caller waits for a picture
    std::vector<std::thread> m_workers;
    LONG m_nHeld = -1;  // the frame handed out last
    bool m_bHolding = false;
    LONG m_nAsked = -2;
    LONG m_nNext = 0;  // the next frame a worker takes
    int m_nBusy = 0;
    bool m_bRunning = false;
    bool m_bQuit = false;
};

} // namespace

GetFrame* OpenReadAhead(const OpenedAviPtr& file, std::size_t nStream, LONG nFrames, const ProducerTraits& traits)
{
    // A codec whose frames depend on each other decodes on threads of its own, as libavcodec
    // threads it: there is nothing for workers here to take.
    const unsigned nProcessors = machine::UsableProcessors();
    if (!traits.bIndependent || DecodeThreads() == 1 || nProcessors < 2 || nFrames < 2 || traits.nFrameBytes == 0)
        return nullptr;
    // Workers of independent frames: one a processor, since the caller mostly waits for them and
    // only copies each frame. Each takes its decoder's memory and a picture or two: no more of
    // them than the memory at hand holds, beside what the caller keeps.
    std::size_t nWorkers = std::min(nProcessors, kMaxWorkers);
    if (const unsigned nMost = g_nMostWorkers; nMost > 0)
        nWorkers = std::min<std::size_t>(nWorkers, nMost);
    const std::uint64_t nPerWorker = ThreadReserve() + (kDecoderFrames + 1) * traits.nFrameBytes;
    nWorkers = std::min<std::uint64_t>(nWorkers, MemoryHeadroom() / 2 / nPerWorker);
    const std::size_t nPictures = std::min<std::uint64_t>(nWorkers + kSparePictures, kPictureBytes / traits.nFrameBytes);
    // Large frames leave room for fewer frames ahead; workers beyond that would only wait.
    nWorkers = std::min(nWorkers, nPictures > 0 ? nPictures - 1 : 0);
    if (nPictures < kMinPictures || nWorkers == 0)
        return nullptr;
    // Each worker makes single frames out of order, which a codec's own frame threads would only
    // delay: one thread each.
    std::vector<std::unique_ptr<FrameProducer>> producers;
    for (std::size_t i = 0; i < nWorkers; ++i) {
        ProducerTraits unused;
        auto p = OpenProducer(file, nStream, 1, &unused);
        if (!p)
            break;
        producers.push_back(std::move(p));
    }
    if (producers.empty())
        return nullptr;
    nWorkers = producers.size();
    return new ReadAheadFrames(std::move(producers), nWorkers, nPictures, nFrames, file, nStream, traits.nFrameBytes);
}

} // namespace avifile
