#include "tools/mendo-batch/batchprogress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kPermille = 1000;
constexpr int kDefaultColumns = 80;
constexpr int kMinBar = 5;  // narrower than this, the bar goes and the figures stay

// Set by SIGWINCH, read (and cleared) by the next redraw.
std::atomic<bool> g_bResized{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void OnResize(int) { g_bResized.store(true, std::memory_order_relaxed); }

// m:ss, or h:mm:ss from an hour on.
std::string ClockText(double dSeconds)
{
    const long n = long(std::max(0.0, dSeconds) + 0.5);
    char sz[32];
    if (n >= 3600)
        std::snprintf(sz, sizeof(sz), "%ld:%02ld:%02ld", n / 3600, n / 60 % 60, n % 60);
    else
        std::snprintf(sz, sizeof(sz), "%ld:%02ld", n / 60, n % 60);
    return sz;
}

// The steady clock in seconds.
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A terminal that takes escape codes: one that names itself, and not as "dumb".
bool TerminalTakesEscapes()
{
    const char* pszTerm = std::getenv("TERM");
    return pszTerm && *pszTerm && std::strcmp(pszTerm, "dumb") != 0;
}
} // namespace

CBatchProgress::CBatchProgress(ProgressForm form, std::FILE* pOut, Clock clock)
    : m_form(form), m_pOut(pOut), m_clock(clock ? std::move(clock) : Clock(SteadySeconds))
{
}

ProgressForm CBatchProgress::FormForStderr()
{
    if (::isatty(STDERR_FILENO) != 1)
        return ProgressForm::Log;
    return TerminalTakesEscapes() ? ProgressForm::Terminal : ProgressForm::PlainTerminal;
}

std::string CBatchProgress::LogLine(const std::string& strLabel, std::size_t nDone, std::size_t nTotal,
                                    double dSeconds)
{
    nDone = std::min(nDone, nTotal);
    const std::string strLeft =
        nDone == nTotal ? ClockText(0)
        : nDone == 0    ? std::string("-:--")
                        : ClockText(dSeconds * double(nTotal - nDone) / double(nDone));
    const unsigned nPercent = nTotal ? unsigned(nDone * 100 / nTotal) : 100;
    return "mendo-batch: " + strLabel + ": frame " + std::to_string(nDone) + " of " + std::to_string(nTotal) + " (" +
           std::to_string(nPercent) + " %), " + strLeft + " left";
}

std::string CBatchProgress::Line(const std::string& strLabel, std::size_t nDone, std::size_t nTotal, double dSeconds,
                                 int nColumns)
{
    const int nPermille = nTotal ? int(std::min(nDone, nTotal) * kPermille / nTotal) : kPermille;
    std::string strTime;
    if (nTotal && nDone >= nTotal)
        strTime = "in " + ClockText(dSeconds);
    else if (nDone == 0)
        strTime = "-:-- left";
    else
        strTime = ClockText(dSeconds * double(nTotal - nDone) / double(nDone)) + " left";
    // The figures say "frames" where there is room for it; the bar takes what is left over.
    // The last column stays empty: a character there makes some terminals wrap at once.
    const int nRoom = std::max(nColumns, 1) - 1;
    std::string strLine;
    for (const char* pszUnit : {" frames", ""}) {
        char szFigures[96];
        // The frames done take the width of all of them, so the bar keeps its length.
        std::snprintf(szFigures, sizeof(szFigures), " %3d%% %*zu/%zu%s, %s", nPermille / 10,
                      int(std::to_string(nTotal).size()), nDone, nTotal, pszUnit, strTime.c_str());
        const int nBar = nRoom - int(strLabel.size() + std::strlen(szFigures)) - 3;  // " [" and "]"
        if (nBar >= kMinBar) {
            const int nFilled = nPermille * nBar / kPermille;
            return strLabel + " [" + std::string(std::size_t(nFilled), '#') +
                   std::string(std::size_t(nBar - nFilled), '.') + "]" + szFigures;
        }
        strLine = strLabel + szFigures;
    }
    // Too narrow for a bar: the figures alone, cut at the edge when even they do not fit.
    if (int(strLine.size()) > nRoom)
        strLine.resize(std::size_t(nRoom));
    return strLine;
}

