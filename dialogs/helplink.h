// The two kinds of link a help text holds, read from one line of code page 866
// text: the inclusion link of the help data format (a line with "{" and "}" that
// stands for another topic's lines) and the jump link (a line that holds only
// "~name~", which the help window follows on Enter or a click and Esc comes back
// from). Shared by the help viewer and the help compiler.
#pragma once

#include <string>
#include <string_view>

// True when the line is an inclusion link; name := the target: the text between
// the first ":" (or, without one, the first "{") and the first "}", its first 31
// characters, blanks trimmed.
bool IncludeLinkName(std::string_view line, std::string& name);

// True when the line, blanks trimmed, is "~name~" with no other "~" and no
// inclusion link; name := the text between the marks, blanks trimmed.
bool JumpLinkName(std::string_view line, std::string& name);
