#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_store.h"

// Text made safe to stand in HTML, in element content and quoted attributes.
std::string escapeHtml(std::string_view text);

// Where the page plays a stored run: the page's own address with the run's
// record address in the fragment.
std::string watchLink(int64_t id);

// The day's board as a page of its own, drawn by the server: the places,
// names, scores and times, and a link that plays each run in the page.
std::string renderBoardPage(const std::string& day, const std::vector<StoredRun>& runs);
