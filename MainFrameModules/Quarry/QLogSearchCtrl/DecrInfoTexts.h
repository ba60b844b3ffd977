// The one table of the client operation log's description codes (0 to 44)
// and the texts shown for them: in the result table, and in the description
// filter box, which names a few more codes and calls code 44 "Upgrade".
#pragma once

#include <QString>

namespace DecrInfoTexts {

// Empty for a code without a text.
QString TableText(int code);
QString BoxText(int code);

}  // namespace DecrInfoTexts