void CBatchProgress::ReadWidth()
{
    winsize size{};
    m_nColumns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? int(size.ws_col) : kDefaultColumns;
}

void CBatchProgress::Start(const std::string& strLabel, std::size_t nTotal)
{
    Finish();
    if (m_form == ProgressForm::None)
        return;
    m_strLabel = strLabel;
    m_bActive = true;
    m_nTotal = nTotal;
    m_nDone = 0;
    m_nLastPermille = -1;
    m_nLastSecond = -1;
    m_nDrawn = 0;
    m_dStart = m_dLastLog = m_clock();
    if (m_form == ProgressForm::Log)
        return;
    struct sigaction action {};
    action.sa_handler = OnResize;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, &m_previousWinch);
    g_bResized.store(false);
    ReadWidth();
    Draw();
}

void CBatchProgress::Update(std::size_t nDone)
{
    if (!m_bActive)
        return;
    m_nDone = nDone;
    const double dNow = m_clock();
    if (m_form == ProgressForm::Log) {
        if (dNow - m_dLastLog >= kLogSeconds) {
            // The next line is due 10 s after this one was, however late this one came.
            m_dLastLog += kLogSeconds * std::floor((dNow - m_dLastLog) / kLogSeconds);
            std::fprintf(m_pOut, "%s\n", LogLine(m_strLabel, m_nDone, m_nTotal, dNow - m_dStart).c_str());
            std::fflush(m_pOut);
        }
        return;
    }
    const int nPermille = m_nTotal ? int(std::min(nDone, m_nTotal) * kPermille / m_nTotal) : kPermille;
    const long nSecond = long(dNow - m_dStart);
    // Redrawn when a figure on screen changes or the terminal did, not for every frame.
    if (nPermille != m_nLastPermille || nSecond != m_nLastSecond || g_bResized.load(std::memory_order_relaxed))
        Draw();
}

void CBatchProgress::Finish()
{
    if (!m_bActive)
        return;
    if (m_form == ProgressForm::Log)
        std::fprintf(m_pOut, "%s\n", LogLine(m_strLabel, m_nDone, m_nTotal, m_clock() - m_dStart).c_str());
    else
        Draw();
    End();
}

void CBatchProgress::Interrupt()
{
    if (m_bActive)
        End();
}

void CBatchProgress::End()
{
    if (m_form != ProgressForm::Log) {
        std::fputs("\n", m_pOut);
        ::sigaction(SIGWINCH, &m_previousWinch, nullptr);
    }
    std::fflush(m_pOut);
    m_bActive = false;
}

void CBatchProgress::Draw()
{
    if (g_bResized.exchange(false))
        ReadWidth();
    const double dElapsed = m_clock() - m_dStart;
    const std::string strLine = Line(m_strLabel, m_nDone, m_nTotal, dElapsed, m_nColumns);
    // Carriage return, then erase-to-end-of-line where the terminal takes it, else spaces over
    // what the last drawing left: the bar redraws itself in place.
    if (m_form == ProgressForm::Terminal)
        std::fprintf(m_pOut, "\r%s\033[K", strLine.c_str());
    else
        std::fprintf(m_pOut, "\r%s%s", strLine.c_str(),
                     std::string(m_nDrawn > strLine.size() ? m_nDrawn - strLine.size() : 0, ' ').c_str());
    std::fflush(m_pOut);
    m_nDrawn = strLine.size();
    m_nLastPermille = m_nTotal ? int(std::min(m_nDone, m_nTotal) * kPermille / m_nTotal) : kPermille;
    m_nLastSecond = long(dElapsed);
}
