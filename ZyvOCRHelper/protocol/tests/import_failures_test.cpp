// Guards the compact failure list: every message comes back byte for byte whatever it shares with
// the one before, and only the first failure of a path stays reported.
#include "ZyvOCRHelper/protocol/import_failures.h"

#include <gtest/gtest.h>

#include <set>

namespace zyvocr {
namespace {

TEST(ImportFailureList, MessagesComeBackExactlyAndTheFirstPerPathStays) {
  const std::vector<DocumentImportFailure> given{
      {"/a/1.png", "Could not access \u201C1.png\u201D here."},
      {"/a/22.png", "Could not access \u201C22.png\u201D here."},  // shares both ends
      {"/a/1.png", "another message"},                             // a repeated path
      {"", ""},                                                    // empty texts
      {"/b", "aa"},
      {"/c", "aaa"},  // the previous message is a prefix of this one
      {"/d", "aa"},   // and this one of the previous
      {"/e", "aa"},   // the same message again
      {"/f", "x\u00E9y"},
      {"/g", "x\u00E8y"},  // differs inside one multi-byte character
      {"/b", "later"},
      {"/h", std::string(200000, 'm')},  // larger than a storage block
      {"/i", "m"},
  };
  ImportFailureList list;
  for (const auto& failure : given) list.push_back(failure.path, failure.message);
  EXPECT_EQ(list.records(), given);

  list.keepFirstPerPath();
  std::vector<DocumentImportFailure> expected;
  std::set<std::string> seen;
  for (const auto& failure : given) {
    if (seen.insert(failure.path).second) expected.push_back(failure);
  }
  EXPECT_EQ(list.size(), expected.size());
  EXPECT_EQ(list.records(), expected);
  list.keepFirstPerPath();
  EXPECT_EQ(list.size(), expected.size());
  EXPECT_TRUE(ImportFailureList().empty());
}

}  // namespace
}  // namespace zyvocr
