#pragma once
// JSON classes with the jsoncpp interface: kbl::Json is ::Json.
//
// Reader and FastWriter are deprecated in jsoncpp but the callers keep using
// them; they are re-declared here under the deprecation pragma so that their
// users build without warnings.

#include <json/json.h>

namespace kbl {
namespace Json {
using namespace ::Json;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
using Reader = ::Json::Reader;
using FastWriter = ::Json::FastWriter;
using StyledWriter = ::Json::StyledWriter;
using Features = ::Json::Features;
#pragma GCC diagnostic pop
}  // namespace Json
}  // namespace kbl
