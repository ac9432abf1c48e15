// Filling the "%@" places of the windows' texts.

#include <gtest/gtest.h>

#include "agent/PlaceholderText.h"

namespace {

TEST(PlaceholderText, FillsEachPlaceInTurn) {
  struct Row {
    const char* format;
    QStringList values;
    const char* text;
  };
  const Row rows[] = {
      {"%@ folder.", {"Plans"}, "Plans folder."},
      {"contact %@ (%@).", {"Olga", "o@x.org"}, "contact Olga (o@x.org)."},
      {"contact %@ (%@).", {"Olga"}, "contact Olga (%@)."},
      {"%@ folder.", {"Plans", "extra"}, "Plans folder."},
      // A value from the server keeps its own "%@".
      {"contact %@ (%@).", {"A%@", "o@x.org"}, "contact A%@ (o@x.org)."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(ZEV::PlaceholderText::Fill(row.format, row.values).toStdString(), row.text);
  }
}

}  // namespace
