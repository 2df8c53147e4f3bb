// Starts programs with an argument vector (no shell) and collects what they wrote.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qm::test {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The child inherits this process's environment with env_changes applied: "NAME=value" sets a
// variable, a bare "NAME" removes it. A program name without a slash is looked up in PATH.
ProcessResult run_process(const std::vector<std::string>& argv, int timeout_seconds = 60,
                          const std::vector<std::string>& env_changes = {});

// What a child needs to run under libfaketime (as Debian installs it), with faketime's own settings
// (FAKETIME or FAKETIME_TIMESTAMP_FILE) still to add; empty when the library is missing. The
// monotonic clock and file times stay real.
std::vector<std::string> faked_clock_env();

// Starts a program left running (standard output discarded, standard error kept); its pid, or -1.
pid_t start_process(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes = {});

}  // namespace qm::test
