// The one table of the client operation log's description codes (0 to 44)
// and the texts shown for them: in the result table, and in the description
// filter box, which names a few more codes and calls code 44 "Upgrade".
#pragma once

#include <QString>

#include <map>
#include <string>

namespace DecrInfoTexts {

// Empty for a code without a text.
QString TableText(int code);
QString BoxText(int code);
// Every code's table text, in UTF-8, for the search to match a keyword in.
std::map<int, std::string> TableTexts();

}  // namespace DecrInfoTexts
