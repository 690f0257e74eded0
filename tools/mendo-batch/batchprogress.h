// Progress on standard error, in the form its reader can take:
// - a terminal gets a bar that redraws in place: the label, a bar, the percentage, the frames
//   done of all and the time left. It fits the terminal's width, read when a phase starts and
//   again whenever the terminal says it changed size (SIGWINCH), and never reaches the last
//   column, so it never wraps. A terminal that understands no escape codes (TERM dumb or unset)
//   gets the same bar rubbed out with spaces instead of an erase code.
// - anything else (a log file, a pipe, a batch system's output) gets a plain line every 10
//   seconds and one at the end: "mendo-batch: NAME: frame i of n (x %), m:ss left".
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

enum class ProgressForm { None, Terminal, PlainTerminal, Log };

class CBatchProgress {
public:
    // Seconds since some fixed moment; the steady clock unless a test gives its own.
    using Clock = std::function<double()>;

    explicit CBatchProgress(ProgressForm form, std::FILE* pOut = stderr, Clock clock = {});
    ~CBatchProgress() { Finish(); }
    CBatchProgress(const CBatchProgress&) = delete;
    CBatchProgress& operator=(const CBatchProgress&) = delete;

    ProgressForm Form() const { return m_form; }
    // The form for standard error as it is: a log unless it is a terminal.
    static ProgressForm FormForStderr();

    // A phase of nTotal steps, named strLabel.
    void Start(const std::string& strLabel, std::size_t nTotal);
    void Update(std::size_t nDone);
    // The phase is over: its last figures, on a line that ends.
    void Finish();
    // Something else is to be printed on a line of its own (an error): a bar's line ends there,
    // a log says nothing more of the phase.
    void Interrupt();

    // The bar for a terminal nColumns wide, after nSeconds of nTotal steps, nDone of them done:
    // at most nColumns - 1 characters.
    static std::string Line(const std::string& strLabel, std::size_t nDone, std::size_t nTotal, double dSeconds,
                            int nColumns);
    // The log's line, without its newline.
    static std::string LogLine(const std::string& strLabel, std::size_t nDone, std::size_t nTotal, double dSeconds);

    // A log's lines are this far apart.
    static constexpr double kLogSeconds = 10;

private:
    void Draw();
    void ReadWidth();
    void End();

    const ProgressForm m_form;
    std::FILE* const m_pOut;
    const Clock m_clock;
    bool m_bActive = false;
    std::string m_strLabel;
    std::size_t m_nTotal = 0;
    std::size_t m_nDone = 0;
    int m_nLastPermille = -1;
    long m_nLastSecond = -1;
    std::size_t m_nDrawn = 0;  // characters of the bar on screen, rubbed out on a plain terminal
    double m_dStart = 0;
    double m_dLastLog = 0;
    int m_nColumns = 80;
    struct sigaction m_previousWinch {};
};
