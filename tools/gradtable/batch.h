// gradtable's batches: one problem per line of a CSV file (function, start point,
// E, h, min or max, layout, name), each run as a search of its own in a process
// of its own, as many at once as the machine has cores.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct BatchProblem {
    int Line = 0;                   // in the CSV file, 1-based
    std::string Name;               // UTF-8, the base of its files' names
    std::vector<std::string> Args;  // the line as gradtable's own arguments
};

// Reads the CSV text (UTF-8, or code page 866 when it is not valid UTF-8) into
// problems; the message (UTF-8) names the line and the field when one is wrong.
std::optional<std::string> ReadBatch(const std::string& text, std::vector<BatchProblem>& problems);

// What one problem's run gave: its exit status and its line for standard output.
struct BatchResult {
    int Status = 0;
    std::string Summary;  // UTF-8, no line end
};

// Runs run(i, fd) for every problem i in a child process of its own, at most
// `workers` at a time; the child writes its summary to fd and its status is the
// value run returns. A child that dies gets status -1 and a summary that says so.
// Results in the problems' order.
std::vector<BatchResult> RunBatch(std::size_t count, unsigned workers,
                                  const std::function<int(std::size_t, int)>& run);

// How many problems run at once: the cores this process may use, at least 1.
unsigned BatchWorkers();
