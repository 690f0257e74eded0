// A progress line on standard error, drawn only when standard error is a terminal: a bar for a
// phase whose steps are counted, a spinner with the elapsed time for one that is not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class CBatchProgress {
public:
    // bEnabled false: nothing is ever drawn.
    explicit CBatchProgress(bool bEnabled);
    ~CBatchProgress();
    CBatchProgress(const CBatchProgress&) = delete;
    CBatchProgress& operator=(const CBatchProgress&) = delete;

    static bool StderrIsTerminal();

    // A phase that reports no steps; the spinner turns until Finish.
    void StartWaiting(const std::string& strLabel);
    // A phase of nTotal steps, reported through Update.
    void Start(const std::string& strLabel, std::size_t nTotal);
    void Update(std::size_t nDone);
    // Ends the phase's line, so that whatever is printed next starts a line of its own.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;

    void DrawLocked();
    void Tick();
    void StopTicker();

    const bool m_bEnabled;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_ticker;
    bool m_bStopTicker = false;
    bool m_bActive = false;
    bool m_bCounted = false;
    std::string m_strLabel;
    std::size_t m_nTotal = 0;
    std::size_t m_nDone = 0;
    int m_nLastPermille = -1;
    unsigned m_nSpin = 0;
    Clock::time_point m_start;
};
