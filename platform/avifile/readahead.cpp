#include "platform/avifile/readahead.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/avifile/codecdecoder.h"
#include "platform/avifile/failure.h"
#include "platform/avifile/readstats.h"
#include "platform/win32/cpustatus.h"

namespace avifile {
namespace {

// Workers for independent frames: enough to keep ahead of a caller that copies each frame.
constexpr unsigned kMaxWorkers = 8;
// The ring holds at most this many bytes of frames, and at least two frames (one handed out,
// one being made) or there is no read-ahead.
constexpr std::uint64_t kRingBytes = std::uint64_t(256) << 20;
constexpr std::size_t kMinSlots = 2;
// Slots beyond the workers', so that a worker finds a free one while the caller holds one.
constexpr std::size_t kSpareSlots = 2;
// One worker with a stateful decoder: a few frames of slack smooth out the slow ones.
constexpr std::size_t kDependentSlots = 4;
// Threads that convert a stateful decoder's pictures into frames while it decodes the next ones.
constexpr unsigned kMaxConverters = 2;

struct Slot {
    // kBusy: a worker is making the frame (or decoding its picture); kDecoded: the picture waits
    // in `pending` for a converter; kConverting: a converter is making the frame from it.
    enum class State { kFree, kBusy, kDecoded, kConverting, kReady, kFailed };
    DibFrame frame;
    PendingPicture pending;
    std::string strFailure;  // why the frame failed, said on the worker's thread
    LONG nFrame = -1;
    State state = State::kFree;
};

class ReadAheadFrames final : public GetFrame {
public:
    // nConverters > 0: the one producer decodes and that many threads convert its pictures.
    ReadAheadFrames(std::vector<std::unique_ptr<FrameProducer>> producers, std::size_t nSlots, unsigned nConverters,
                    LONG nFrames, OpenedAviPtr file, std::size_t nStream)
        : m_producers(std::move(producers)), m_slots(nSlots), m_nConverters(nConverters), m_nFrames(nFrames),
          m_file(std::move(file)), m_nStream(nStream)
    {
    }

    ~ReadAheadFrames() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bQuit = true;
        }
        m_work.notify_all();
        m_convert.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
    }

    void* Frame(LONG lPos) override
    {
        if (lPos < 0 || lPos >= m_nFrames)
            return nullptr;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_pHeld && m_pHeld->nFrame == lPos)
            return Handed(m_pHeld);
        const bool bNext = lPos == m_nAsked + 1;
        m_nAsked = lPos;
        if (m_bRunning && bNext) {
            return Handed(TakeAhead(lock, lPos));
        }
        Stop(lock);
        Slot* pSlot = &m_slots.front();
        pSlot->nFrame = lPos;
        // No worker is making anything now, so the first producer is free for this thread.
        lock.unlock();
        const bool bMade = m_producers.front()->Produce(lPos, &pSlot->frame);
        pSlot->strFailure.clear();
        lock.lock();
        pSlot->state = bMade ? Slot::State::kReady : Slot::State::kFailed;
        m_pHeld = pSlot;
        if (bNext)
            Start(lPos + 1);
        return Handed(pSlot);
    }

