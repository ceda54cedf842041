#pragma once

#include <string>

// The page's index.html as the server gives it: with a marker in its head
// that tells the page's scripts the board's API is on this origin, so that
// the page served as plain files never even asks for it.
std::string markedSitePage(const std::string& html);

// The marker itself.
extern const char* const ApiMarker;
