#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <typeindex>

namespace shell {

// Application-wide state: at most one value per type, reachable from any
// thread. The values themselves must be safe to share (e.g. atomics).
class StateTable {
public:
    // Returns false when a value of this type is already managed.
    template <class T>
    bool insert(std::shared_ptr<T> value) {
        return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template <class T>
    T* find() const {
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
