#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "localdb/SAdditionalColumn.h"
#include "localdb/SQLValue.h"
#include "localdb/SQLiteStatement.h"

namespace ZEV {

// The fixed statement texts of a record table: its fixed columns (the key
// first), one TEXT column per entry of the extra column list, and, where the
// table has one, a counterpart column read into a record property. Texts are
// built only from these fixed names; every value travels as a bound
// parameter. Immutable after construction; any thread.
class RecordTableLayout {
 public:
  const SAdditionalColumns& Columns() const { return columns_; }

  // " COL TEXT NOT NULL DEFAULT ''," for each extra column.
  std::wstring ExtraColumnDefinitions() const;
  // Every column, then " FROM <table> WHERE <key> = ?".
  std::wstring SelectWhere(std::wstring_view keyColumn) const;
  // "<verb> INTO <table> (...) VALUES (?, ...)".
  std::wstring InsertStatement(const std::wstring& verb) const;
  // "UPDATE <table> SET [counterpart=?, ]<fixed>=?, <extra>=? WHERE <key> = ?".
  const std::wstring& UpdateStatement(bool withCounterpart) const {
    return withCounterpart ? updateWithCounterpart_ : update_;
  }

 protected:
  RecordTableLayout(const std::wstring& table, const std::vector<std::wstring>& fixedColumns,
                    const SAdditionalColumns& columns, const std::wstring& counterpartColumn,
                    const std::wstring& counterpartProperty);

  // Values in the order of InsertStatement and UpdateStatement; nonKey holds
  // the fixed columns after the key.
  template <class Record>
  SQLValues InsertValues(const Record& record, const std::wstring& key, SQLValues nonKey,
                         const std::wstring& counterpart) const {
    SQLValues values{key};
    values.insert(values.end(), nonKey.begin(), nonKey.end());
    AppendProperties(record, values);
    if (!counterpartColumn_.empty()) {
      values.emplace_back(counterpart);
    }
    return values;
  }
  template <class Record>
  SQLValues UpdateValues(const Record& record, const std::wstring& key, const SQLValues& nonKey,
                         const std::wstring* counterpart) const {
    SQLValues values;
    if (counterpart != nullptr) {
      values.emplace_back(*counterpart);
    }
    values.insert(values.end(), nonKey.begin(), nonKey.end());
    AppendProperties(record, values);
    values.emplace_back(key);
    return values;
  }

  // Sets the extra columns (and the counterpart) of the current row through
  // the record's own property setter.
  template <class Record>
  void ReadProperties(const SQLiteStatement& row, Record& out) const {
    int index = static_cast<int>(fixedColumns_.size());
    for (const SAdditionalColumn& column : columns_) {
      out.SetExtendedProperty(column.PropertyName, row.ColumnText(index++));
    }
    if (!counterpartColumn_.empty()) {
      out.SetExtendedProperty(counterpartProperty_, row.ColumnText(index));
    }
  }

 private:
  // Every column, comma-separated, in the order rows are read.
  std::wstring SelectedColumns() const;
  std::wstring MakeInsertTail() const;
  std::wstring MakeUpdateStatement(bool withCounterpart) const;

  template <class Record>
  void AppendProperties(const Record& record, SQLValues& values) const {
    for (const SAdditionalColumn& column : columns_) {
      values.emplace_back(record.GetExtendedProperty(column.PropertyName));
    }
  }

  std::wstring table_;
  std::vector<std::wstring> fixedColumns_;
  SAdditionalColumns columns_;
  std::wstring counterpartColumn_;
  std::wstring counterpartProperty_;
  // The texts are made once: every record written or looked up uses one.
  // "SELECT <every column> FROM <table> WHERE ".
  std::wstring selectHead_;
  // " INTO <table> (...) VALUES (?, ...)".
  std::wstring insertTail_;
  std::wstring update_;
  std::wstring updateWithCounterpart_;
};

}  // namespace ZEV
