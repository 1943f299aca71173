// Guards the shared suite that carries settings between programs: values keep their kind through
// the file, writers merge instead of losing each other's keys, damaged or unwritable files never
// cost the old settings, and the typed getters convert as user defaults do.
#include "platform/defaults/defaults.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/fs/fs.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::defaults {
namespace {

using zyvocr::testing::readFile;
using zyvocr::testing::ScratchDir;
using zyvocr::testing::writeFile;

// Names the files as well: the suite is stored as this name plus ".json", beside a lock file named
// with a leading dot and ".lock".
constexpr std::string_view kSuite = "M4K8PZ2R7V.Maelis-Vantor.ZyvOCR";

// Throws where a test would assert, because the function returns a value. An empty writeBytes
// leaves the normal way of writing in place; only the test of a failed commit passes its own.
UserDefaults openAt(const std::filesystem::path& folder) {
  auto suite = UserDefaults::open(kSuite, {.folder = folder, .writeBytes = {}});
  if (!suite) throw std::runtime_error("suite did not open");
  return std::move(*suite);
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask keeps the permission, set-id and sticky bits and drops the file type, so the result
  // compares directly with 0700 or 0600.
  return info.st_mode & 07777;
}

bool sameValue(const DefaultsValue& a, const DefaultsValue& b) {
  // With equal kinds settled first, the std::get calls on b below cannot throw.
  if (a.index() != b.index()) return false;
  // Bit patterns, so NaN, -0 and denormals count as kept only when kept exactly.
  if (const auto* f = std::get_if<float>(&a)) return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  if (const auto* d = std::get_if<double>(&a)) return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(std::get<double>(b));
  return a == b;
}

TEST(UserDefaults, ValuesKeepTheirKindThroughTheFile) {
  const ScratchDir scratch;
  // Neither of the two folder levels exists yet, so opening the suite has to create both.
  const auto folder = scratch / "group" / "defaults";
  // The entries cover each kind the variant has, with the values most easily lost: empty texts and
  // arrays, integer limits, whole numbers stored as floats, denormals, infinities and NaN.
  const std::pair<const char*, DefaultsValue> values[] = {
      {"text", std::string("/tmp/caf\u00e9 \"q\"")},
      {"empty text", std::string()},
      {"integer min", std::numeric_limits<std::int64_t>::min()},
      {"integer max", std::numeric_limits<std::int64_t>::max()},
      {"true", true},
      {"false", false},
      {"float 0.03", 0.03f},
      {"float integral", 3.0f},
      {"float smallest denormal", std::numeric_limits<float>::denorm_min()},
      {"float max", std::numeric_limits<float>::max()},
      {"float infinite", -std::numeric_limits<float>::infinity()},
      {"float nan", std::numeric_limits<float>::quiet_NaN()},
      {"double 0.1", 0.1},
      {"double integral", 4.0},
      {"double huge", 1e300},
      {"double infinite", std::numeric_limits<double>::infinity()},
      {"strings", StringArray{"en-US", "de-DE"}},
      {"no strings", StringArray{}},
      {"arrays", StringArrayArray{{"en-US", "fr-FR"}, {}}},
  };
  {
    // The block ends the writing suite before the file is opened again, so what is compared below
    // can only come from the file.
    auto suite = openAt(folder);
    for (const auto& [key, value] : values) suite.set(key, value);
    // set only collects changes in memory; synchronize writes them to the file.
    ASSERT_TRUE(suite.synchronize());
  }
  // Only the owner may enter the folder or read and write the file.
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / (std::string(kSuite) + ".json")), 0600u);
  const auto reopened = openAt(folder);
  for (const auto& [key, value] : values) {
    SCOPED_TRACE(key);
    const auto stored = reopened.objectForKey(key);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(sameValue(*stored, value));
  }
  // A 32-bit float is written as its own shortest decimal, not the widened double's digits.
  const std::string text = readFile(reopened.filePath());
  // The entry is matched with its key, tag and number in compact form. Written as a double, the
  // number would be 0.029999999329447746.
  EXPECT_NE(text.find(R"("float 0.03":{"type":"float","value":0.03})"), std::string::npos) << text;
}

