// The help source (UTF-8 text a person edits) and its compilation into the help
// data of the help viewer ("ZOL Help!" format). The source is one topic after
// another:
//
//   ; a comment line (not part of any topic)
//   @ 10 Ввод функции
//   the topic's text, line by line, with the help viewer's markup:
//   ~highlighted~ text, `gender/groups`, and links:
//   ~Другая тема~          a line holding only "~name~" jumps to that topic
//   {Пример: Другая тема}   a line with braces shows that topic's lines in its place
//
// A topic begins with "@", its number and its name (at most 31 characters); empty
// lines at the start and the end of a topic are dropped. The first topic is the
// contents, from which every other one must be reachable through links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace helpc {

struct Topic {
    int32_t number = 0;
    std::string name;                // code page 866
    std::vector<std::string> lines;  // code page 866, without line ends
    std::vector<int> sourceLines;    // the source line of each text line
    int headerLine = 0;              // the source line of "@ number name"
};

struct Problem {
    int line = 0;         // source line, from 1; 0 for the whole source
    std::string message;  // UTF-8
};

struct Limits {
    int columns = 64;         // visible characters a line may have in the help window
    size_t maxBytes = 65520;  // the help data is held in one memory block
};

// Reads the source; every line that cannot be read is a problem.
std::vector<Topic> ParseSource(std::string_view utf8, std::vector<Problem>& problems);

// Checks the topics: numbers and names unique and valid, every link naming an
// existing topic, no topic including itself, every topic reachable from the first,
// every line within the limits, the data within its block.
void CheckTopics(const std::vector<Topic>& topics, const Limits& limits,
                 std::vector<Problem>& problems);

// The help data: header ("$", "ZOL Help!", version 3.0, entry count), the entry
// table and the text area with every line ended by CR LF.
std::string BuildHelpData(const std::vector<Topic>& topics);

// Characters of the line as the help window shows them: "~" marks not counted,
// a gender group counted as its longest alternative.
size_t VisibleLength(std::string_view line);

// Parse, check and build in one: true and data set when there is no problem.
bool CompileHelp(std::string_view utf8, const Limits& limits, std::string& data,
                 std::vector<Problem>& problems);

}  // namespace helpc
