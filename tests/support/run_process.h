// Runs a program with an argument vector (no shell) and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace qm::test {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The child inherits this process's environment.
ProcessResult run_process(const std::vector<std::string>& argv, int timeout_seconds = 60);

}  // namespace qm::test
