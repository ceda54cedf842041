#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run_store.h"

// Text made safe to stand in HTML, in element content and quoted attributes.
std::string escapeHtml(std::string_view text);

// The link that plays a run in the page: the page's address with the run's
// record in the fragment, `#run=` and base64url without padding, as the
// page's own share links carry runs.
std::string watchLink(const std::vector<uint8_t>& record);

struct BoardEntry {
    StoredRun run;
    std::vector<uint8_t> record;
};

// The day's board as a page of its own, drawn by the server: the places,
// names, scores and times, and a link that plays each run in the page.
std::string renderBoardPage(const std::string& day, const std::vector<BoardEntry>& entries);
