// mendo-batch: the program's Save without a display. Reads every frame of an AVI, passes each
// through the program's filters and writes the result, as an uncompressed AVI at 15 frames per
// second or in the form and at the rate it is told.

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "codecs/librarylog.h"
#include "system/threadstart.h"
#include "tools/mendo-batch/batchargs.h"
#include "tools/mendo-batch/batchjoin.h"
#include "tools/mendo-batch/batchrun.h"

namespace {
int Run(const std::vector<std::string>& args)
{
    CBatchArgs batchArgs;
    std::string strError;
    if (!ParseBatchArgs(args, &batchArgs, &strError)) {
        std::fprintf(stderr, "mendo-batch: %s\nTry 'mendo-batch --help'.\n", strError.c_str());
        return kExitUsage;
    }
    // Before anything of the libraries opens, which would quieten their log for good.
    if (batchArgs.bVerbose)
        avifile::SetLibraryLog(avifile::LibraryLog::Warnings, "mendo-batch: ");
    switch (batchArgs.command) {
    case BatchCommand::Help: std::fputs(BatchUsage(), stdout); return kExitOk;
    case BatchCommand::Version: std::printf("mendo-batch (Mendora) %s\n", MENDO_VERSION); return kExitOk;
    case BatchCommand::Info: return RunInfo(batchArgs);
    case BatchCommand::Join: return RunJoin(batchArgs);
    case BatchCommand::Filter: break;
    }
    return RunFilter(batchArgs);
}
// What was printed must have arrived: a full disk or a closed pipe under standard output, or a
// closed standard error, fails the run; the reason goes to standard error while it takes one.
int Delivered(int nExit)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "mendo-batch: the output cannot be written: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr))
        return kExitFailure;
    return nExit;
}
} // namespace

int main(int argc, char** argv)
{
    // A file size limit makes the write fail with an error, not kill the process; so does a
    // closed pipe under standard output or standard error.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // Under an address-space cap the threads' reserves would take most of it.
    avifile::FitThreadReservesToTheAddressLimit();
    int nExit = kExitFailure;
    try {
        nExit = Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fputs("mendo-batch: Error: out of memory\n", stderr);
    } catch (const std::system_error& e) {
        // A thread that cannot be started: under a memory cap, memory is what ran out.
        if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
            std::fputs("mendo-batch: Error: a thread cannot be started (not enough memory, or too many threads)\n", stderr);
        else
            std::fprintf(stderr, "mendo-batch: Error: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mendo-batch: Error: %s\n", e.what());
    }
    return Delivered(nExit);
}
