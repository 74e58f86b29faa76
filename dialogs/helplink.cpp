/*
 * Tells the two kinds of link in a help line apart and takes out the target name. JumpLinkName
 * asks IncludeLinkName first, so a line with both braces is never a jump.
 */
#include "dialogs/helplink.h"

#include "support/strutil.h"

namespace {

constexpr size_t kNameLength = 31;

}  // namespace

bool IncludeLinkName(std::string_view line, std::string& name) {
    const size_t open = line.find('{');
    const size_t close = line.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos) return false;
    // The first colon counts wherever it stands: "{see: Index}" gives "Index".
    const size_t colon = line.find(':');
    const size_t from = (colon != std::string_view::npos ? colon : open) + 1;
    std::string target;
    if (close > from) target = std::string(line.substr(from, close - from));
    // Cut before trimming, so leading blanks use up some of the 31 characters.
    name = Trim(target.substr(0, std::min(target.size(), kNameLength)));
    return true;
}

bool JumpLinkName(std::string_view line, std::string& name) {
    std::string ignored;
    if (IncludeLinkName(line, ignored)) return false;
    const std::string t = Trim(line);
    if (t.size() < 3 || t.front() != '~' || t.back() != '~') return false;
    const std::string_view inner = std::string_view(t).substr(1, t.size() - 2);
    // "~a~b~" is refused here.
    if (inner.find('~') != std::string_view::npos) return false;
    name = Trim(inner);
    return !name.empty();
}
