#include "tools/mendo-batch/batchprogress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr int kBarWidth = 30;
constexpr int kPermille = 1000;
} // namespace

bool CBatchProgress::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void CBatchProgress::Start(const std::string& strLabel, std::size_t nTotal)
{
    Finish();
    if (!m_bEnabled)
        return;
    m_strLabel = strLabel;
    m_bActive = true;
    m_nTotal = nTotal;
    m_nDone = 0;
    m_nLastPermille = -1;
    m_start = Clock::now();
    Draw();
}

void CBatchProgress::Update(std::size_t nDone)
{
    if (!m_bActive)
        return;
    m_nDone = nDone;
    const int nPermille = m_nTotal ? int(nDone * kPermille / m_nTotal) : kPermille;
    // Redrawn when the figure on screen changes, not for every frame.
    if (nPermille != m_nLastPermille)
        Draw();
}

void CBatchProgress::Finish()
{
    if (!m_bActive)
        return;
    Draw();
    std::fputs("\n", stderr);
    std::fflush(stderr);
    m_bActive = false;
}

void CBatchProgress::Draw()
{
    const long nSeconds = long(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_start).count());
    const int nPermille = m_nTotal ? int(m_nDone * kPermille / m_nTotal) : kPermille;
    const int nFilled = nPermille * kBarWidth / kPermille;
    char szBar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i)
        szBar[i] = i < nFilled ? '#' : '.';
    szBar[kBarWidth] = '\0';
    // Carriage return and erase-to-end-of-line: the bar redraws itself in place.
    std::fprintf(stderr, "\r%s [%s] %3d%% %zu/%zu %lds\033[K", m_strLabel.c_str(), szBar, nPermille / 10, m_nDone,
                 m_nTotal, nSeconds);
    std::fflush(stderr);
    m_nLastPermille = nPermille;
}