TEST(UserDefaults, WritersMergeAndNeverRemoveKeys) {
  const ScratchDir scratch;
  // Both suites open before any file exists, so neither starts with keys of the other.
  auto first = openAt(scratch.path());
  auto second = openAt(scratch.path());
  first.setInteger("A", 1);
  first.setString("shared", "first");
  ASSERT_TRUE(first.synchronize());
  // `second` opened before the first write; its commit must still keep A.
  second.setBool("B", true);
  // The same key as in the first suite but of another kind, to see which one the file ends up
  // with.
  second.setInteger("shared", 2);
  EXPECT_EQ(second.integerForKey("shared"), 2) << "own unsaved change is visible";
  EXPECT_FALSE(second.objectForKey("A").has_value()) << "reads see the file as opened";
  ASSERT_TRUE(second.synchronize());
  EXPECT_EQ(second.integerForKey("A"), 1) << "synchronize re-reads the file";

  // A third suite reads only what was committed, with no unsaved changes of its own to hide a
  // loss.
  const auto reader = openAt(scratch.path());
  EXPECT_EQ(reader.integerForKey("A"), 1);
  EXPECT_TRUE(reader.boolForKey("B"));
  // "shared" was a text before the second commit. Merging replaces the value together with its
  // kind.
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(*reader.objectForKey("shared"))) << "the later kind wins";
}

// Eight threads with five rounds each write 40 different keys. If one commit could slip between
// the reading and the writing of another, its key would be missing at the end.
TEST(UserDefaults, ConcurrentWritersLoseNoKey) {
  const ScratchDir scratch;
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    // The thread's number is captured by value because the loop goes on changing it. The folder is
    // captured by reference and outlives the threads, which are joined below.
    writers.emplace_back([&scratch, i] {
      for (int round = 0; round < 5; ++round) {
        // Opening anew in each round makes opening, merging and writing overlap between threads.
        // An exception from openAt would leave the thread's function and end the whole program.
        auto suite = openAt(scratch.path());
        suite.setInteger("writer " + std::to_string(i) + " round " + std::to_string(round), i);
        EXPECT_TRUE(suite.synchronize());
      }
    });
  }
  for (auto& writer : writers) writer.join();
  const auto suite = openAt(scratch.path());
  for (int i = 0; i < 8; ++i) {
    for (int round = 0; round < 5; ++round) {
      EXPECT_TRUE(suite.objectForKey("writer " + std::to_string(i) + " round " + std::to_string(round)).has_value());
    }
  }
}

TEST(UserDefaults, DamagedFileReadsEmptyAndIsReplaced) {
  const ScratchDir scratch;
  const auto file = scratch / (std::string(kSuite) + ".json");
  // In turn: an integer entry with a fraction, an unknown format number, a text that is not JSON,
  // and an empty file.
  for (const char* damaged : {"{\"format\":1,\"values\":{\"A\":{\"type\":\"integer\",\"value\":1.5}}}",
                              "{\"format\":2,\"values\":{}}", "<plist/>", ""}) {
    SCOPED_TRACE(damaged);
    writeFile(file, damaged);
    auto suite = openAt(scratch.path());
    EXPECT_FALSE(suite.objectForKey("A").has_value());
    // The next commit must go through in spite of the damage and leave a file that a new suite can
    // read.
    suite.setInteger("B", 2);
    ASSERT_TRUE(suite.synchronize());
    EXPECT_EQ(openAt(scratch.path()).integerForKey("B"), 2);
  }
}

TEST(UserDefaults, FolderThatCannotBeMadeDoesNotOpen) {
  const ScratchDir scratch;
  writeFile(scratch / "plain", "x");
  // A folder cannot be made below a plain file, and in the next line the plain file itself stands
  // where the folder should be.
  EXPECT_FALSE(UserDefaults::open(kSuite, {.folder = scratch / "plain" / "sub", .writeBytes = {}}).has_value());
  EXPECT_FALSE(UserDefaults::open(kSuite, {.folder = scratch / "plain", .writeBytes = {}}).has_value());
}

