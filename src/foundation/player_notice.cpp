#include "foundation/player_notice.h"

#include <deque>
#include <set>

namespace {

// A failure that repeats (every booked race that cannot be saved) is told
// once a run.
std::set<std::string, std::less<>> told;
std::deque<std::string> waiting;

}  // namespace

void tell_player(const std::string& text)
{
    if (told.insert(text).second) waiting.push_back(text);
}

const std::string* current_player_notice() { return waiting.empty() ? nullptr : &waiting.front(); }

void dismiss_player_notice()
{
    if (!waiting.empty()) waiting.pop_front();
}
