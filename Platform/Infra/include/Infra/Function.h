/*
 * Extends std::function for one and two arguments with an emptiness test and a constructor that
 * binds a member function to an object.
 */
#pragma once
#include <functional>
#include <utility>

namespace Tarsk {
namespace Infra {

template <class R, class A1>
class TFunction1 : public std::function<R(A1)> {
public:
    using std::function<R(A1)>::function;
    TFunction1() = default;
    // The object is captured as a raw pointer, so it must outlive every copy of this function
    // object that may still be called.
    template <class C>
    TFunction1(R (C::*method)(A1), C* obj)
        : std::function<R(A1)>([method, obj](A1 a1) { return (obj->*method)(std::forward<A1>(a1)); }) {}
    bool empty() const { return !static_cast<bool>(*this); }
};

template <class R, class A1, class A2>
class TFunction2 : public std::function<R(A1, A2)> {
public:
    using std::function<R(A1, A2)>::function;
    TFunction2() = default;
    template <class C>
    TFunction2(R (C::*method)(A1, A2), C* obj)
        : std::function<R(A1, A2)>([method, obj](A1 a1, A2 a2) {
              return (obj->*method)(std::forward<A1>(a1), std::forward<A2>(a2));
          }) {}
    bool empty() const { return !static_cast<bool>(*this); }
};

}  // namespace Infra
}  // namespace Tarsk
