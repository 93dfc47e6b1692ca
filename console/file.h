// The system side of the count file (interim copy of the interface being
// moved into the console core; the core's version replaces it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct con_piece {
    const char* data;
    std::size_t size;
};
class con_file {  // the system side of one open count file
public:
    virtual ~con_file() = default;
    // Writes the pieces in order, all of them (through short writes); false on failure.
    virtual bool write(std::span<const con_piece> pieces, std::size_t total) = 0;
    // Sets aside room for `size` more bytes after the first `from`; true when reserved.
    virtual bool reserve(std::uint64_t, std::uint64_t) { return false; }
    // Gives back reserved room past the bytes written (after a failure, at the end).
    virtual void release() {}
    // Closes; false when that failed.
    virtual bool close() = 0;
};
// The system's name for a name typed in code page 866 (UTF-8 unless the backend says otherwise).
bool con_file_name(const char* cp866_name, std::string& out);
// Creates or empties the count file under the system name; never waits; nullptr when refused.
std::unique_ptr<con_file> con_open_file(const std::string& path);
std::unique_ptr<con_file> con_platform_open_file(const std::string& path);
