// Tables of a run-time library's C entry points: one member per function, typed from its
// declaration in the headers we build with, declared and bound from a single list, and loaded once
// per process at first use.
//
//   #define FOO_ENTRY_POINTS(X) X(foo_open) X(foo_close)
//   struct FooApi { ZYV_ENTRY_POINT_TABLE(FOO_ENTRY_POINTS) };
//   const FooApi* foo() {
//     return loadEntryPointsOnce<FooApi>("libfoo.so.1", [](const RuntimeLibrary&, FooApi& api) {
//       return api.foo_open() == 0;  // anything the library needs before use
//     });
//   }
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/library/runtime_library.h"

// One member per listed function, null until bound.
#define ZYV_ENTRY_POINT_MEMBER(name) decltype(&::name) name = nullptr;
#define ZYV_ENTRY_POINT_VISIT(name) visit(table.name, #name);
// Declares the members of the list and lets the binder below walk them with their names.
#define ZYV_ENTRY_POINT_TABLE(LIST)                                \
  LIST(ZYV_ENTRY_POINT_MEMBER)                                     \
  template <class Table, class Visit>                              \
  static void forEachEntryPoint(Table& table, Visit&& visit) {     \
    LIST(ZYV_ENTRY_POINT_VISIT)                                    \
  }

namespace zyvocr::base::library {

// Binds every entry point of `table` from `library`; answers whether all were found (the missing
// ones stay null).
template <class Table>
bool bindEntryPoints(const RuntimeLibrary& library, Table& table) {
  bool complete = true;
  Table::forEachEntryPoint(table, [&](auto& entry, const char* name) {
    complete = library.resolve(entry, name) && complete;
  });
  return complete;
}

namespace detail {
// One table per type, whichever call site loads it first.
template <class Table>
struct LoadedEntryPoints {
  static inline std::once_flag once;
  static inline std::optional<Table> table;
};
}  // namespace detail

// Opens the library `name`, binds `Table`'s entry points, then lets `start` look up optional extras
// and start the library (it answers whether the library is usable). Done once per process; every
// call answers the same table, or null when the library cannot be opened, lacks an entry point or
// does not start. The library stays loaded until the process ends.
template <class Table, class Start>
const Table* loadEntryPointsOnce(const std::string& name, Start&& start) {
  using Loaded = detail::LoadedEntryPoints<Table>;
  std::call_once(Loaded::once, [&] {
    const auto library = RuntimeLibrary::open(name);
    if (!library) return;
    Table table;
    if (!bindEntryPoints(*library, table) || !start(*library, table)) return;
    Loaded::table = table;
  });
  return Loaded::table ? &*Loaded::table : nullptr;
}

}  // namespace zyvocr::base::library
