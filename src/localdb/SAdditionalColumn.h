#pragma once

#include <string>
#include <vector>

namespace ZEV {

// One extra TEXT column of a record table and the record property it holds.
struct SAdditionalColumn {
  SAdditionalColumn(const std::wstring& columnName, const std::wstring& propertyName)
      : ColumnName(columnName), PropertyName(propertyName) {}

  std::wstring ColumnName;
  std::wstring PropertyName;
};

using SAdditionalColumns = std::vector<SAdditionalColumn>;

inline void AppendColumns(SAdditionalColumns& to, const SAdditionalColumns& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace ZEV
