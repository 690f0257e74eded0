// A progress line on standard error, drawn only when standard error is a terminal: the label, a
// bar, the percentage, the frames done of all and the time left. It fits the terminal's width,
// read when a phase starts and again whenever the terminal says it changed size (SIGWINCH), and
// never reaches the last column, so it redraws in place instead of wrapping.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <string>

class CBatchProgress {
public:
    // bEnabled false: nothing is ever drawn.
    explicit CBatchProgress(bool bEnabled) : m_bEnabled(bEnabled) {}
    ~CBatchProgress() { Finish(); }
    CBatchProgress(const CBatchProgress&) = delete;
    CBatchProgress& operator=(const CBatchProgress&) = delete;

    static bool StderrIsTerminal();

    // A phase of nTotal steps.
    void Start(const std::string& strLabel, std::size_t nTotal);
    void Update(std::size_t nDone);
    // Ends the phase's line, so that whatever is printed next starts a line of its own.
    void Finish();

    // The line for a terminal nColumns wide, after nSeconds of nTotal steps, nDone of them done:
    // at most nColumns - 1 characters.
    static std::string Line(const std::string& strLabel, std::size_t nDone, std::size_t nTotal, double dSeconds,
                            int nColumns);

private:
    using Clock = std::chrono::steady_clock;

    void Draw();
    void ReadWidth();

    const bool m_bEnabled;
    bool m_bActive = false;
    std::string m_strLabel;
    std::size_t m_nTotal = 0;
    std::size_t m_nDone = 0;
    int m_nLastPermille = -1;
    long m_nLastSecond = -1;
    int m_nColumns = 80;
    Clock::time_point m_start;
    struct sigaction m_previousWinch {};
};