private:
    // The frame of a slot for the caller; null, with the reason found making it, when it failed.
    void* Handed(const Slot* pSlot) const
    {
        if (pSlot->state == Slot::State::kReady)
            return pSlot->frame.Packed();
        if (!pSlot->strFailure.empty())
            SetFailure(pSlot->strFailure);
        return nullptr;
    }

    // The next frame in order, made (or being made) by the workers.
    Slot* TakeAhead(std::unique_lock<std::mutex>& lock, LONG lPos)
    {
        if (m_pHeld) {
            m_pHeld->state = Slot::State::kFree;
            // Near the end no worker needs the slot again: its frame goes now rather than when
            // the reader closes, which lowers the peak of a load that keeps every frame.
            if (m_nNext >= m_nFrames)
                m_pHeld->frame.Release();
        }
        m_pHeld = nullptr;
        m_nHeldFrame = lPos - 1;
        m_work.notify_all();
        Slot* pFound = nullptr;
        m_made.wait(lock, [&] {
            pFound = Find(lPos);
            return pFound && (pFound->state == Slot::State::kReady || pFound->state == Slot::State::kFailed);
        });
        m_pHeld = pFound;
        m_nHeldFrame = lPos;
        m_work.notify_all();
        return pFound;
    }

    Slot* Find(LONG lPos)
    {
        for (Slot& slot : m_slots) {
            if (slot.nFrame == lPos && slot.state != Slot::State::kFree)
                return &slot;
        }
        return nullptr;
    }

    Slot* FreeSlot()
    {
        for (Slot& slot : m_slots) {
            if (slot.state == Slot::State::kFree)
                return &slot;
        }
        return nullptr;
    }

    // Lets every worker finish what it makes, then forgets everything made ahead.
    void Stop(std::unique_lock<std::mutex>& lock)
    {
        m_bRunning = false;
        ++m_nEpoch;
        m_made.wait(lock, [&] { return m_nBusy == 0; });
        for (Slot& slot : m_slots) {
            slot.state = Slot::State::kFree;
            slot.pending.Reset();
        }
        m_pHeld = nullptr;
    }

    void Start(LONG lFrom)
    {
        if (m_bNoWorkers || (m_workers.empty() && !StartWorkers()))
            return;
        m_nNext = lFrom;
        m_nHeldFrame = lFrom - 1;
        m_bRunning = true;
        m_work.notify_all();
    }

    bool StartWorkers()
    {
        try {
            for (std::size_t i = 0; i < m_producers.size(); ++i)
                m_workers.emplace_back([this, i] { Work(i); });
            for (unsigned i = 0; i < m_nConverters; ++i)
                m_workers.emplace_back([this] { Convert(); });
        } catch (const std::exception&) {
            // The threads that did start leave at once; frames are then made on the caller's thread.
            m_bQuit = true;
            m_bNoWorkers = true;
            m_work.notify_all();
            m_convert.notify_all();
            return false;
        }
        return true;
    }

    bool HasWork() const
    {
        const LONG nWindow = LONG(m_slots.size()) - 1;
        return m_bRunning && m_nNext < m_nFrames && m_nNext <= m_nHeldFrame + nWindow;
    }

    // Worker i makes frames with producer i. The first producer also serves the caller's thread
    // while the workers are stopped; each of the others is only ever touched by its worker.
    void Work(std::size_t i)
    {
        std::unique_ptr<FrameProducer>& pProducer = m_producers[i];
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            Slot* pSlot = nullptr;
            m_work.wait(lock, [&] { return m_bQuit || (HasWork() && (pSlot = FreeSlot()) != nullptr); });
            if (m_bQuit)
                return;
            pSlot->state = Slot::State::kBusy;
            pSlot->nFrame = m_nNext++;
            const std::uint64_t nEpoch = m_nEpoch;
            ++m_nBusy;
            lock.unlock();
            if (!pProducer)
                pProducer = Reopen();
            const bool bSplit = m_nConverters > 0;
            bool bMade = false;
            ClearFailure();
            if (pProducer)
                bMade = bSplit ? pProducer->Decode(pSlot->nFrame, &pSlot->pending)
                               : pProducer->Produce(pSlot->nFrame, &pSlot->frame);
            pSlot->strFailure = bMade ? std::string() : Failure();
            lock.lock();
            --m_nBusy;
            if (nEpoch != m_nEpoch) {
                pSlot->state = Slot::State::kFree;
                pSlot->pending.Reset();
            } else if (!bMade) {
                pSlot->state = Slot::State::kFailed;
            } else {
                pSlot->state = bSplit ? Slot::State::kDecoded : Slot::State::kReady;
            }
            if (pSlot->state == Slot::State::kDecoded)
                m_convert.notify_one();
            m_made.notify_all();
            if (i > 0 && m_nNext >= m_nFrames) {
                // Nothing is left to make: the decoder's memory goes now, while the caller still
                // holds every frame it read, and comes back if reading starts again.
                lock.unlock();
                pProducer.reset();
                lock.lock();
            }
        }
    }

    // The earliest decoded picture waiting for its conversion.
    Slot* DecodedSlot()
    {
        Slot* pFound = nullptr;
        for (Slot& slot : m_slots) {
            if (slot.state == Slot::State::kDecoded && (!pFound || slot.nFrame < pFound->nFrame))
                pFound = &slot;
        }
        return pFound;
    }

    // A converter thread: makes frames from decoded pictures, earliest first, with a converter
    // of its own.
    void Convert()
    {
        BgrConverter converter;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            Slot* pSlot = nullptr;
            m_convert.wait(lock, [&] { return m_bQuit || (pSlot = DecodedSlot()) != nullptr; });
            if (m_bQuit)
                return;
            pSlot->state = Slot::State::kConverting;
            const std::uint64_t nEpoch = m_nEpoch;
            ++m_nBusy;
            lock.unlock();
            ClearFailure();
            const bool bMade = pSlot->pending.Finish(&converter, &pSlot->frame);
            pSlot->strFailure = bMade ? std::string() : Failure();
            lock.lock();
            --m_nBusy;
            if (nEpoch != m_nEpoch)
                pSlot->state = Slot::State::kFree;
            else
                pSlot->state = bMade ? Slot::State::kReady : Slot::State::kFailed;
            m_made.notify_all();
        }
    }

    std::unique_ptr<FrameProducer> Reopen() const
    {
        ProducerTraits unused;
        return OpenProducer(m_file, m_nStream, 1, &unused);
    }

    std::vector<std::unique_ptr<FrameProducer>> m_producers;
    std::vector<Slot> m_slots;
    const unsigned m_nConverters;
    const LONG m_nFrames;
    const OpenedAviPtr m_file;
    const std::size_t m_nStream;
    std::mutex m_mutex;
    std::condition_variable m_work;  // workers wait for room ahead
    std::condition_variable m_made;  // the caller waits for a frame
    std::condition_variable m_convert;  // converters wait for a decoded picture
    std::vector<std::thread> m_workers;
    Slot* m_pHeld = nullptr;  // the frame handed out last
    LONG m_nHeldFrame = -1;
    LONG m_nAsked = -2;
    LONG m_nNext = 0;  // the next frame a worker takes
    std::uint64_t m_nEpoch = 0;
    int m_nBusy = 0;
    bool m_bRunning = false;
    bool m_bQuit = false;
    bool m_bNoWorkers = false;
    detail::LiveToken<detail::ReadObject::kDecoder> m_live;
};

} // namespace

