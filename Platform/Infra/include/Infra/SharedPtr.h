/*
 * Gives std::shared_ptr a project name; a plain std::shared_ptr converts to it implicitly and
 * shares the same ownership count.
 */
#pragma once
#include <memory>

namespace Tarsk {
namespace Memory {

template <class T>
class TSharedPtr : public std::shared_ptr<T> {
public:
    using std::shared_ptr<T>::shared_ptr;
    TSharedPtr() = default;
    TSharedPtr(const std::shared_ptr<T>& p) : std::shared_ptr<T>(p) {}
    TSharedPtr(std::shared_ptr<T>&& p) : std::shared_ptr<T>(std::move(p)) {}
};

}  // namespace Memory
}  // namespace Tarsk
