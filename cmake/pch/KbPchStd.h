// The standard library headers that most sources of the tree include,
// compiled once per build tree (kb_precompile_headers in KbProject.cmake).
// Only C++ headers: C and POSIX headers would put names like read() or
// close() into sources that never asked for them.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
