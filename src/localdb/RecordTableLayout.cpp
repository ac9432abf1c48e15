/*
 * Builds the SQL texts of a record table once, from its column names, so that later calls only
 * join or return ready strings. The same column order, fixed columns, then extra ones, then the
 * counterpart, runs through the select list and the insert text, and the value and row-reading
 * templates in the header depend on it. Changing the order here means changing it there as well.
 */
#include "localdb/RecordTableLayout.h"

namespace ZEV {

// The last four members are computed from the earlier ones, and C++ initialises members in
// declaration order, so the names must stay declared ahead of the texts in the class.
RecordTableLayout::RecordTableLayout(const std::wstring& table,
                                     const std::vector<std::wstring>& fixedColumns,
                                     const SAdditionalColumns& columns,
                                     const std::wstring& counterpartColumn,
                                     const std::wstring& counterpartProperty)
    : table_(table),
      fixedColumns_(fixedColumns),
      columns_(columns),
      counterpartColumn_(counterpartColumn),
      counterpartProperty_(counterpartProperty),
      selectHead_(L"SELECT " + SelectedColumns() + L" FROM " + table + L" WHERE "),
      insertTail_(MakeInsertTail()),
      update_(MakeUpdateStatement(false)),
      updateWithCounterpart_(MakeUpdateStatement(true)) {}

std::wstring RecordTableLayout::SelectedColumns() const {
  std::wstring names;
  for (const std::wstring& column : fixedColumns_) {
    names += (names.empty() ? L"" : L", ") + column;
  }
  // The separator is added unconditionally from here on, which presumes at least one fixed column.
  // ReadProperties starts reading at index fixedColumns_.size(), where these columns begin.
  for (const SAdditionalColumn& column : columns_) {
    names += L", " + column.ColumnName;
  }
  if (!counterpartColumn_.empty()) {
    names += L", " + counterpartColumn_;
  }
  return names;
}

std::wstring RecordTableLayout::ExtraColumnDefinitions() const {
  std::wstring text;
  for (const SAdditionalColumn& column : columns_) {
    text += L" " + column.ColumnName + L" TEXT NOT NULL DEFAULT '',";
  }
  return text;
}

std::wstring RecordTableLayout::SelectWhere(std::wstring_view keyColumn) const {
  std::wstring sql;
  // The 4 is the length of " = ?", so the appends need no second allocation.
  sql.reserve(selectHead_.size() + keyColumn.size() + 4);
  return sql.append(selectHead_).append(keyColumn).append(L" = ?");
}

std::wstring RecordTableLayout::InsertStatement(const std::wstring& verb) const {
  std::wstring sql;
  sql.reserve(verb.size() + insertTail_.size());
  return sql.append(verb).append(insertTail_);
}

std::wstring RecordTableLayout::MakeInsertTail() const {
  std::wstring names;
  std::wstring marks;
  // Names and marks grow together, which keeps one "?" per column: columns A, B and C give " INTO
  // T (A, B, C) VALUES (?, ?, ?)".
  auto add = [&](const std::wstring& column) {
    names += (names.empty() ? L"" : L", ") + column;
    marks += marks.empty() ? L"?" : L", ?";
  };
  for (const std::wstring& column : fixedColumns_) {
    add(column);
  }
  for (const SAdditionalColumn& column : columns_) {
    add(column.ColumnName);
  }
  if (!counterpartColumn_.empty()) {
    add(counterpartColumn_);
  }
  return L" INTO " + table_ + L" (" + names + L") VALUES (" + marks + L")";
}

std::wstring RecordTableLayout::MakeUpdateStatement(bool withCounterpart) const {
  std::wstring assignments;
  auto add = [&](const std::wstring& column) {
    assignments += (assignments.empty() ? L"" : L", ") + column + L"=?";
  };
  // The counterpart comes first here but last in an insert, matching UpdateValues. For a table
  // without that column this variant would start with a bare "=?", so it is usable only where the
  // column exists.
  if (withCounterpart) {
    add(counterpartColumn_);
  }
  // Starts at 1 because the key in position 0 is not assigned; it goes into the WHERE clause and
  // is bound last.
  for (size_t i = 1; i < fixedColumns_.size(); ++i) {
    add(fixedColumns_[i]);
  }
  for (const SAdditionalColumn& column : columns_) {
    add(column.ColumnName);
  }
  return L"UPDATE " + table_ + L" SET " + assignments + L" WHERE " + fixedColumns_.front() +
         L" = ?";
}

}  // namespace ZEV
