#pragma once
// The process-wide records W-VD, L-LINK, L-FORMULARIOS, L-DADOS-PDF and W-REC-KEY: one byte area
// each, found by name, living as long as the process. Modules meet in them.
#include <cstddef>

extern "C" {
// The area named `name` of `length` bytes, blank-filled when first created. A second call with
// the same name returns the same area. A call with another length than the first is a
// programming error: it is reported on stderr and answers NULL.
__attribute__((visibility("default"))) void* zelta_shared_record(const char* name, size_t length);
}

namespace zelta {
// C++ form: throws std::logic_error on a length mismatch.
char* shared_record(const char* name, std::size_t length);
}  // namespace zelta
