// A progress line on standard error, drawn only when standard error is a terminal.
#pragma once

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

private:
    using Clock = std::chrono::steady_clock;

    void Draw();

    const bool m_bEnabled;
    bool m_bActive = false;
    std::string m_strLabel;
    std::size_t m_nTotal = 0;
    std::size_t m_nDone = 0;
    int m_nLastPermille = -1;
    Clock::time_point m_start;
};
