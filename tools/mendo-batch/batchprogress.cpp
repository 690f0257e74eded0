#include "tools/mendo-batch/batchprogress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr int kBarWidth = 30;
constexpr int kPermille = 1000;
constexpr auto kTickInterval = std::chrono::milliseconds(125);
const char kSpinner[] = {'|', '/', '-', '\\'};
} // namespace

CBatchProgress::CBatchProgress(bool bEnabled) : m_bEnabled(bEnabled) {}

CBatchProgress::~CBatchProgress() { Finish(); }

bool CBatchProgress::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void CBatchProgress::StartWaiting(const std::string& strLabel)
{
    Finish();
    if (!m_bEnabled)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strLabel = strLabel;
        m_bCounted = false;
        m_bActive = true;
        m_bStopTicker = false;
        m_start = Clock::now();
        DrawLocked();
    }
    m_ticker = std::thread([this] { Tick(); });
}

void CBatchProgress::Start(const std::string& strLabel, std::size_t nTotal)
{
    Finish();
    if (!m_bEnabled)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strLabel = strLabel;
    m_bCounted = true;
    m_bActive = true;
    m_nTotal = nTotal;
    m_nDone = 0;
    m_nLastPermille = -1;
    m_start = Clock::now();
    DrawLocked();
}

void CBatchProgress::Update(std::size_t nDone)
{
    if (!m_bEnabled)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bActive || !m_bCounted)
        return;
    m_nDone = nDone;
    const int nPermille = m_nTotal ? int(nDone * kPermille / m_nTotal) : kPermille;
    // Redrawn when the figure on screen changes, not for every frame.
    if (nPermille != m_nLastPermille)
        DrawLocked();
}

void CBatchProgress::Finish()
{
    StopTicker();
    if (!m_bEnabled)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bActive)
        return;
    DrawLocked();
    std::fputs("\n", stderr);
    std::fflush(stderr);
    m_bActive = false;
}

void CBatchProgress::StopTicker()
{
    if (!m_ticker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopTicker = true;
    }
    m_wake.notify_all();
    m_ticker.join();
}

void CBatchProgress::Tick()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, kTickInterval, [this] { return m_bStopTicker; })) {
        ++m_nSpin;
        DrawLocked();
    }
}

void CBatchProgress::DrawLocked()
{
    const long nSeconds = long(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_start).count());
    if (!m_bCounted) {
        std::fprintf(stderr, "\r%s %c %lds\033[K", m_strLabel.c_str(), kSpinner[m_nSpin % sizeof(kSpinner)], nSeconds);
    } else {
        const int nPermille = m_nTotal ? int(m_nDone * kPermille / m_nTotal) : kPermille;
        const int nFilled = nPermille * kBarWidth / kPermille;
        char szBar[kBarWidth + 1];
        for (int i = 0; i < kBarWidth; ++i)
            szBar[i] = i < nFilled ? '#' : '.';
        szBar[kBarWidth] = '\0';
        std::fprintf(stderr, "\r%s [%s] %3d%% %zu/%zu %lds\033[K", m_strLabel.c_str(), szBar, nPermille / 10, m_nDone,
                     m_nTotal, nSeconds);
        m_nLastPermille = nPermille;
    }
    std::fflush(stderr);
}
