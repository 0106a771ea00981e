// Parameter files are read once for each process. The tables never change afterwards, and whoever builds
// from them holds a share, so building needs no lock and releasing the cache disturbs no running build.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zq {

template <class Tables>
class ParameterCache {
public:
    /// `key` names all that the tables depend on. If they are not there yet, `read(Tables&)` fills them and
    /// answers whether it could. A failure gives null and is not remembered.
    template <class Read>
    std::shared_ptr<const Tables> get(const std::string& key, Read read)
    {
        const std::lock_guard lock(mutex_);
        if (const auto known = entries_.find(key); known != entries_.end())
            return known->second;
        auto tables = std::make_shared<Tables>();
        if (!read(*tables))
            return nullptr;
        return entries_[key] = std::move(tables);
    }

    void clear()
    {
        const std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Tables>> entries_;
};

} // namespace zq
