/*
 * Keeps named byte areas that the whole process shares: the first request for a name creates its
 * area filled with spaces, and later requests with the same length get the same pointer. The mutex
 * covers finding and creating an area, not the use of its bytes, which callers must coordinate
 * themselves. The C function reports a failure on stderr and returns null; the C++ wrapper turns
 * that null into an exception.
 */
#include "zelta/shared_record.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

struct Area {
    std::size_t length;
    std::unique_ptr<char[]> bytes;
};

// Never freed: the areas live as long as the process, like the system's records.
std::map<std::string, Area>& areas()
{
    static auto* m = new std::map<std::string, Area>();
    return *m;
}

std::mutex& areas_mutex()
{
    static auto* m = new std::mutex();
    return *m;
}

}  // namespace

extern "C" void* zelta_shared_record(const char* name, size_t length)
{
    if (name == nullptr || length == 0) {
        std::fprintf(stderr, "zelta_shared_record: a shared record needs a name and a length\n");
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(areas_mutex());
    auto& m = areas();
    auto it = m.find(name);
    if (it != m.end()) {
        if (it->second.length != length) {
            std::fprintf(stderr,
                         "zelta_shared_record: \"%s\" asked with length %zu, but it exists with length %zu\n",
                         name, length, it->second.length);
            return nullptr;
        }
        return it->second.bytes.get();
    }
    Area a{length, std::make_unique<char[]>(length)};
    std::memset(a.bytes.get(), ' ', length);
    // Taken before the move empties a. The array stays where it is on the heap, so the pointer
    // remains valid as the map grows.
    char* p = a.bytes.get();
    m.emplace(name, std::move(a));
    return p;
}

namespace zelta {

char* shared_record(const char* name, std::size_t length)
{
    void* p = zelta_shared_record(name, length);
    if (p == nullptr)
        throw std::logic_error(std::string("shared record \"") + (name ? name : "") + "\" asked with a wrong length");
    return static_cast<char*>(p);
}

}  // namespace zelta