// A FIFO or a folder in the suite file's place is never read (a FIFO would block the reader) and
// never replaced.
TEST(UserDefaults, NonRegularSuiteFileDoesNotOpen) {
  const ScratchDir scratch;
  const auto file = scratch / (std::string(kSuite) + ".json");
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(UserDefaults::open(kSuite, {.folder = scratch.path(), .writeBytes = {}}).has_value());
  // With the FIFO gone the suite opens as an empty one, which the second half of the test needs.
  std::filesystem::remove(file);
  auto suite = openAt(scratch.path());
  suite.setString("KEY", "value");
  // The folder appears only after the suite was opened, so the check made on opening is not enough
  // and synchronize has to look again.
  std::filesystem::create_directory(file);
  EXPECT_FALSE(suite.synchronize());
  EXPECT_EQ(suite.synchronizeError(), EINVAL);
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// A file its readers would ignore as too large is never written; the old one stays.
TEST(UserDefaults, NoFileOverTheReadLimitIsWritten) {
  const ScratchDir scratch;
  auto suite = openAt(scratch.path());
  suite.setString("KEY", "old");
  ASSERT_TRUE(suite.synchronize());
  const auto file = scratch / (std::string(kSuite) + ".json");
  const std::string before = readFile(file);
  // The text itself is below the limit, but each slash takes two bytes in the file. Twice (limit /
  // 2 + 1) is over the limit even without the JSON around it, so the encoded size has to be
  // measured, not the value's.
  suite.setString("KEY", std::string(kMaxSuiteFileBytes / 2 + 1, '/'));  // stored as "\/": twice as long
  EXPECT_FALSE(suite.synchronize());
  EXPECT_EQ(suite.synchronizeError(), EFBIG);
  // The refusal must come before the old file is touched.
  EXPECT_EQ(readFile(file), before);
}

// A full disk during the commit must leave the old file whole and no temporary file behind.
TEST(UserDefaults, FailedCommitKeepsTheOldFile) {
  const ScratchDir scratch;
  {
    // The first commit succeeds and gives the failing one below an old file to preserve.
    auto suite = openAt(scratch.path());
    suite.setString("KEY", "old");
    ASSERT_TRUE(suite.synchronize());
  }
  const auto file = scratch / (std::string(kSuite) + ".json");
  const std::string before = readFile(file);

  // Imitates a disk that fills up: half of the bytes really reach the file being written, then the
  // error is returned. Writing straight into the suite file would leave it cut off here.
  auto failing = UserDefaults::open(kSuite, {.folder = scratch.path(), .writeBytes = [](int fd, std::string_view bytes) {
                                               (void)base::fs::writeAll(fd, bytes.substr(0, bytes.size() / 2));
                                               return ENOSPC;
                                             }});
  ASSERT_TRUE(failing.has_value());
  failing->setString("KEY", "new");
  EXPECT_FALSE(failing->synchronize());
  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(failing->stringForKey("KEY"), "new") << "the change stays collected";
  // Two entries may remain, the suite file and its lock file. A third would be a temporary file
  // that the failed commit left behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    const auto name = entry.path().filename().string();
    EXPECT_TRUE(name == file.filename().string() || name == "." + std::string(kSuite) + ".lock") << name;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

// User defaults convert between kinds in their typed getters; readers rely on it for keys an
// older writer stored in another kind.
TEST(UserDefaults, TypedGettersConvertLikeUserDefaults) {
  // One stored value with the result expected from each conversion; the note names the case in a
  // failure message.
  struct Case {
    const char* note;
    DefaultsValue value;
    std::int64_t integer;
    bool boolean;
    double number;
    std::optional<std::string> text;
  };
  // Some rows show conversions that disagree on purpose. NaN is 0 as an integer but true as a
  // boolean, "YES" is true but 0 as a number, and the text of twenty nines saturates as an integer
  // while it reads as 1e20 as a double.
  const Case cases[] = {
      {"integer", std::int64_t{7}, 7, true, 7.0, "7"},
      {"zero", std::int64_t{0}, 0, false, 0.0, "0"},
      {"true", true, 1, true, 1.0, "1"},
      {"false", false, 0, false, 0.0, "0"},
      {"double truncates", 2.7, 2, true, 2.7, "2.7"},
      {"negative double", -2.7, -2, true, -2.7, "-2.7"},
      {"huge double saturates", 1e300, std::numeric_limits<std::int64_t>::max(), true, 1e300, "1e+300"},
      {"nan", std::numeric_limits<double>::quiet_NaN(), 0, true, std::nan(""), "nan"},
      {"float widens", 0.5f, 0, true, 0.5, "0.5"},
      {"numeric text", std::string(" 42abc"), 42, true, 42.0, " 42abc"},
      {"signed text", std::string("-3.5"), -3, true, -3.5, "-3.5"},
      {"text overflow", std::string("99999999999999999999"), std::numeric_limits<std::int64_t>::max(), true, 1e20,
       "99999999999999999999"},
      {"YES", std::string("YES"), 0, true, 0.0, "YES"},
      {"true text", std::string("True"), 0, true, 0.0, "True"},
      {"NO", std::string("no"), 0, false, 0.0, "no"},
      {"word", std::string("abc"), 0, false, 0.0, "abc"},
      {"array", StringArray{"1"}, 0, false, 0.0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(integerOf(c.value), c.integer);
    EXPECT_EQ(boolOf(c.value), c.boolean);
    // NaN does not equal itself, so it needs a test of its own instead of a comparison.
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(doubleOf(c.value)));
    } else {
      EXPECT_EQ(doubleOf(c.value), c.number);
      EXPECT_EQ(floatOf(c.value), static_cast<float>(c.number));
    }
    EXPECT_EQ(stringOf(c.value), c.text);
  }
  // 0.03f is the nearest float to 0.03, about 0.0299999993, and widening keeps that value.
  EXPECT_EQ(doubleOf(0.03f), static_cast<double>(0.03f)) << "a stored float widens, not re-read as 0.03";
  EXPECT_EQ(stringArrayOf(StringArrayArray{}), StringArray{});
  // One inner array is enough to rule out a flat list, and a single text is not taken as a list of
  // one.
  EXPECT_FALSE(stringArrayOf(StringArrayArray{{"a"}}).has_value());
  EXPECT_FALSE(stringArrayOf(std::string("a")).has_value());

  const ScratchDir scratch;
  // Nothing was written to this folder, so the getters also have to cope with a suite that has no
  // file yet.
  const auto empty = openAt(scratch.path());
  EXPECT_EQ(empty.integerForKey("absent"), 0);
  EXPECT_FALSE(empty.boolForKey("absent"));
  EXPECT_EQ(empty.floatForKey("absent"), 0.0f);
  EXPECT_FALSE(empty.stringForKey("absent").has_value());
}

// Sets an environment variable for the length of a scope, or removes it when the value is null,
// and puts the earlier state back at the end. The environment belongs to the whole process, so no
// other thread may use it meanwhile. The name is kept as a pointer and must outlive the object, as
// a string literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, since setting the variable can invalidate the
    // pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again, not left empty, because the two can
    // mean different things to a reader.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly in the middle of another scope.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserDefaults, FolderFollowsTheEnvironment) {
  // A null pointer stands for a variable that is not set. The shared folder is taken as given when
  // its path is absolute; an empty or relative one is passed over in favour of XDG_CONFIG_HOME,
  // and a relative or missing XDG_CONFIG_HOME in favour of .config in the home folder.
  const struct {
    const char* shared;
    const char* xdg;
    const char* expected;
  } cases[] = {
      {"/srv/suites", "/cfg", "/srv/suites"},
      {"", "/cfg", "/cfg/zyvocr/group-defaults"},
      {"relative/suites", "/cfg", "/cfg/zyvocr/group-defaults"},
      {nullptr, "/cfg", "/cfg/zyvocr/group-defaults"},
      {nullptr, "relative/cfg", "/home/u/.config/zyvocr/group-defaults"},
      {nullptr, nullptr, "/home/u/.config/zyvocr/group-defaults"},
  };
  // Fixed for all cases, so the expected paths do not depend on who runs the test.
  const ScopedEnv home("HOME", "/home/u");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Both variables are restored at the end of each round, so no case sees the settings of the
    // one before.
    const ScopedEnv shared("ZYV_SHARED_DEFAULTS_DIR", c.shared);
    const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(sharedDefaultsFolder(), std::filesystem::path(c.expected));
  }
}

}  // namespace
}  // namespace zyvocr::platform::defaults
