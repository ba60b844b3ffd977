#pragma once
// XML classes with the pugixml interface: kbl::pugi is ::pugi.
#include <pugixml.hpp>

namespace kbl {
namespace pugi = ::pugi;
}  // namespace kbl