GetFrame* OpenReadAhead(const OpenedAviPtr& file, std::size_t nStream, LONG nFrames, const ProducerTraits& traits,
                        std::unique_ptr<FrameProducer>* ppFirst)
{
    const unsigned nProcessors = win32::UsableProcessors();
    if (DecodeThreads() == 1 || nProcessors < 2 || nFrames < 2 || traits.nFrameBytes == 0)
        return nullptr;
    std::size_t nWorkers = traits.bIndependent ? std::min(nProcessors - 1, kMaxWorkers) : 1;
    // A stateful decoder's own threads decode; its pictures are converted beside them, so that the
    // thread feeding the decoder never stops to convert.
    const unsigned nConverters =
        !traits.bIndependent && (*ppFirst)->SplitsConversion() ? std::min(kMaxConverters, nProcessors / 2) : 0;
    const std::size_t nWanted = traits.bIndependent ? nWorkers + kSpareSlots : kDependentSlots + nConverters;
    const std::size_t nSlots = std::min<std::uint64_t>(nWanted, kRingBytes / traits.nFrameBytes);
    if (nSlots < kMinSlots)
        return nullptr;
    // Large frames leave room for fewer frames ahead; workers beyond that would only wait.
    nWorkers = std::min(nWorkers, nSlots - 1);
    std::vector<std::unique_ptr<FrameProducer>> producers;
    if (traits.bIndependent) {
        // Each worker makes single frames out of order, which a codec's own frame threads would
        // only delay: one thread each.
        for (std::size_t i = 0; i < nWorkers; ++i) {
            ProducerTraits unused;
            if (auto p = OpenProducer(file, nStream, 1, &unused))
                producers.push_back(std::move(p));
        }
        if (producers.empty())
            return nullptr;
    } else {
        producers.push_back(std::move(*ppFirst));
    }
    const std::size_t nRing = std::max(nSlots, producers.size() + 1);
    return new ReadAheadFrames(std::move(producers), nRing, nConverters, nFrames, file, nStream);
}

} // namespace avifile
