// Process-wide singletons. Only the declaration lives here: each type that is
// used as a singleton has its specialisation of GetInstance defined (and
// exported) in the shared library that owns the type, so there is exactly one
// instance per process whichever library asks for it.
#pragma once

namespace Common {

template <class T>
class CSingleton {
public:
    // Created on first use under a static mutex; never null; lives until exit.
    static T* GetInstance();
};

}  // namespace Common
