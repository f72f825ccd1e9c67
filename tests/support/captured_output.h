#pragma once
// Runs a command-line command with its output and error streams in memory, for comparison.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvex::test {

// `context` has `out` and `err` stream members; `run(context)` gives the exit code.
template <class TContext, class TRun>
int RunCaptured(TContext& context, TRun&& run, std::string& out, std::string& err) {
    char* outBuffer = nullptr;
    size_t outSize = 0;
    char* errBuffer = nullptr;
    size_t errSize = 0;
    context.out = open_memstream(&outBuffer, &outSize);
    context.err = open_memstream(&errBuffer, &errSize);
    const int code = run(context);
    std::fclose(context.out);
    std::fclose(context.err);
    out.assign(outBuffer, outSize);
    err.assign(errBuffer, errSize);
    std::free(outBuffer);
    std::free(errBuffer);
    return code;
}

}  // namespace orvex::test
