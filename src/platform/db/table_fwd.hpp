#pragma once
// Declares the table descriptor for headers that only name it.

namespace zv::db {

template <class T>
class Table;

}  // namespace zv::db
